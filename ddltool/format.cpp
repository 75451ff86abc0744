// The layout: one walk over the tokens, deciding for each whether it continues the line or
// starts a new one, and how far it is indented. Comments keep their own text and their
// place: one that began on the line of the token before it stays on that line, and the lines
// of a comment that spans several move with its first line. A second pass lines up the
// trailing comments of consecutive lines; the last step writes the file's own line ends.
#include "ddltool/format.h"

#include <algorithm>
#include <vector>

namespace ddltool {

namespace {

constexpr std::string_view kIndent = "    ";
constexpr std::size_t kNone = std::string::npos;

// Columns as a monospace window shows them: a tab to the next multiple of 8, a UTF-8
// character as one.
int columns(std::string_view text) {
  int column = 0;
  for (char c : text) {
    if (c == '\t')
      column = (column / 8 + 1) * 8;
    else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++column;
  }
  return column;
}

// `line` (a comment's line after its first) moved `by` columns: its leading blanks become
// spaces. A line of blanks only is left as it is.
std::string moved(std::string_view line, int by) {
  std::size_t text = line.find_first_not_of(" \t");
  if (by == 0 || text == std::string_view::npos) return std::string(line);
  int column = std::max(0, columns(line.substr(0, text)) + by);
  return std::string(static_cast<std::size_t>(column), ' ') + std::string(line.substr(text));
}

// Whether the source's first line ends in "\r\n"; a source of one line counts as LF.
bool crlf_source(std::string_view source) {
  std::size_t end = source.find('\n');
  return end != std::string_view::npos && end > 0 && source[end - 1] == '\r';
}

// One line of the output as the walk wrote it: where it starts and ends in the text, and
// where its trailing comments start (the space before them), if it has any.
struct OutLine {
  std::size_t begin = 0, end = 0, trailing = kNone;
};

class Layout {
 public:
  explicit Layout(const ddl::Analysis& a) : a_(a) {}

  std::string run(std::string_view whole) {
    for (std::size_t t = 0; t < a_.tokens.size(); ++t) {
      const ddl::Lexeme& token = a_.tokens[t];
      if (token.kind == ddl::TK_EOF) break;
      place(t);
      if (token.kind == ddl::TK_COMMENT)
        write_comment(token);
      else
        out_ += a_.text(token);
      after(token);
    }
    close_line();
    if (!out_.empty() && out_.back() != '\n') out_ += '\n';
    std::string laid = with_line_ends(aligned(), crlf_source(whole));
    // Whatever follows an end marker is no part of the source; it is kept as it was.
    if (a_.source.size() < whole.size()) laid += whole.substr(a_.source.size());
    return laid;
  }

 private:
  const ddl::Analysis& a_;
  std::string out_;  // the layout with LF line ends, trailing comments not yet lined up
  std::vector<OutLine> lines_;
  OutLine line_;
  bool line_has_code_ = false;
  int depth_ = 0;              // 1 inside a struct body
  bool line_ends_ = false;     // the last token ended its line (a ';', '{' or header)
  bool item_ended_ = false;    // a top-level statement ended: the next line starts a new item
  bool after_header_ = false;  // "struct NAME" was written: the brace goes on the next line
  const ddl::Lexeme* last_ = nullptr;
  ddl::Token last_code_ = ddl::TK_NONE;  // the last token that is no comment

  int line_of(std::uint32_t offset) const { return a_.lines.line(offset); }

  bool blank_line_before(const ddl::Lexeme& token) const {
    return last_ && line_of(token.offset) - line_of(last_->end() - 1) > 1;
  }

  bool same_source_line(const ddl::Lexeme& token) const {
    return last_ && line_of(token.offset) == line_of(last_->end() - 1);
  }

  void close_line() {
    line_.end = out_.size();
    lines_.push_back(line_);
  }

  void new_line(const ddl::Lexeme& token, bool indented) {
    if (!out_.empty()) {
      close_line();
      out_ += '\n';
      // A blank line before a closing brace ends nothing: it goes.
      if ((blank_line_before(token) && token.kind != ddl::TK_RBRACE) ||
          (item_ended_ && depth_ == 0))
        out_ += '\n';
    }
    line_ = OutLine{out_.size(), 0, kNone};
    line_has_code_ = false;
    item_ended_ = false;
    if (indented) out_ += kIndent;
  }

  // Where token t goes: on a new line, or after a space or directly after the last token.
  void place(std::size_t t) {
    const ddl::Lexeme& token = a_.tokens[t];
    if (!last_) return;
    if (token.kind == ddl::TK_COMMENT) {
      // A comment that began on the line of the token before stays there.
      if (same_source_line(token)) {
        if (line_has_code_ && line_.trailing == kNone) line_.trailing = out_.size();
        out_ += ' ';
      } else {
        new_line(token, depth_ > 0);
      }
      return;
    }
    const bool braces = token.kind == ddl::TK_RBRACE || token.kind == ddl::TK_LBRACE;
    if (token.kind == ddl::TK_RBRACE || (token.kind == ddl::TK_LBRACE && after_header_) ||
        line_ends_ || (last_->kind == ddl::TK_COMMENT && !same_source_line(token))) {
      new_line(token, depth_ > 0 || braces);
      return;
    }
    line_.trailing = kNone;  // code follows: the comments before it were not trailing
    if (token.kind == ddl::TK_SEMICOLON || token.kind == ddl::TK_LBRACKET ||
        token.kind == ddl::TK_RBRACKET || last_->kind == ddl::TK_LBRACKET)
      return;
    out_ += ' ';
  }

