// check: a source's diagnostics for people and for CI. By default the ones made for a person
// (each mistake once, where it was made, with its related places as notes and its sure fix):
// on a terminal with the line and a caret under the spot, in colour unless NO_COLOR is set;
// to a file or a pipe one FILE:LINE:COLUMN: error: TEXT [NUMBER] line each, with note: lines
// after it. --format=json and --format=sarif give the same as one document; --lint adds the
// header hazards as warnings; --compiler-diagnostics prints SCHEMAC's own diagnostics instead,
// exactly as it prints them (numbers, texts, lines, order), for scripts that compare. Whatever
// is printed, the exit status is 1 exactly when SCHEMAC fails on a source. Past kMostFindings
// a file's findings are counted, not shown, and the documents are written file by file, so
// that what a run holds does not grow with the number of files or of their diagnostics.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "ddl/analysis.h"
#include "ddl/diagnostics.h"
#include "ddltool/ddltool.h"
#include "ddltool/lint.h"

namespace ddltool {

namespace {

enum class Format { automatic, text, terminal, json, sarif };
enum class Colour { automatic, always, never };

struct Options {
  bool lint = false;
  bool compiler = false;  // SCHEMAC's own diagnostics
  Format format = Format::automatic;
  Colour colour = Colour::automatic;
  std::vector<std::string> files;
};

const char* severity_word(ddl::Severity severity) {
  return severity == ddl::Severity::warning ? "warning" : "error";
}

// A place in the source with what is said about it, or what goes there.
struct Place {
  ddl::Span span;
  ddl::Position begin, end;
  std::string text;
};

// One finding: a diagnostic of the analysis, or a hazard.
struct Finding {
  const char* severity;
  std::string text;
  std::string code;  // "101", "lint", or empty for a fatal line and a person's warning
  ddl::Span span;
  ddl::Position begin, end;
  bool stops = false;
  std::vector<Place> notes, fixes;
  bool located = true;  // false for memory run out, which stands nowhere
};

Place place_of(const ddl::Analysis& a, ddl::Span span, std::string text) {
  return {span, a.position(span.begin), a.position(span.end), std::move(text)};
}

Finding finding_of(const ddl::Analysis& a, const ddl::Diagnostic& d) {
  Finding f{severity_word(d.severity),
            d.text,
            d.number ? std::to_string(d.number) : "",
            d.span,
            d.begin,
            d.end,
            d.stops,
            {},
            {},
            true};
  for (const ddl::Note& n : d.notes)
    f.notes.push_back(place_of(a, n.span, n.text));
  for (const ddl::Fix& x : d.fixes)
    f.fixes.push_back(place_of(a, x.span, x.text));
  return f;
}

// What a run of memory out leaves: no diagnostic says it, the analysis's mark does.
Finding out_of_memory() {
  return {"error", std::string(ddl::OUT_OF_MEMORY), "", {}, {}, {}, true, {}, {}, false};
}

// Whether SCHEMAC fails on the source: an error, or a stop (a full 16-bit count, memory).
bool compiler_fails(const ddl::Analysis& compiler) {
  return compiler.error_count > 0 || compiler.stops() || compiler.out_of_memory;
}

// SCHEMAC's diagnostics as it prints them: up to the first it stops on, each on the line it
// prints (the column is the span's where the span begins on that line, else 1).
std::vector<Finding> compiler_findings(const ddl::Analysis& a) {
  std::vector<Finding> findings;
  for (const ddl::Diagnostic& d : a.diagnostics) {
    Finding f = finding_of(a, d);
    if (f.begin.line != d.line) f.begin = {d.line, 1};
    findings.push_back(std::move(f));
    if (d.stops) return findings;
  }
  if (a.out_of_memory) findings.push_back(out_of_memory());
  return findings;
}

int errors_among(const std::vector<Finding>& findings) {
  int errors = 0;
  for (const Finding& f : findings)
    errors += std::string_view(f.severity) == "error";
  return errors;
}

// The findings shown for a source: a person's, or SCHEMAC's when asked (or, should the two
// ever disagree on whether the source fails, so that what is shown agrees with the status).
// A file's findings as shown: at most kMostFindings, and how many more there were.
struct Findings {
  std::vector<Finding> shown;
  std::size_t more = 0;
};

Findings findings_of(const ddl::Analysis& compiler, const std::string& source,
                     const Options& options) {
  Findings result;
  std::vector<Finding>& findings = result.shown;
  ddl::Analysis person;
  const ddl::Analysis* shown = &compiler;
  if (options.compiler) {
    findings = compiler_findings(compiler);
  } else {
    person = ddl::analyze(source, ddl::Audience::person, kPrintedDiagnostics);
    for (const ddl::Diagnostic& d : person.diagnostics)
      findings.push_back(finding_of(person, d));
    if (person.out_of_memory) findings.push_back(out_of_memory());
    result.more = person.left_out;
    shown = &person;
    const bool person_fails = errors_among(findings) > 0 || person.error_count > 0;
    if (person_fails != compiler_fails(compiler)) {
      findings = compiler_findings(compiler);
      result.more = 0;
      shown = &compiler;
    }
  }
  if (options.lint)
    for (const Hazard& h : find_hazards(*shown)) {
      if (findings.size() >= kMostFindings) {
        ++result.more;
        continue;
      }
      const ddl::Span span = hazard_span(*shown, h);
      findings.push_back({"warning",
                          hazard_text(*shown, h),
                          "lint",
                          span,
                          shown->position(span.begin),
                          shown->position(span.end),
                          false,
                          {},
                          {},
                          true});
    }
  return result;
}

// The line that counts the findings not shown.
void print_more(const std::string& path, const Findings& findings, io::Console& out) {
  if (findings.more > 0)
    out.print("%s: note: %zu more diagnostics not shown\n", path.c_str(), findings.more);
}

// --- the plain form: one line per diagnostic and per note

void print_text(const std::string& path, const Findings& findings, io::Console& out) {
  for (const Finding& f : findings.shown) {
    out.print("%s:%d:%d: %s: %s", path.c_str(), f.begin.line, f.begin.column, f.severity,
              f.text.c_str());
    if (!f.code.empty()) out.print(" [%s]", f.code.c_str());
    out.write("\n");
    for (const Place& n : f.notes)
      out.print("%s:%d:%d: note: %s\n", path.c_str(), n.begin.line, n.begin.column, n.text.c_str());
  }
  print_more(path, findings, out);
}

// --- the terminal form: the line, a caret under the spot, the fix under the caret

struct Style {
  bool on = false;
  const char* bold() const { return on ? "\033[1m" : ""; }
  const char* reset() const { return on ? "\033[0m" : ""; }
  const char* of(std::string_view severity) const {
    if (!on) return "";
    if (severity == "error") return "\033[1;31m";
    if (severity == "warning") return "\033[1;35m";
    return "\033[1;36m";  // note
  }
  const char* caret() const { return on ? "\033[1;32m" : ""; }
};

// The line of the source that holds `offset`, without its line end.
std::string_view line_at(std::string_view source, std::uint32_t offset) {
  offset = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(source.size()));
  std::size_t start = source.substr(0, offset).rfind('\n');
  start = start == std::string_view::npos ? 0 : start + 1;
  std::size_t end = source.find('\n', start);
  if (end == std::string_view::npos) end = source.size();
  if (end > start && source[end - 1] == '\r') --end;
  return source.substr(start, end - start);
}

// Blanks as wide as the line's bytes [0, n): tabs kept, a character of several bytes one
// column.
std::string blanks_under(std::string_view line, std::size_t n) {
  std::string pad;
  for (std::size_t i = 0; i < n && i < line.size(); ++i) {
    auto c = static_cast<unsigned char>(line[i]);
    if (c == '\t')
      pad += '\t';
    else if ((c & 0xC0) != 0x80)
      pad += ' ';
  }
  return pad;
}

// The source line of a place, and under it the caret over its span on that line (and the
// fix's text under the caret).
void print_snippet(std::string_view source, const Place& at, const Style& style, io::Console& out,
                   const std::string& fix) {
  std::string_view line = line_at(source, at.span.begin);
  auto column = static_cast<std::size_t>(at.begin.column - 1);
  std::size_t width = 1;
  if (at.end.line == at.begin.line && at.end.column > at.begin.column)
    width =
        blanks_under(line.substr(column), static_cast<std::size_t>(at.end.column - at.begin.column))
            .size();
  width = std::max<std::size_t>(width, 1);
  std::string number = std::to_string(at.begin.line);
  // The line is the file's: a control byte in it (a comment's) would reach the terminal.
  out.print(" %5s | %s\n", number.c_str(), io::terminal_safe_text(line).c_str());
  std::string pad = blanks_under(line, column);
  out.print("       | %s%s^%s%s\n", pad.c_str(), style.caret(), std::string(width - 1, '~').c_str(),
            style.reset());
  if (!fix.empty())
    out.print("       | %s%s%s%s\n", pad.c_str(), style.caret(),
              io::terminal_safe_text(fix).c_str(), style.reset());
}

// A fix shown under the caret: its text, on one line.
std::string fix_shown(const Finding& f) {
  if (f.fixes.size() != 1 || f.fixes[0].begin.line != f.begin.line) return {};
  std::string text = f.fixes[0].text;
  while (!text.empty() && text[0] == '\n')
    text.erase(0, 1);
  return text.find('\n') == std::string::npos ? text : std::string();
}

void print_terminal(const std::string& path, std::string_view source, const Findings& findings,
                    const Style& style, io::Console& out) {
  for (const Finding& f : findings.shown) {
    out.print("%s%s:%d:%d:%s %s%s:%s %s%s%s", style.bold(), path.c_str(), f.begin.line,
              f.begin.column, style.reset(), style.of(f.severity), f.severity, style.reset(),
              style.bold(), io::terminal_safe_text(f.text).c_str(), style.reset());
    if (!f.code.empty()) out.print(" [%s]", f.code.c_str());
    out.write("\n");
    if (f.located) print_snippet(source, {f.span, f.begin, f.end, {}}, style, out, fix_shown(f));
    for (const Place& n : f.notes) {
      out.print("%s%s:%d:%d:%s %snote:%s %s\n", style.bold(), path.c_str(), n.begin.line,
                n.begin.column, style.reset(), style.of("note"), style.reset(),
                io::terminal_safe_text(n.text).c_str());
      print_snippet(source, n, style, out, {});
    }
  }
  print_more(path, findings, out);
}

// --- JSON

nlohmann::json place_json(const Place& p) {
  return {{"text", p.text},
          {"line", p.begin.line},
          {"column", p.begin.column},
          {"end_line", p.end.line},
          {"end_column", p.end.column}};
}

nlohmann::json json_of(const std::string& path, const Findings& findings) {
  nlohmann::json list = nlohmann::json::array();
  for (const Finding& f : findings.shown) {
    nlohmann::json item = {{"severity", f.severity},   {"text", f.text},
                           {"line", f.begin.line},     {"column", f.begin.column},
                           {"end_line", f.end.line},   {"end_column", f.end.column},
                           {"stops_compiler", f.stops}};
    if (f.code == "lint")
      item["code"] = "lint";
    else if (!f.code.empty())
      item["code"] = std::stoi(f.code);
    item["notes"] = nlohmann::json::array();
    for (const Place& n : f.notes)
      item["notes"].push_back(place_json(n));
    item["fixes"] = nlohmann::json::array();
    for (const Place& x : f.fixes)
      item["fixes"].push_back(place_json(x));
    list.push_back(std::move(item));
  }
  nlohmann::json document = {{"file", path}, {"diagnostics", std::move(list)}};
  if (findings.more > 0) document["more_diagnostics"] = findings.more;
  return document;
}

// An array in a document written element by element, in the bytes the library writes of the
// whole document (indented by two): the document is dumped with the array empty, and the
// elements are written in its place as they come.
class ArrayWriter {
 public:
  // `document` holds the array as the only value "[]" after `key` (or is the array itself,
  // with an empty key).
  ArrayWriter(io::Console& out, const nlohmann::json& document, std::string_view key)
      : out_(out), text_(dump(document)) {
    std::string placeholder = key.empty() ? "[]" : "\"" + std::string(key) + "\": []";
    std::size_t at = text_.find(placeholder);
    std::size_t line = text_.rfind('\n', at);
    line = line == std::string::npos ? 0 : line + 1;
    indent_ = std::string(at - line, ' ');
    split_ = at + placeholder.size() - 1;  // at the closing bracket
  }
  void add(const nlohmann::json& element) {
    out_.write(std::string_view(text_).substr(written_, split_ - written_));
    written_ = split_;
    out_.write(first_ ? "\n" : ",\n");
    first_ = false;
    const std::string inner = indent_ + "  ";
    out_.write(inner);
    // Line feeds in strings are escaped, so every one in the dump is between its lines.
    const std::string text = dump(element);
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
      out_.write(std::string_view(text).substr(from, at + 1 - from));
      out_.write(inner);
    }
    out_.write(std::string_view(text).substr(from));
  }
  void finish() {
    out_.write(std::string_view(text_).substr(written_, split_ - written_));
    if (!first_) {
      out_.write("\n");
      out_.write(indent_);
    }
    out_.write(std::string_view(text_).substr(split_));
    out_.write("\n");
  }

