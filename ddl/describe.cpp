// Descriptions: the comments a declaration carries. A comment after a declaration on the line
// where it ends (a field's ';', a record's '{') belongs to it; otherwise the comments directly
// above a declaration, starting on a line of their own with no blank line between them and
// it, describe it.
#include <string>

#include "ddl/phases.h"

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

class Describer {
 public:
  explicit Describer(Analysis& a) : a_(a) {}

  void describe(const DeclarationMark& mark) {
    std::string& description =
        mark.record ? a_.records[mark.index].description : a_.fields[mark.index].description;
    leading(mark, description);
    trailing(mark, description);
  }

 private:
  int line_of(std::uint32_t offset) const { return a_.lines.line(offset); }

  void leading(const DeclarationMark& mark, std::string& description) {
    std::uint32_t first = mark.first_token;
    // Most declarations have no comment right before them: they need no line number, which
    // the line map finds by a binary search.
    if (first <= claimed_ || a_.tokens[first - 1].kind != TK_COMMENT) return;
    int below = line_of(a_.tokens[first].offset);
    std::uint32_t t = first;
    while (t > claimed_ && a_.tokens[t - 1].kind == TK_COMMENT) {
      const Lexeme& comment = a_.tokens[t - 1];
      if (below - line_of(comment.end() - 1) > 1) break;  // a blank line between
      below = line_of(comment.offset);
      --t;
    }
    // The run must start a line: a comment after another token on its line is not above.
    while (t < first && t > 0 && line_of(a_.tokens[t - 1].offset) == line_of(a_.tokens[t].offset))
      ++t;
    for (std::uint32_t c = t; c < first; ++c)
      append(description, comment_text(a_, a_.tokens[c]));
  }

  void trailing(const DeclarationMark& mark, std::string& description) {
    const Lexeme& end = a_.tokens[mark.end_token];
    std::uint32_t t = mark.end_token + 1;
    while (t < a_.tokens.size() && a_.tokens[t].kind == TK_COMMENT &&
           line_of(a_.tokens[t].offset) == line_of(end.offset)) {
      append(description, comment_text(a_, a_.tokens[t]));
      claimed_ = ++t;
    }
    if (claimed_ < mark.end_token + 1) claimed_ = mark.end_token + 1;
  }

  Analysis& a_;
  std::uint32_t claimed_ = 0;  // tokens before this one are taken
};

}  // namespace

void describe(Analysis& analysis, const std::vector<DeclarationMark>& marks) {
  Describer describer(analysis);
  for (const DeclarationMark& mark : marks)
    describer.describe(mark);
}

}  // namespace ddl
