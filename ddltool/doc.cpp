// DDLTOOL doc FILE.ddl -o DIR.
#include "ddltool/doc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "dbd/field_types.h"
#include "docsite/folder.h"
#include "docsite/site.h"
#include "io/interrupt.h"

namespace ddltool {

namespace {

constexpr const char* kUsageLine = "usage: DDLTOOL doc FILE.ddl -o DIR\n";

// A wrong command line: what is wrong and the usage, on standard error as every command says
// it.
int usage_error(const Invocation& invocation, const char* problem) {
  invocation.err.print("DDLTOOL doc: %s\n%s", problem, kUsageLine);
  return kUsage;
}

int write_failure(const Invocation& invocation, const std::string& dir, int error) {
  if (error == ENOTEMPTY)
    invocation.err.print(
        "DDLTOOL doc: %s holds files that DDLTOOL doc did not write; name a new or empty "
        "folder, or an earlier site\n",
        dir.c_str());
  else
    invocation.err.print("DDLTOOL doc: writing %s: %s\n", dir.c_str(), std::strerror(error));
  return kUsage;
}

// Threads that write record pages (and remove an older site's): the kernel makes the files of
// different folders at once, but beyond four writers they mostly wait for each other.
unsigned site_writers() {
  constexpr unsigned kMostWriters = 4;
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostWriters);
}

}  // namespace

docsite::Schema documented_schema(const ddl::Analysis& analysis) {
  docsite::Schema schema;
  schema.prefix = analysis.prefix;
  schema.records.reserve(analysis.name_order.size());
  for (std::uint32_t declared : analysis.name_order) {
    const ddl::Record& record = analysis.records[declared];
    docsite::Record& page = schema.records.emplace_back();
    page.name = record.name;
    page.size = record.size;
    page.description = analysis.description(record);
    page.fields.reserve(record.field_count);
    for (const ddl::Field& field : analysis.fields_of(record))
      page.fields.push_back({std::string(field.name),
                             std::string(dbd::FIELD_TYPES[field.type].keywords), field.dimension,
                             field.offset, field.size, field.key, analysis.description(field)});
  }
  for (std::uint32_t number = 0; number < analysis.name_order.size(); ++number) {
    const ddl::Record& owner = analysis.records[analysis.name_order[number]];
    for (const ddl::Connection& c : analysis.connections_of(owner)) {
      docsite::Connection& connection = schema.connections.emplace_back();
      connection.owner = number;
      connection.member = analysis.records[static_cast<std::size_t>(c.member)].number;
      if (c.key_field >= 0) connection.key_field = static_cast<std::uint32_t>(c.key_field);
    }
  }
  return schema;
}

int run_doc(const Invocation& invocation) {
  std::string source_path, dir;
  const std::vector<std::string>& args = invocation.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 == args.size()) return usage_error(invocation, "-o needs a folder");
      if (!dir.empty()) return usage_error(invocation, "one -o only");
      dir = args[++i];
      if (dir.empty()) return usage_error(invocation, "-o needs a folder");
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      return usage_error(invocation, ("unknown option " + args[i]).c_str());
    } else if (!source_path.empty()) {
      return usage_error(invocation, "one source only");
    } else {
      source_path = args[i];
    }
  }
  if (source_path.empty()) return usage_error(invocation, "no source given");
  if (dir.empty()) return usage_error(invocation, "no output folder given (-o DIR)");

  // The source and its analysis are let go once the site's schema is made from them, so that
  // they are not held while the site is written.
  std::optional<docsite::Schema> schema;
  {
    std::optional<std::string> source = load_source(invocation, source_path);
    if (!source) return kUsage;
    ddl::Analysis analysis = ddl::analyze(*source);
    // The diagnostics are why no site is written (or, warnings only, remarks beside it): they
    // go where complaints go, in the form check prints.
    print_diagnostics(source_path, analysis, false, invocation.err);
    if (analysis.error_count > 0 || analysis.stops()) return kFound;
    schema = documented_schema(analysis);
  }

  io::InterruptCleanup cleanup;  // outlives the folder, whose temporary it knows
  const unsigned writers = site_writers();
  docsite::SiteFolder folder(io::real_file_system(), dir, writers);
  if (int error = folder.open()) return write_failure(invocation, dir, error);
  if (int error = docsite::write_site(std::move(*schema), folder, writers))
    return write_failure(invocation, dir, error);
  if (int error = folder.commit()) return write_failure(invocation, dir, error);
  return kOk;
}

}  // namespace ddltool
