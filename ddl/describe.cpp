// Descriptions: the comments a declaration carries. A comment after a declaration on the line
// where it ends (a field's ';', a record's '{') belongs to it; otherwise the comments directly
// above a declaration, starting on a line of their own with no blank line between them and
// it, describe it. Descriptions are found when asked for: a compile asks for none.
#include <string>

#include "ddl/analysis.h"

namespace ddl {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f';
}

// The text of a comment without its delimiters, each line trimmed and stripped of the stars
// that begin it, blank lines at either end dropped.
std::string comment_text(const Analysis& a, const Lexeme& comment) {
  std::string_view body = a.text(comment).substr(2);
  if (!comment.unterminated()) body.remove_suffix(2);
  std::string out;
  std::size_t pending_breaks = 0;
  while (!body.empty()) {
    std::size_t eol = body.find('\n');
    std::string_view line = body.substr(0, eol);
    body = eol == std::string_view::npos ? std::string_view() : body.substr(eol + 1);
    while (!line.empty() && is_blank(line.front()))
      line.remove_prefix(1);
    while (!line.empty() && line.front() == '*')
      line.remove_prefix(1);
    while (!line.empty() && (is_blank(line.front())))
      line.remove_prefix(1);
    while (!line.empty() && (is_blank(line.back()) || line.back() == '*'))
      line.remove_suffix(1);
    if (line.empty()) {
      if (!out.empty()) ++pending_breaks;
      continue;
    }
    if (!out.empty()) out.append(pending_breaks + 1, '\n');
    pending_breaks = 0;
    out += line;
  }
  return out;
}

void append(std::string& description, std::string text) {
  if (text.empty()) return;
  if (!description.empty()) description += '\n';
  description += text;
}

// The description of the declaration whose first token is `first` and whose first line ends
// with token `end`. The comments after an earlier declaration on its own line start on the line
// of a token before them, so the rule that the comments above must start a line leaves them to
// that declaration.
// The first of the comments directly above token `first` (on lines of their own, no blank line
// between them and it), or `first` when there are none.
std::uint32_t comments_above(const Analysis& a, std::uint32_t first) {
  auto line_of = [&a](std::uint32_t offset) { return a.lines.line(offset); };
  const TokenList& tokens = a.tokens;
  if (first == 0 || first >= tokens.size() || tokens[first - 1].kind != TK_COMMENT) return first;
  int below = line_of(tokens[first].offset);
  std::uint32_t t = first;
  while (t > 0 && tokens[t - 1].kind == TK_COMMENT) {
    const Lexeme& comment = tokens[t - 1];
    if (below - line_of(comment.end() - 1) > 1) break;  // a blank line between
    below = line_of(comment.offset);
    --t;
  }
  // The run must start a line: a comment after another token on its line is not above.
  while (t < first && t > 0 && line_of(tokens[t - 1].offset) == line_of(tokens[t].offset))
    ++t;
  return t;
}

std::string describe(const Analysis& a, std::uint32_t first, std::uint32_t end) {
  auto line_of = [&a](std::uint32_t offset) { return a.lines.line(offset); };
  const TokenList& tokens = a.tokens;
  std::string description;
  // Before it: the comments directly above, without a blank line between.
  for (std::uint32_t c = comments_above(a, first); c < first; ++c)
    append(description, comment_text(a, tokens[c]));
  // After it, on the line where its first line ends (a declaration with no comment after it,
  // the most, looks up no line).
  if (end + 1 >= tokens.size() || tokens[end + 1].kind != TK_COMMENT) return description;
  int end_line = line_of(tokens[end].offset);
  for (std::uint32_t t = end + 1;
       t < tokens.size() && tokens[t].kind == TK_COMMENT && line_of(tokens[t].offset) == end_line;
       ++t)
    append(description, comment_text(a, tokens[t]));
  return description;
}

}  // namespace

std::string Analysis::description(const Record& record) const {
  return describe(*this, record.first_token, record.end_token);
}

std::string Analysis::description(const Field& field) const {
  return describe(*this, field.first_token, field.end_token);
}

std::string Analysis::opening_description() const {
  std::uint32_t first = 0;
  while (first < tokens.size() && tokens[first].kind == TK_COMMENT)
    ++first;
  // The comments above a first record are its own.
  std::uint32_t end = first;
  if (!records.empty() && records.front().first_token == first) end = comments_above(*this, first);
  std::string description;
  for (std::uint32_t c = 0; c < end; ++c)
    append(description, comment_text(*this, tokens[c]));
  return description;
}

}  // namespace ddl
