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

Diagnostic Reporter::placed(Severity severity, int code, Span span) const {
  Diagnostic d;
  d.severity = severity;
  d.number = code;
  d.span = span;
  d.begin = a_.lines.position(span.begin);
  d.end = a_.lines.position(span.end);
  d.line = d.begin.line;
  return d;
}

bool Reporter::keeps_more() const {
  return a_.diagnostics.size() < a_.limit.most && (a_.limit.after_stop || !a_.stopped);
}

Diagnostic* Reporter::add(Severity severity, int code, std::string_view text, Span span,
                          std::uint32_t line_at, std::optional<std::string_view> quoted) {
  if (!keeps_more()) {
    ++a_.left_out;
    return nullptr;
  }
  // Made whole before it joins the list: memory that runs out while its text is built leaves
  // no diagnostic without a text behind.
  Diagnostic d = placed(severity, code, span);
  d.text.reserve(text.size() + (quoted ? quoted->size() + 3 : 0));
  d.text = text;
  if (quoted) {
    d.text += " \"";
    d.text += *quoted;
    d.text += '"';
  }
  d.line = a_.lines.line(line_at);
  return &a_.diagnostics.emplace_back(std::move(d));
}

void Reporter::error(int code, Span span, std::uint32_t line_at,
                     std::optional<std::string_view> quoted, bool stops) {
  Diagnostic* d =
      add(Severity::error, code, catalogue_text(ERROR_CATALOGUE, code), span, line_at, quoted);
  if (++a_.error_count == MAX_ERRORS + 1) {
    // The compiler stops on the fatal line that follows, whatever this error is.
    if (d) d->stops = false;
    fatal(TOO_MANY_ERRORS, span);
  } else {
    if (d) d->stops = stops;
    a_.stopped |= stops;
  }
}

void Reporter::warning(int code, Span span, std::uint32_t line_at,
                       std::optional<std::string_view> quoted) {
  (void)add(Severity::warning, code, catalogue_text(WARNING_CATALOGUE, code), span, line_at,
            quoted);
}

void Reporter::fatal(std::string_view text, Span span) {
  Diagnostic* d = add(Severity::fatal, 0, text, span, span.begin, std::nullopt);
  if (d) d->stops = true;
  a_.stopped = true;
}

void Reporter::explained(int code, std::string text, Span span, std::vector<Note> notes,
                         std::vector<Fix> fixes) {
  Diagnostic d = placed(Severity::error, code, span);
  d.text = std::move(text);
  d.notes = std::move(notes);
  d.fixes = std::move(fixes);
  a_.diagnostics.push_back(std::move(d));
  if (++a_.error_count == MAX_ERRORS + 1) fatal(TOO_MANY_ERRORS, span);
}

void Reporter::suspicion(std::string text, Span span, std::vector<Fix> fixes) {
  Diagnostic d = placed(Severity::warning, 0, span);
  d.text = std::move(text);
  d.fixes = std::move(fixes);
  a_.diagnostics.push_back(std::move(d));
}

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The number of one-letter edits (a letter left out, added, changed, or two neighbours
// swapped) from a to b, case aside, or `limit` + 1 when it is more than `limit`.
int edit_distance(std::string_view a, std::string_view b, int limit) {
  const auto n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
  if (n - m > limit || m - n > limit) return limit + 1;
  // Three rows of the table: two back for a swap, one back, and this one.
  std::vector<int> before(m + 1), previous(m + 1), row(m + 1);
  for (int j = 0; j <= m; ++j)
    previous[j] = j;
  for (int i = 1; i <= n; ++i) {
    row[0] = i;
    int smallest = row[0];
    for (int j = 1; j <= m; ++j) {
      int cost = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
          lower(a[i - 2]) == lower(b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + 1);
      smallest = std::min(smallest, row[j]);
    }
    if (smallest > limit) return limit + 1;
    std::swap(before, previous);
    std::swap(previous, row);
  }
  return std::min(previous[m], limit + 1);
}

}  // namespace

void Suggestion::consider(std::string_view candidate) {
  if (candidate == word_ || candidate.empty()) return;
  // A word of one or two letters is close only to itself in another case.
  const int limit = word_.size() <= 2 ? 0 : word_.size() <= 4 ? 1 : 2;
  int distance = edit_distance(word_, candidate, limit);
  if (distance > limit || distance > distance_) return;
  if (distance == distance_) {
    tied_ = tied_ || candidate != best_;
    return;
  }
  best_ = candidate;
  distance_ = distance;
  tied_ = false;
}

std::string did_you_mean(std::string_view suggestion) {
  if (suggestion.empty()) return {};
  return " (did you mean \"" + std::string(suggestion) + "\"?)";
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
