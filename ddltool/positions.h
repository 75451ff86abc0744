// Positions as the editor counts them: a line and a character within it, the character in
// UTF-8 bytes or UTF-16 code units as the client and server agreed. Lines end at "\n",
// "\r\n" or a lone "\r", as editors break them. Also the offsets of the line starts of a text,
// which turn byte offsets into positions and back, kept in step with edits to the text. The
// index holds bytes only: a character's UTF-16 count is worked out on its line when a position
// is asked for, so only the lines a reply touches are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ddltool::lsp {

enum class Encoding { utf8, utf16 };

struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;
  bool operator==(const Position&) const = default;
};

class LineIndex {
 public:
  explicit LineIndex(std::string_view text);

  // After `text` (the indexed text, as edited) had the bytes [start, old_end) of the text
  // before replaced by `inserted` bytes: only the lines around the edit are read again, and
  // the starts after it move by the difference in size.
  void edit(std::string_view text, std::size_t start, std::size_t old_end, std::size_t inserted);

  // The position of a byte offset (clamped to the text's end).
  Position position(std::size_t offset, Encoding encoding) const;
  // The byte offset of a position. A line past the last gives the end of the text; a
  // character past the line's end gives the end of the line; a character inside a code
  // point gives the code point's end, so an edit never splits one.
  std::size_t offset(Position position, Encoding encoding) const;
  std::size_t line_count() const { return starts_.size(); }

  // Positions of offsets asked mostly in rising order (a reply over a source, front to back):
  // each is found from the last one's line and column rather than searched for, so a reply
  // that names every declaration of a large source reads each line about once. An offset
  // before the last is searched for as `position` does.
  class Walker {
   public:
    Walker(const LineIndex& lines, Encoding encoding) : lines_(lines), encoding_(encoding) {}
    Position position(std::size_t offset);

   private:
    const LineIndex& lines_;
    Encoding encoding_;
    std::size_t line_ = 0;
    std::size_t counted_to_ = 0;  // the offset on line_ up to which units_ counts
    std::uint32_t units_ = 0;     // UTF-16 code units from the line's start to counted_to_
  };

 private:
  std::string_view text_;
  std::vector<std::uint32_t> starts_;  // the offset where each line begins
  // The offset where the line's text ends (before its line break).
  std::size_t line_end(std::size_t line) const;
};

}  // namespace ddltool::lsp
