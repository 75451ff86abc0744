// DDLTOOL doc FILE.ddl [--compare OLD] -o DIR [--format=html|markdown].
#include "ddltool/doc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbd/compare.h"
#include "dbd/field_types.h"
#include "ddltool/changes.h"
#include "docsite/folder.h"
#include "docsite/site.h"
#include "docsite/workers.h"
#include "io/file_io.h"
#include "io/interrupt.h"

namespace ddltool {

namespace {

// What the folder refused or failed at, on standard error; the status of a folder that
// cannot be written.
int write_failure(const Invocation& invocation, const std::string& dir,
                  const docsite::SiteFolder& folder, const io::Status& failed) {
  const int error = failed.error();
  const std::string& entry = folder.refused();
  std::string refused = entry == "." ? dir : dir + "/" + entry;
  if (entry.empty()) refused.clear();
  if (!refused.empty() && error == EEXIST)
    invocation.err.print(
        "DDLTOOL doc: %s holds the source %s, which the site would replace; nothing was "
        "changed; name another folder\n",
        dir.c_str(), entry.c_str());
  else if (!refused.empty() && error == ENOTEMPTY)
    invocation.err.print(
        "DDLTOOL doc: %s holds %s, which is not part of a site DDLTOOL doc wrote; nothing was "
        "changed; name a new or empty folder, or an earlier site\n",
        dir.c_str(), entry.c_str());
  else if (!refused.empty())
    invocation.err.print(
        "DDLTOOL doc: the earlier site in %s cannot be removed: %s: %s; nothing was changed\n",
        dir.c_str(), refused.c_str(), failed.reason());
  else if (!folder.left_behind().empty())
    invocation.err.print(
        "DDLTOOL doc: the site is in %s, but the earlier one could not be removed: %s; it is "
        "left in %s\n",
        dir.c_str(), failed.reason(), folder.left_behind().c_str());
  else
    invocation.err.print("DDLTOOL doc: writing %s: %s\n", dir.c_str(), failed.reason());
  return kUsage;
}

// The source with the end marker after it, which the analysis reads in place, and which file
// it is; nothing when it cannot be read (said on standard error).
std::optional<io::Bytes> load_marked_source(const Invocation& invocation, const std::string& path,
                                            io::FileIdentity& identity) {
  io::LoadedFile loaded = io::load_whole_file(invocation.fs, path, 1, ddl::MAX_SOURCE_SIZE);
  if (loaded.status != io::LoadedFile::Status::ok) {
    shell::print_load_failure(invocation.err, path, loaded, "a source", ddl::MAX_SOURCE_SIZE);
    return std::nullopt;
  }
  identity = loaded.identity;
  loaded.bytes.data()[loaded.bytes.size() - 1] = ddl::END_MARKER;
  return std::move(loaded.bytes);
}

// Record numbers per task of documented_schema: about kFieldsPerTask fields' worth (so that
// a few wide records are shared among the workers too), at most kMostRecordsPerTask.
constexpr std::uint64_t kFieldsPerTask = 2048;
constexpr std::uint32_t kMostRecordsPerTask = 1024;

std::uint32_t records_per_task(const ddl::Analysis& analysis) {
  const std::uint64_t records = analysis.name_order.size();
  const std::uint64_t fields = std::max<std::uint64_t>(1, analysis.fields.size());
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(records * kFieldsPerTask / fields, 1, kMostRecordsPerTask));
}

// The records numbered [begin, end) into their places in `schema`, and the connections they
// own, in order, into `connections`.
void document_records(const ddl::Analysis& analysis, std::uint32_t begin, std::uint32_t end,
                      docsite::Schema& schema, std::vector<docsite::Connection>& connections) {
  for (std::uint32_t number = begin; number < end; ++number) {
    const ddl::Record& record = analysis.records[analysis.name_order[number]];
    docsite::Record& page = schema.records[number];
    page.name = record.name;
    page.size = record.size;
    page.description = analysis.description(record);
    page.first_line = static_cast<std::uint32_t>(analysis.lines.line(record.declaration.begin));
    page.last_line = static_cast<std::uint32_t>(
        analysis.lines.line(std::max(record.declaration.begin, record.declaration.end - 1)));
    page.fields.reserve(record.field_count);
    for (const ddl::Field& field : analysis.fields_of(record))
      page.fields.push_back(
          {std::string(field.name), std::string(dbd::FIELD_TYPES[field.type].keywords),
           field.dimension, field.offset, field.size, field.key, analysis.description(field),
           static_cast<std::uint32_t>(analysis.lines.line(field.declaration.begin))});
    for (const ddl::Connection& c : analysis.connections_of(record)) {
      docsite::Connection& connection = connections.emplace_back();
      connection.owner = number;
      connection.member = analysis.records[static_cast<std::size_t>(c.member)].number;
      if (c.key_field >= 0) connection.key_field = static_cast<std::uint32_t>(c.key_field);
    }
  }
}

}  // namespace

