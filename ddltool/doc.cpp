// DDLTOOL doc FILE.ddl -o DIR.
#include "ddltool/doc.h"

#include <cerrno>
#include <cstring>

#include "dbd/field_types.h"
#include "docsite/folder.h"
#include "docsite/site.h"

namespace ddltool {

namespace {

constexpr const char* kUsageLine = "usage: DDLTOOL doc FILE.ddl -o DIR\n";

int usage_error(const Invocation& invocation, const char* problem) {
  invocation.out.print("DDLTOOL doc: %s\n%s", problem, kUsageLine);
  return kUsage;
}

// "FILE:LINE:COLUMN: error: TEXT [NUMBER]", the form editors and build logs read.
void print_diagnostic(io::Console& out, const std::string& path, const ddl::Diagnostic& d) {
  const char* severity = d.severity == ddl::Severity::warning ? "warning" : "error";
  if (d.severity == ddl::Severity::fatal)
    out.print("%s: %s: %s\n", path.c_str(), severity, d.text.c_str());
  else
    out.print("%s:%d:%d: %s: %s [%d]\n", path.c_str(), d.begin.line, d.begin.column, severity,
              d.text.c_str(), d.number);
}

int write_failure(const Invocation& invocation, const std::string& dir, int error) {
  if (error == ENOTEMPTY)
    invocation.out.print(
        "DDLTOOL doc: %s holds files that DDLTOOL doc did not write; name a new or empty "
        "folder, or an earlier site\n",
        dir.c_str());
  else
    invocation.out.print("DDLTOOL doc: writing %s: %s\n", dir.c_str(), std::strerror(error));
  return kUsage;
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
    page.description = record.description;
    page.fields.reserve(record.field_count);
    for (const ddl::Field& field : analysis.fields_of(record))
      page.fields.push_back({std::string(field.name),
                             std::string(dbd::FIELD_TYPES[field.type].keywords), field.dimension,
                             field.offset, field.size, field.key, field.description});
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

  io::LoadedFile loaded = io::load_whole_file(invocation.fs, source_path, 0, ddl::MAX_SOURCE_SIZE);
  if (loaded.status != io::LoadedFile::Status::ok) {
    invocation.out.print("DDLTOOL doc: reading %s: %s\n", source_path.c_str(),
                         loaded.status == io::LoadedFile::Status::too_large
                             ? "larger than a source may be"
                             : std::strerror(loaded.error));
    return kUsage;
  }
  ddl::Analysis analysis = ddl::analyze(loaded.bytes.view());
  for (const ddl::Diagnostic& d : analysis.diagnostics)
    print_diagnostic(invocation.out, source_path, d);
  if (analysis.error_count > 0 || analysis.stops()) return kFound;

  docsite::SiteFolder folder(docsite::real_folder_system(), dir);
  if (int error = folder.open()) return write_failure(invocation, dir, error);
  if (int error = docsite::write_site(documented_schema(analysis), folder))
    return write_failure(invocation, dir, error);
  if (int error = folder.commit()) return write_failure(invocation, dir, error);
  return kOk;
}

}  // namespace ddltool