 private:
  static std::string dump(const nlohmann::json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  io::Console& out_;
  std::string text_;
  std::string indent_;
  std::size_t split_ = 0, written_ = 0;
  bool first_ = true;
};

// --- SARIF

// A path as a URI reference: every byte but the unreserved ones and '/' percent-encoded; an
// absolute path as a file URI.
std::string uri_of(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = !path.empty() && path[0] == '/' ? "file://" : "";
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

// The column of an offset in characters (code points), which SARIF counts.
int character_column(std::string_view source, std::uint32_t offset, const ddl::Position& at) {
  std::size_t start = offset - static_cast<std::uint32_t>(at.column - 1);
  int column = 1;
  for (std::size_t i = start; i < offset && i < source.size(); ++i)
    column += (static_cast<unsigned char>(source[i]) & 0xC0) != 0x80;
  return column;
}

nlohmann::json region_of(std::string_view source, const Place& p) {
  return {{"startLine", p.begin.line},
          {"startColumn", character_column(source, p.span.begin, p.begin)},
          {"endLine", p.end.line},
          {"endColumn", character_column(source, p.span.end, p.end)}};
}

std::string rule_of(const Finding& f) {
  if (f.code == "lint") return "lint";
  if (f.code.empty()) return std::string_view(f.severity) == "error" ? "stop" : "comment";
  return (std::string_view(f.severity) == "error" ? "E" : "W") + f.code;
}

nlohmann::json sarif_results(const std::string& path, std::string_view source,
                             const Findings& findings) {
  nlohmann::json results = nlohmann::json::array();
  const nlohmann::json artifact = {{"uri", uri_of(path)}};
  for (const Finding& f : findings.shown) {
    Place primary{f.span, f.begin, f.end, {}};
    nlohmann::json result = {
        {"ruleId", rule_of(f)},
        {"level", f.severity},
        {"message", {{"text", f.text}}},
        {"locations",
         {{{"physicalLocation",
            {{"artifactLocation", artifact}, {"region", region_of(source, primary)}}}}}}};
    if (!f.notes.empty()) {
      nlohmann::json related = nlohmann::json::array();
      for (std::size_t i = 0; i < f.notes.size(); ++i)
        related.push_back(
            {{"id", i},
             {"message", {{"text", f.notes[i].text}}},
             {"physicalLocation",
              {{"artifactLocation", artifact}, {"region", region_of(source, f.notes[i])}}}});
      result["relatedLocations"] = std::move(related);
    }
    if (!f.fixes.empty()) {
      nlohmann::json replacements = nlohmann::json::array();
      for (const Place& x : f.fixes)
        replacements.push_back(
            {{"deletedRegion", region_of(source, x)}, {"insertedContent", {{"text", x.text}}}});
      result["fixes"] = {
          {{"description", {{"text", "replace with \"" + f.fixes[0].text + "\""}}},
           {"artifactChanges",
            {{{"artifactLocation", artifact}, {"replacements", std::move(replacements)}}}}}};
    }
    results.push_back(std::move(result));
  }
  return results;
}

nlohmann::json sarif_log(nlohmann::json results) {
  return {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
          {"version", "2.1.0"},
          {"runs",
           {{{"tool", {{"driver", {{"name", "DDLTOOL"}}}}},
             {"columnKind", "unicodeCodePoints"},
             {"results", std::move(results)}}}}};
}

// The options as the command line gave them; the last of a family counts.
void read_options(const shell::CommandLine& line, Options& options) {
  options.lint = line.has("--lint");
  options.compiler = line.has("--compiler-diagnostics");
  constexpr std::pair<std::string_view, Format> kFormats[] = {
      {"--format=json", Format::json},
      {"--format=sarif", Format::sarif},
      {"--format=text", Format::text},
      {"--format=terminal", Format::terminal}};
  if (auto given =
          line.last_of({"--format=json", "--format=sarif", "--format=text", "--format=terminal"}))
    for (const auto& [name, format] : kFormats)
      if (name == *given) options.format = format;
  if (auto given = line.last_of({"--color=always", "--color=never"}))
    options.colour = *given == "--color=always" ? Colour::always : Colour::never;
  options.files = line.operands;
}

}  // namespace

void print_diagnostics(const std::string& path, const ddl::Analysis& analysis, bool lint,
                       io::Console& out) {
  Options options;
  options.lint = lint;
  print_text(path, findings_of(analysis, std::string(analysis.source), options), out);
}

int run_check(const Invocation& invocation) {
  Options options;
  read_options(invocation.line, options);
  Format format = options.format;
  if (format == Format::automatic)
    format = invocation.out_is_terminal ? Format::terminal : Format::text;
  const char* no_colour = std::getenv("NO_COLOR");
  Style style;
  style.on = options.colour == Colour::always ||
             (options.colour == Colour::automatic && invocation.out_is_terminal &&
              !(no_colour && *no_colour));
  int status = kOk;
  // The documents are written as the files are read: the array of files, or the log's results.
  std::optional<ArrayWriter> documents;
  if (format == Format::json)
    documents.emplace(invocation.out, nlohmann::json::array(), "");
  else if (format == Format::sarif)
    documents.emplace(invocation.out, sarif_log(nlohmann::json::array()), "results");
  for (const std::string& path : options.files) {
    std::optional<std::string> source = load_source(invocation, path);
    if (!source) {
      status = kUsage;
      continue;
    }
    ddl::Analysis compiler = ddl::analyze(*source, ddl::Audience::compiler, kCompilerDiagnostics);
    Findings findings = findings_of(compiler, *source, options);
    if (compiler_fails(compiler) && status == kOk) status = kFound;
    std::string_view text = compiler.source;
    // The documents escape every control byte of the name; the lines show it as a terminal may.
    const std::string shown = shown_name(path, invocation.out_is_terminal);
    switch (format) {
      case Format::json: documents->add(json_of(path, findings)); break;
      case Format::sarif:
        for (const nlohmann::json& r : sarif_results(path, text, findings))
          documents->add(r);
        break;
      case Format::terminal: print_terminal(shown, text, findings, style, invocation.out); break;
      default: print_text(shown, findings, invocation.out); break;
    }
  }
  if (documents) documents->finish();
  return status;
}

}  // namespace ddltool
