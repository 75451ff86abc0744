// check: a source's diagnostics in the form compilers print and editors and CI read,
// FILE:LINE:COLUMN: error: TEXT [NUMBER], with every error of the source, also those after
// the point where SCHEMAC stops; --lint adds the header hazards as warnings; --format=json
// gives the same as one JSON document.
#include <nlohmann/json.hpp>

#include "ddl/analysis.h"
#include "ddltool/ddltool.h"
#include "ddltool/lint.h"

namespace ddltool {

namespace {

struct Options {
  bool lint = false;
  bool json = false;
  std::vector<std::string> files;
};

const char* severity_word(ddl::Severity severity) {
  return severity == ddl::Severity::warning ? "warning" : "error";
}

// One finding: a diagnostic of the compiler, or a hazard.
struct Finding {
  const char* severity;
  std::string text;
  std::string code;  // "101", "lint", or empty for a fatal line
  ddl::Position begin, end;
  bool stops = false;
};

std::vector<Finding> findings_of(const ddl::Analysis& analysis, bool lint) {
  std::vector<Finding> findings;
  for (const ddl::Diagnostic& d : analysis.diagnostics)
    findings.push_back({severity_word(d.severity), d.text,
                        d.number ? std::to_string(d.number) : std::string(), d.begin, d.end,
                        d.stops});
  if (lint)
    for (const Hazard& h : find_hazards(analysis)) {
      const ddl::Span span = hazard_span(analysis, h);
      findings.push_back({"warning", hazard_text(analysis, h), "lint",
                          analysis.position(span.begin), analysis.position(span.end), false});
    }
  return findings;
}

void print_text(const std::string& path, const std::vector<Finding>& findings, io::Console& out) {
  for (const Finding& f : findings) {
    out.print("%s:%d:%d: %s: %s", path.c_str(), f.begin.line, f.begin.column, f.severity,
              f.text.c_str());
    if (!f.code.empty()) out.print(" [%s]", f.code.c_str());
    out.write("\n");
  }
}

nlohmann::json json_of(const std::string& path, const std::vector<Finding>& findings) {
  nlohmann::json list = nlohmann::json::array();
  for (const Finding& f : findings) {
    nlohmann::json item = {{"severity", f.severity},   {"text", f.text},
                           {"line", f.begin.line},     {"column", f.begin.column},
                           {"end_line", f.end.line},   {"end_column", f.end.column},
                           {"stops_compiler", f.stops}};
    if (f.code == "lint")
      item["code"] = "lint";
    else if (!f.code.empty())
      item["code"] = std::stoi(f.code);
    list.push_back(std::move(item));
  }
  return {{"file", path}, {"diagnostics", std::move(list)}};
}

}  // namespace

void print_diagnostics(const std::string& path, const ddl::Analysis& analysis, bool lint,
                       io::Console& out) {
  print_text(path, findings_of(analysis, lint), out);
}

int run_check(const Invocation& invocation) {
  Options options;
  bool options_end = false;
  for (const std::string& arg : invocation.args) {
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg == "--lint") {
      options.lint = true;
    } else if (!options_end && arg == "--format=json") {
      options.json = true;
    } else if (!options_end && arg == "--format=text") {
      options.json = false;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      invocation.err.print("DDLTOOL check: unknown option \"%s\"\n", arg.c_str());
      invocation.err.write("usage: DDLTOOL check [--lint] [--format=json] FILE...\n");
      return kUsage;
    } else {
      options.files.push_back(arg);
    }
  }
  if (options.files.empty()) {
    invocation.err.write(
        "DDLTOOL check: no file given\n"
        "usage: DDLTOOL check [--lint] [--format=json] FILE...\n");
    return kUsage;
  }
  int status = kOk;
  nlohmann::json documents = nlohmann::json::array();
  for (const std::string& path : options.files) {
    std::optional<std::string> source = load_source(invocation, path);
    if (!source) {
      status = kUsage;
      continue;
    }
    ddl::Analysis analysis = ddl::analyze(*source);
    std::vector<Finding> findings = findings_of(analysis, options.lint);
    if (analysis.error_count > 0 && status == kOk) status = kFound;
    if (options.json)
      documents.push_back(json_of(path, findings));
    else
      print_text(path, findings, invocation.out);
  }
  if (options.json) {
    invocation.out.write(documents.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    invocation.out.write("\n");
  }
  return status;
}

}  // namespace ddltool
