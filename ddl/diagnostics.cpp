// Recording diagnostics, the line map they take their positions from, and the line the
// compiler prints for each.
#include "ddl/diagnostics.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace ddl {

namespace {

template <std::size_t N>
std::string_view catalogue_text(const CatalogueEntry (&table)[N], int code) {
  return table[static_cast<std::size_t>(code - 100)].text;
}

}  // namespace

const std::vector<std::uint32_t>& LineMap::starts() const {
  if (!starts_.empty()) return starts_;
  starts_.push_back(0);
  if (source_.empty()) return starts_;
  const char* start = source_.data();
  const char* end = start + source_.size();
  for (const char* p = start;
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));)
    starts_.push_back(static_cast<std::uint32_t>(++p - start));
  return starts_;
}

Position LineMap::position(std::uint32_t offset) const {
  const std::vector<std::uint32_t>& lines = starts();
  auto after = std::upper_bound(lines.begin(), lines.end(), offset);
  auto line = static_cast<std::size_t>(after - lines.begin());  // 1-based
  return {static_cast<int>(line), static_cast<int>(offset - lines[line - 1]) + 1};
}

Diagnostic& Reporter::add(Severity severity, int code, std::string_view text, Span span,
                          std::uint32_t line_at, std::optional<std::string_view> quoted) {
  // Made whole before it joins the list: memory that runs out while its text is built leaves
  // no diagnostic without a text behind.
  Diagnostic d;
  d.severity = severity;
  d.number = code;
  d.text.reserve(text.size() + (quoted ? quoted->size() + 3 : 0));
  d.text = text;
  if (quoted) {
    d.text += " \"";
    d.text += *quoted;
    d.text += '"';
  }
  d.span = span;
  d.begin = a_.lines.position(span.begin);
  d.end = a_.lines.position(span.end);
  d.line = a_.lines.line(line_at);
  return a_.diagnostics.emplace_back(std::move(d));
}

void Reporter::error(int code, Span span, std::uint32_t line_at,
                     std::optional<std::string_view> quoted, bool stops) {
  Diagnostic& d =
      add(Severity::error, code, catalogue_text(ERROR_CATALOGUE, code), span, line_at, quoted);
  if (++a_.error_count == MAX_ERRORS + 1) {
    // The compiler stops on the fatal line that follows, whatever this error is.
    d.stops = false;
    fatal(TOO_MANY_ERRORS, span);
  } else {
    d.stops = stops;
  }
}

void Reporter::warning(int code, Span span, std::uint32_t line_at,
                       std::optional<std::string_view> quoted) {
  add(Severity::warning, code, catalogue_text(WARNING_CATALOGUE, code), span, line_at, quoted);
}

void Reporter::fatal(std::string_view text, Span span) {
  Diagnostic& d = add(Severity::fatal, 0, text, span, span.begin, std::nullopt);
  d.stops = true;
}

std::string printed_line(const Diagnostic& d) {
  std::string line;
  if (d.severity == Severity::fatal) {
    line = "Fatal Error : ";
  } else {
    line = "Line (" + std::to_string(d.line) + ") ";
    line += d.severity == Severity::error ? "Error" : "Warning";
    line += " (" + std::to_string(d.number) + ") : ";
  }
  line += d.text;
  line += '\n';
  return line;
}

}  // namespace ddl