  // A comment's text with LF line ends, its lines after the first moved as far as its first
  // line moved from where it stood in the source.
  void write_comment(const ddl::Lexeme& token) {
    std::string_view text = a_.text(token);
    std::size_t source_line = a_.source.rfind('\n', token.offset);
    source_line = source_line == std::string_view::npos ? 0 : source_line + 1;
    std::size_t out_line = out_.rfind('\n');
    out_line = out_line == kNone ? 0 : out_line + 1;
    const int by = columns(std::string_view(out_).substr(out_line)) -
                   columns(a_.source.substr(source_line, token.offset - source_line));
    std::size_t at = 0;
    for (bool first = true;; first = false) {
      std::size_t end = text.find('\n', at);
      std::string_view piece = text.substr(at, end == std::string_view::npos ? end : end - at);
      if (end != std::string_view::npos)
        while (!piece.empty() && piece.back() == '\r')
          piece.remove_suffix(1);
      out_ += first ? std::string(piece) : moved(piece, by);
      if (end == std::string_view::npos) break;
      out_ += '\n';
      at = end + 1;
    }
  }

  // The output with the trailing comments of each run of consecutive lines starting in one
  // column, one space after the longest code among them; a comment that would end past the
  // column limit there stays one space after its own code. A blank line, a line without a
  // trailing comment or a line holding a line end (a comment over several lines) ends a run.
  std::string aligned() const {
    std::vector<std::pair<std::size_t, int>> pads;  // (offset, spaces) in increasing offsets
    std::size_t i = 0;
    while (i < lines_.size()) {
      std::size_t j = i;
      while (j < lines_.size() && in_run(lines_[j]) &&
             (j == i || (lines_[j].begin == lines_[j - 1].end + 1 && single(lines_[j - 1]))))
        ++j;
      if (j == i) {
        ++i;
        continue;
      }
      int column = 0;
      for (std::size_t k = i; k < j; ++k)
        column = std::max(column, code_columns(lines_[k]) + 1);
      for (std::size_t k = i; k < j; ++k)
        pad(lines_[k], column, pads);
      i = j;
    }
    std::string result;
    result.reserve(out_.size() + pads.size() * 8);
    std::size_t from = 0;
    for (const auto& [at, spaces] : pads) {
      result.append(out_, from, at - from);
      result.append(static_cast<std::size_t>(spaces), ' ');
      from = at;
    }
    result.append(out_, from, kNone);
    return result;
  }

  bool in_run(const OutLine& line) const {
    return line.trailing != kNone &&
           out_.find('\n', line.begin) >= line.trailing;  // its code is on one line
  }

  bool single(const OutLine& line) const { return out_.find('\n', line.begin) >= line.end; }

  int code_columns(const OutLine& line) const {
    return columns(std::string_view(out_).substr(line.begin, line.trailing - line.begin));
  }

  void pad(const OutLine& line, int column, std::vector<std::pair<std::size_t, int>>& pads) const {
    const std::size_t comment = line.trailing + 1;
    std::size_t first_end = std::min(out_.find('\n', comment), line.end);
    int spaces = column - (code_columns(line) + 1);
    if (spaces == 0 ||
        column + columns(std::string_view(out_).substr(comment, first_end - comment)) > kLineLimit)
      return;
    pads.emplace_back(comment, spaces);
    // The comment's further lines move with it.
    for (std::size_t at = first_end; at < line.end; at = out_.find('\n', at + 1)) {
      std::size_t next = std::min(out_.find('\n', at + 1), line.end);
      std::string_view rest = std::string_view(out_).substr(at + 1, next - at - 1);
      if (rest.find_first_not_of(" \t") != std::string_view::npos)
        pads.emplace_back(at + 1, spaces);
    }
  }

  static std::string with_line_ends(std::string text, bool crlf) {
    if (!crlf) return text;
    std::string result;
    result.reserve(text.size() + text.size() / 16);
    for (char c : text) {
      if (c == '\n') result += '\r';
      result += c;
    }
    return result;
  }

  void after(const ddl::Lexeme& token) {
    if (token.kind == ddl::TK_COMMENT) {
      last_ = &token;
      return;
    }
    line_has_code_ = true;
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
};

}  // namespace

std::optional<std::string> format_source(const ddl::Analysis& analysis, std::string_view whole) {
  if (analysis.error_count > 0 || analysis.stops()) return std::nullopt;
  Layout layout(analysis);
  return layout.run(whole);
}

}  // namespace ddltool
