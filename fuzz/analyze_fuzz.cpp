// Fuzz target: the front-end library's analyze on arbitrary source bytes, checked against
// what stands outside it. Whatever the bytes, the analysis must not crash (the sanitizers
// watch), and:
// - its tokens are those of the plain reference scanner, token for token: inside the source,
//   in order, never overlapping, TK_EOF last at the source's end;
// - every diagnostic's and every declaration's span lies inside the source, and its line and
//   column are those found by counting line feeds;
// - the model holds together: names are the kept bytes of their spans, fields sit one after
//   another in their record, the record numbers are the name order;
// - SCHEMAC, run in process on the same bytes, prints the analysis's diagnostics up to the
//   first that stops, each written out here in the compiler's message form, and nothing else
//   after its banner; its exit status is the number of errors it printed, or 1 after a stop;
//   the stops are the ones the language defines (the end of the source, a record defined
//   twice, a missing key field, the 51st error, a fatal line) and no others;
// - when SCHEMAC writes a definition file, the file decoded on its own holds the records,
//   fields and connections of the analysis's model;
// - the analysis for a person has an error (or a stop) exactly when SCHEMAC fails, so that
//   DDLTOOL check never shows a clean source SCHEMAC rejects nor the reverse; its
//   diagnostics', notes' and fixes' spans lie inside the source, with their lines and columns
//   counted; and without a diagnostic for SCHEMAC it has none but a warning.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/driver.h"
#include "dbd/definition.h"
#include "dbd/field_types.h"
#include "ddl/analysis.h"
#include "ddl/diagnostics.h"
#include "ddl/scanner.h"
#include "tests/ddl/reference_scanner.h"
#include "tests/support/memory_fs.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "analyze fuzz target: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void require(bool holds, const char* what, const std::string& detail = {}) {
  if (!holds) fail(what, detail);
}

