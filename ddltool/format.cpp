// The layout: one walk over the tokens, deciding for each whether it continues the line or
// starts a new one, and how far it is indented. Comments keep their own text and their
// place: one that began on the line of the token before it stays on that line.
#include "ddltool/format.h"

namespace ddltool {

namespace {

constexpr std::string_view kIndent = "    ";

class Layout {
 public:
  explicit Layout(const ddl::Analysis& a) : a_(a) {}

  std::string run(std::string_view whole) {
    for (std::size_t t = 0; t < a_.tokens.size(); ++t) {
      const ddl::Lexeme& token = a_.tokens[t];
      if (token.kind == ddl::TK_EOF) break;
      place(t);
      out_ += a_.text(token);
      after(token);
    }
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
    // Whatever follows an end marker is no part of the source; it is kept as it was.
    if (a_.source.size() < whole.size()) out_ += whole.substr(a_.source.size());
    return out_;
  }

 private:
  const ddl::Analysis& a_;
  std::string out_;
  int depth_ = 0;              // 1 inside a struct body
  bool line_ends_ = false;     // the last token ended its line (a ';', '{' or header)
  bool item_ended_ = false;    // a top-level statement ended: the next line starts a new item
  bool after_header_ = false;  // "struct NAME" was written: the brace goes on the next line
  const ddl::Lexeme* last_ = nullptr;

  int line_of(std::uint32_t offset) const { return a_.lines.line(offset); }

  bool blank_line_before(const ddl::Lexeme& token) const {
    return last_ && line_of(token.offset) - line_of(last_->end() - 1) > 1;
  }

  bool same_source_line(const ddl::Lexeme& token) const {
    return last_ && line_of(token.offset) == line_of(last_->end() - 1);
  }

  void new_line(const ddl::Lexeme& token, bool indented) {
    if (!out_.empty()) {
      out_ += '\n';
      if (blank_line_before(token) || (item_ended_ && depth_ == 0)) out_ += '\n';
    }
    item_ended_ = false;
    if (indented) out_ += kIndent;
  }

  // Where token t goes: on a new line, or after a space or directly after the last token.
  void place(std::size_t t) {
    const ddl::Lexeme& token = a_.tokens[t];
    if (!last_) return;
    if (token.kind == ddl::TK_COMMENT) {
      // A comment that began on the line of the token before stays there.
      if (same_source_line(token))
        out_ += ' ';
      else
        new_line(token, depth_ > 0);
      return;
    }
    const bool braces = token.kind == ddl::TK_RBRACE || token.kind == ddl::TK_LBRACE;
    if (token.kind == ddl::TK_RBRACE || (token.kind == ddl::TK_LBRACE && after_header_) ||
        line_ends_ || (last_->kind == ddl::TK_COMMENT && !same_source_line(token))) {
      new_line(token, depth_ > 0 || braces);
      return;
    }
    if (token.kind == ddl::TK_SEMICOLON || token.kind == ddl::TK_LBRACKET ||
        token.kind == ddl::TK_RBRACKET || last_->kind == ddl::TK_LBRACKET)
      return;
    out_ += ' ';
  }

  void after(const ddl::Lexeme& token) {
    if (token.kind == ddl::TK_COMMENT) {
      last_ = &token;
      return;
    }
    after_header_ = false;
    switch (token.kind) {
      case ddl::TK_LBRACE:
        depth_ = 1;
        line_ends_ = true;
        break;
      case ddl::TK_RBRACE:
        depth_ = 0;
        line_ends_ = false;
        break;
      case ddl::TK_SEMICOLON:
        line_ends_ = true;
        item_ended_ = depth_ == 0;
        break;
      case ddl::TK_IDENT:
        line_ends_ = false;
        after_header_ = last_code_ == ddl::TK_STRUCT;
        break;
      default: line_ends_ = false;
    }
    last_code_ = token.kind;
    last_ = &token;
  }

  ddl::Token last_code_ = ddl::TK_NONE;  // the last token that is no comment
};

}  // namespace

std::optional<std::string> format_source(const ddl::Analysis& analysis, std::string_view whole) {
  if (analysis.error_count > 0 || analysis.stops()) return std::nullopt;
  Layout layout(analysis);
  return layout.run(whole);
}

}  // namespace ddltool