docsite::Schema documented_schema(const ddl::Analysis& analysis, unsigned workers) {
  docsite::Schema schema;
  schema.prefix = analysis.prefix;
  schema.description = analysis.opening_description();
  schema.source = analysis.source;
  const auto records = static_cast<std::uint32_t>(analysis.name_order.size());
  schema.records.resize(records);
  const std::uint32_t per_task = records_per_task(analysis);
  const std::uint32_t tasks = (records + per_task - 1) / per_task;
  std::vector<std::vector<docsite::Connection>> connections(tasks);
  // The line map is filled in on its first question; asked here, the workers only read it.
  (void)analysis.lines.line_count();
  const io::Status failure =
      docsite::for_each_index(workers, tasks, [&](std::size_t i, const docsite::Failure&) {
        const auto task = static_cast<std::uint32_t>(i);
        document_records(analysis, task * per_task, std::min(records, (task + 1) * per_task),
                         schema, connections[task]);
        return io::Status();
      });
  // The tasks fail only for want of memory.
  if (failure) throw std::bad_alloc();
  std::size_t total = 0;
  for (const auto& part : connections)
    total += part.size();
  schema.connections.reserve(total);
  for (const auto& part : connections)
    schema.connections.insert(schema.connections.end(), part.begin(), part.end());
  return schema;
}

int run_doc(const Invocation& invocation) {
  const std::string& source_path = invocation.line.operands[0];
  const std::string& dir = *invocation.line.value("-o");
  const docsite::SiteFormat format =
      invocation.line.last_of({"--format=html", "--format=markdown"}) == "--format=markdown"
          ? docsite::SiteFormat::markdown
          : docsite::SiteFormat::html;

  // The source and its analysis are let go once the site's schema is made from them, so that
  // they are not held while the site is written.
  const unsigned workers = docsite::machine_workers();
  std::optional<docsite::Schema> schema;
  io::FileIdentity source_identity;
  // The older version is read first, so that only its definition is held while the source is
  // analysed.
  std::optional<dbd::Definition> older;
  const std::string* older_path = invocation.line.value("--compare");
  if (older_path) {
    older = load_older_version(invocation, *older_path);
    if (!older) {
      invocation.err.print(
          "DDLTOOL doc: the older version %s cannot be compared; nothing was written\n",
          older_path->c_str());
      return kUsage;
    }
  }
  {
    std::optional<io::Bytes> source = load_marked_source(invocation, source_path, source_identity);
    if (!source) return kUsage;
    const ddl::Analysis analysis = ddl::analyze_in_place(
        {source->data(), source->size()}, ddl::Audience::compiler, kCompilerDiagnostics);
    // The diagnostics are why no site is written (or, warnings only, remarks beside it): they
    // go where complaints go, in the form check prints.
    print_diagnostics(source_path, analysis, false, invocation.err);
    if (analysis.error_count > 0 || analysis.stops()) return kFound;
    schema = documented_schema(analysis, workers);
    schema->source_name = source_path.substr(source_path.rfind('/') + 1);
    if (older) {
      schema->comparison = site_comparison(dbd::compare(*older, compiled_definition(analysis)),
                                           older_path->substr(older_path->rfind('/') + 1));
      older.reset();
    }
  }

  io::InterruptCleanup cleanup;  // outlives the folder, whose temporary it knows
  docsite::SiteFolder folder(io::real_file_system(), dir, workers);
  folder.keep(source_identity);
  if (io::Status failed = folder.open()) return write_failure(invocation, dir, folder, failed);
  if (io::Status failed = docsite::write_site(std::move(*schema), folder, workers, format))
    return write_failure(invocation, dir, folder, failed);
  if (io::Status failed = folder.commit()) return write_failure(invocation, dir, folder, failed);
  return kOk;
}

}  // namespace ddltool