// Line and column of every offset by counting line feeds, one pass, no search.
class CountedLines {
 public:
  explicit CountedLines(std::string_view source)
      : line_(source.size() + 1), column_(source.size() + 1) {
    int line = 1, column = 1;
    for (std::size_t i = 0; i <= source.size(); ++i) {
      line_[i] = line;
      column_[i] = column;
      if (i < source.size() && source[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    lines_ = line;
  }
  ddl::Position at(std::uint32_t offset) const { return {line_[offset], column_[offset]}; }
  int lines() const { return lines_; }

 private:
  std::vector<int> line_, column_;
  int lines_ = 1;
};

std::string span_text(ddl::Span s) {
  return "[" + std::to_string(s.begin) + ", " + std::to_string(s.end) + ")";
}

void check_span(const ddl::Analysis& a, ddl::Span s, const char* what) {
  require(s.begin <= s.end && s.end <= a.source.size(), what, span_text(s));
}

// The span's bytes as the language keeps a name: at most MAX_NAME_LENGTH of them.
void check_name(const ddl::Analysis& a, std::string_view name, ddl::Span s, const char* what) {
  check_span(a, s, what);
  std::string_view written = a.text(s);
  require(!written.empty() && name == written.substr(0, ddl::MAX_NAME_LENGTH), what,
          std::string(name) + " at " + span_text(s));
}

void check_tokens(const ddl::Analysis& a) {
  std::string marked(a.source);
  marked += ddl::END_MARKER;
  std::vector<ddl::Lexeme> expected;
  reference_scanner::scan(marked, expected);
  require(a.tokens.size() == expected.size(), "token count differs from the plain scanner",
          std::to_string(a.tokens.size()) + " against " + std::to_string(expected.size()));
  std::uint32_t at = 0;
  for (std::size_t i = 0; i < a.tokens.size(); ++i) {
    const ddl::Lexeme& t = a.tokens[i];
    const ddl::Lexeme& e = expected[i];
    std::string where = "token " + std::to_string(i) + " at " + std::to_string(t.offset);
    require(t.offset == e.offset && t.length == e.length && t.kind == e.kind && t.flags == e.flags,
            "a token differs from the plain scanner's", where);
    require(t.offset >= at, "tokens overlap or go backwards", where);
    require(t.end() <= a.source.size(), "a token runs past the source", where);
    require((t.kind == ddl::TK_EOF) == (i + 1 == a.tokens.size()) &&
                (t.length > 0 || t.kind == ddl::TK_EOF),
            "TK_EOF is not the one empty token at the end", where);
    at = t.end();
  }
  require(a.tokens.back().offset == a.source.size(), "TK_EOF is not at the source's end");
  // The scanner's other way of classifying its blocks, the one of machines without SSE2.
  ddl::TokenList portable;
  ddl::scan_portable(marked, portable);
  require(portable.size() == expected.size(), "token count of the portable scanner differs");
  for (std::size_t i = 0; i < portable.size(); ++i) {
    const ddl::Lexeme& t = portable[i];
    const ddl::Lexeme& e = expected[i];
    require(t.offset == e.offset && t.length == e.length && t.kind == e.kind && t.flags == e.flags,
            "a token of the portable scanner differs from the plain scanner's",
            "token " + std::to_string(i) + " at " + std::to_string(t.offset));
  }
}

void check_positions(const ddl::Analysis& a, const CountedLines& lines) {
  require(a.lines.line_count() == static_cast<std::size_t>(lines.lines()), "line count differs");
  for (const ddl::Lexeme& t : a.tokens)
    require(a.position(t.offset) == lines.at(t.offset), "the line map misplaces a token",
            std::to_string(t.offset));
  for (const ddl::Diagnostic& d : a.diagnostics) {
    check_span(a, d.span, "a diagnostic's span lies outside the source");
    require(d.begin == lines.at(d.span.begin) && d.end == lines.at(d.span.end),
            "a diagnostic's line or column is not that of its span", d.text);
    require(d.line >= 1 && d.line <= lines.lines(), "a diagnostic's printed line is not a line",
            d.text);
  }
}

void check_model(const ddl::Analysis& a) {
  // The prefix is the start of its word: a constant keeps fewer bytes than a name.
  check_span(a, a.prefix_span, "the prefix's span");
  require(a.prefix.size() <= dbd::MAX_PREFIX_LENGTH &&
              (a.prefix_span.empty() || a.text(a.prefix_span).starts_with(a.prefix)),
          "the prefix is not the start of the word at its span", a.prefix);
  std::uint32_t next_field = 0, next_connection = 0;
  for (std::uint32_t r = 0; r < a.records.size(); ++r) {
    const ddl::Record& record = a.records[r];
    check_name(a, record.name, record.name_span, "a record's name span");
    check_span(a, record.declaration, "a record's declaration span");
    require(record.declaration.begin <= record.name_span.begin &&
                record.name_span.end <= record.declaration.end,
            "a record's name lies outside its declaration", std::string(record.name));
    require(record.first_field == next_field && record.first_connection == next_connection,
            "a record's fields or connections are not the run after the previous record's");
    next_field += record.field_count;
    next_connection += record.connection_count;
    std::uint32_t offset = 0;
    for (const ddl::Field& f : a.fields_of(record)) {
      check_name(a, f.name, f.name_span, "a field's name span");
      check_span(a, f.declaration, "a field's declaration span");
      require(f.declaration.begin <= f.name_span.begin && f.name_span.end <= f.declaration.end &&
                  record.declaration.begin <= f.declaration.begin,
              "a field's name lies outside its declaration", std::string(f.name));
      require(f.record == r && f.type < std::size(dbd::FIELD_TYPES),
              "a field names another record or no type");
      require(f.dimension >= 1 && f.size == f.dimension * dbd::FIELD_TYPES[f.type].element_size,
              "a field's size is not its dimension times its type's", std::string(f.name));
      require(f.offset == offset, "a field does not follow the one before it", std::string(f.name));
      offset += f.size;
    }
    require(record.size == offset, "a record's size is not the sum of its fields'",
            std::string(record.name));
    for (const ddl::Connection& c : a.connections_of(record)) {
      require(c.owner == r, "a connection is not in its owner's run");
      check_name(a, c.member_name, c.member_span, "a connection's member span");
      check_span(a, c.statement, "a connection's statement span");
      require(c.key_name.empty() == c.key_span.empty(), "a key name without its span");
      if (!c.key_name.empty()) check_name(a, c.key_name, c.key_span, "a key reference's span");
      if (c.member >= 0) {
        const ddl::Record& member = a.records[static_cast<std::size_t>(c.member)];
        require(member.name == c.member_name, "a connection resolved to another name");
        if (c.key_field >= 0)
          require(a.fields_of(member)[static_cast<std::size_t>(c.key_field)].name == c.key_name,
                  "a key reference resolved to another field");
      }
    }
  }
  require(next_field == a.fields.size() && next_connection == a.connections.size(),
          "fields or connections outside every record");
  // Record numbers: the names in unsigned byte order, a duplicate after its first.
  require(a.name_order.size() == a.records.size(), "the name order misses records");
  for (std::size_t n = 0; n < a.name_order.size(); ++n) {
    const ddl::Record& record = a.records[a.name_order[n]];
    require(record.number == n, "a record's number is not its place in the name order");
    if (n > 0) {
      std::size_t previous = a.name_order[n - 1];
      std::string_view before = a.records[previous].name;
      require(before < record.name || (before == record.name && previous < a.name_order[n]),
              "records out of name order", std::string(before) + " " + std::string(record.name));
    }
    std::int32_t found = a.find_record(record.name);
    require(found >= 0 && a.records[static_cast<std::size_t>(found)].name == record.name &&
                static_cast<std::uint32_t>(found) <= a.name_order[n],
            "find_record does not find a record's first declaration", std::string(record.name));
  }
}

// The line SCHEMAC prints for a diagnostic, written out here rather than taken from the
// library.
std::string message(const ddl::Diagnostic& d) {
  if (d.severity == ddl::Severity::fatal) return "Fatal Error : " + d.text + "\n";
  return "Line (" + std::to_string(d.line) + ") " +
         (d.severity == ddl::Severity::error ? "Error" : "Warning") + " (" +
         std::to_string(d.number) + ") : " + d.text + "\n";
}

// The catalogue text a numbered diagnostic starts with, then nothing or one quoted piece of
// the source at its span.
void check_text(const ddl::Analysis& a, const ddl::Diagnostic& d) {
  if (d.severity == ddl::Severity::fatal) {
    require(d.number == 0, "a fatal line with a number");
    return;
  }
  std::span<const ddl::CatalogueEntry> catalogue = ddl::ERROR_CATALOGUE;
  if (d.severity == ddl::Severity::warning) catalogue = ddl::WARNING_CATALOGUE;
  std::size_t row = static_cast<std::size_t>(d.number - 100);
  require(d.number >= 100 && row < catalogue.size(), "a number outside its catalogue", d.text);
  std::string_view text = d.text, known = catalogue[row].text;
  require(text.substr(0, known.size()) == known, "a text that is not its number's", d.text);
  std::string_view quoted = text.substr(known.size());
  if (quoted.empty()) return;
  require(quoted.size() >= 3 && quoted.substr(0, 2) == " \"" && quoted.back() == '"',
          "a text with more than one quoted token", d.text);
  quoted = quoted.substr(2, quoted.size() - 3);
  std::string_view at = a.text(d.span);
  require(!quoted.empty() && at.substr(0, quoted.size()) == quoted,
          "a quoted token that is not the one at the span", d.text);
}

// Which diagnostics stop the compiler, as the language defines them.
bool stops_by_rule(const ddl::Diagnostic& d) {
  if (d.severity == ddl::Severity::fatal) return true;
  if (d.severity == ddl::Severity::warning) return false;
  return d.number == ddl::ERR_END_OF_FILE || d.number == ddl::ERR_STRUCTURE_DEFINED ||
         d.number == ddl::ERR_KEY_FIELD_NOT_FOUND;
}

// What SCHEMAC must print after its banner, and its exit status.
struct Expected {
  std::string text;
  int status = 0;
  bool writes = false;
};

Expected expected_run(const ddl::Analysis& a) {
  Expected e;
  int errors = 0;
  bool stopped = false;
  for (const ddl::Diagnostic& d : a.diagnostics) {
    check_text(a, d);
    e.text += message(d);
    if (d.severity == ddl::Severity::error && ++errors == ddl::MAX_ERRORS + 1) {
      require(!d.stops, "the 51st error stops before the line that says so");
      continue;  // the next must be the fatal line
    }
    bool fatal_after_51 = errors == ddl::MAX_ERRORS + 1 && d.severity == ddl::Severity::fatal &&
                          d.text == ddl::TOO_MANY_ERRORS;
    require(errors <= ddl::MAX_ERRORS || fatal_after_51, "the compiler goes past the 51st error",
            d.text);
    require(d.stops == stops_by_rule(d), "a diagnostic stops where the language does not",
            message(d));
    if (d.stops) {
      stopped = true;
      break;
    }
  }
  if (!stopped && a.out_of_memory) {
    e.text += "Fatal Error : insufficient memory\n";
    stopped = true;
  }
  require(stopped || errors == a.error_count, "the error count is not the errors reported");
  e.status = stopped ? 1 : errors;
  e.writes = !stopped && errors == 0;
  return e;
}

// The definition file SCHEMAC wrote, decoded by itself, against the model.
void check_written(const ddl::Analysis& a, const std::string& image) {
  dbd::DecodedDefinition decoded = dbd::decode_definition(image);
  require(decoded.definition.has_value(), "SCHEMAC wrote a file that does not decode",
          decoded.fault ? decoded.fault->text() : std::string());
  const dbd::Definition& file = *decoded.definition;
  require(file.prefix == a.prefix, "the file's prefix is not the model's", file.prefix);
  require(file.records.size() == a.records.size(), "the file holds another number of records");
  std::size_t connections = 0;
  for (std::size_t n = 0; n < file.records.size(); ++n) {
    const dbd::Record& written = file.records[n];
    const ddl::Record& record = a.records[a.name_order[n]];
    require(written.name == record.name && written.length == record.size &&
                written.fields.size() == record.field_count,
            "a record in the file is not the model's", written.name);
    for (std::size_t q = 0; q < written.fields.size(); ++q) {
      const dbd::Field& wf = written.fields[q];
      const ddl::Field& f = a.fields_of(record)[q];
      require(wf.name == f.name && wf.type == dbd::FIELD_TYPES[f.type].bits &&
                  wf.dimension == f.dimension && wf.length == f.size && wf.offset == f.offset &&
                  wf.key == f.key && (!f.key || wf.key_number == f.key_number),
              "a field in the file is not the model's", written.name + "." + wf.name);
    }
    // The record's member chain runs through its connections in the order it declared them.
    require(written.members.size() == record.connection_count,
            "a record's member chain is not its connections", written.name);
    for (std::size_t k = 0; k < written.members.size(); ++k) {
      const dbd::Connection& wc = file.connections[written.members[k]];
      const ddl::Connection& c = a.connections_of(record)[k];
      require(wc.owner == n && c.member >= 0 &&
                  wc.member == a.records[static_cast<std::size_t>(c.member)].number,
              "a connection in the file is not the model's", written.name);
      require(wc.key_field.has_value() == !c.key_name.empty() &&
                  (!wc.key_field || *wc.key_field == static_cast<std::size_t>(c.key_field)),
              "a connection's key in the file is not the model's", written.name);
    }
    connections += written.members.size();
  }
  require(connections == a.connections.size(), "the file holds another number of connections");
}

void check_schemac(const ddl::Analysis& a, std::string_view bytes) {
  Expected expected = expected_run(a);
  testing_support::MemoryFileSystem fs;
  fs.files["fuzz.ddl"] = std::string(bytes);
  io::Console console;
  int status = schemac::run_schemac({"fuzz"}, console, fs);
  const std::string& output = console.text();
  // The banner ends with the first blank line; the diagnostics follow it.
  std::size_t banner = output.find("\n\n");
  require(banner != std::string::npos, "SCHEMAC printed no banner", output);
  std::string printed = output.substr(banner + 2);
  require(printed == expected.text, "SCHEMAC printed other diagnostics than the analysis's",
          "SCHEMAC:\n" + printed + "analysis:\n" + expected.text);
  require(status == expected.status, "SCHEMAC's exit status is not the analysis's",
          std::to_string(status) + " against " + std::to_string(expected.status));
  auto dbd = fs.files.find("fuzz.dbd");
  require((dbd != fs.files.end()) == expected.writes && fs.files.count("fuzz.h") == expected.writes,
          "SCHEMAC wrote its outputs where it should not, or not where it should");
  if (expected.writes) check_written(a, dbd->second);
}

}  // namespace

void require_inside(const ddl::Analysis& a, ddl::Span span, const char* what) {
  require(span.begin <= span.end && span.end <= a.source.size(), what,
          std::to_string(span.begin) + ".." + std::to_string(span.end));
}

void check_person(const ddl::Analysis& compiler, std::string_view bytes,
                  const CountedLines& lines) {
  const ddl::Analysis p = ddl::analyze(bytes, ddl::Audience::person);
  require(!p.out_of_memory, "the analysis for a person ran out of memory on a small input");
  const bool compiler_fails = compiler.error_count > 0 || compiler.stops();
  require((p.error_count > 0 || p.stops()) == compiler_fails,
          "the analysis for a person and SCHEMAC disagree on whether the source fails",
          std::to_string(p.error_count) + " against " + std::to_string(compiler.error_count));
  if (compiler.diagnostics.empty())
    for (const ddl::Diagnostic& d : p.diagnostics)
      require(d.severity == ddl::Severity::warning,
              "the analysis for a person has an error where SCHEMAC has no diagnostic", d.text);
  for (const ddl::Diagnostic& d : p.diagnostics) {
    require_inside(p, d.span, "a person's diagnostic lies outside the source");
    require(d.begin == lines.at(d.span.begin),
            "a person's diagnostic's position is not the counted one", d.text);
    for (const ddl::Note& n : d.notes)
      require_inside(p, n.span, "a note lies outside the source");
    for (const ddl::Fix& f : d.fixes)
      require_inside(p, f.span, "a fix lies outside the source");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ddl::Analysis a = ddl::analyze(bytes);
  require(!a.out_of_memory, "analyze ran out of memory on a small input");
  require(a.source == bytes.substr(0, bytes.find(ddl::END_MARKER)),
          "the analysis's source is not the bytes before the end marker");
  CountedLines lines(a.source);
  check_tokens(a);
  check_positions(a, lines);
  check_model(a);
  check_schemac(a, bytes);
  check_person(a, bytes, lines);
  return 0;
}
