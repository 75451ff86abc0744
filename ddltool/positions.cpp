// Line starts and the two ways of counting characters.
#include "ddltool/positions.h"

#include <algorithm>

namespace ddltool::lsp {

namespace {

// The UTF-16 code units of the code point that begins with `byte`: two for a four-byte
// sequence, none for a continuation byte, one otherwise (a stray byte counts as one).
std::uint32_t utf16_units(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xC0) return 0;
  return byte >= 0xF0 ? 2 : 1;
}

bool continues(unsigned char byte) {
  return byte >= 0x80 && byte < 0xC0;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    if (text[at] == '\n' || text[at] == '\r') starts_.push_back(at + 1);
  }
}

std::size_t LineIndex::line_end(std::size_t line) const {
  if (line + 1 >= starts_.size()) return text_.size();
  std::size_t end = starts_[line + 1] - 1;
  if (end > starts_[line] && text_[end] == '\n' && text_[end - 1] == '\r') --end;
  return end;
}

Position LineIndex::position(std::size_t offset, Encoding encoding) const {
  offset = std::min(offset, text_.size());
  auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  std::size_t line = static_cast<std::size_t>(after - starts_.begin()) - 1;
  std::size_t start = starts_[line];
  // An offset between "\r" and "\n" stands at the end of its line.
  offset = std::min(offset, line_end(line));
  if (encoding == Encoding::utf8)
    return {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(offset - start)};
  std::uint32_t units = 0;
  for (std::size_t at = start; at < offset; ++at)
    units += utf16_units(static_cast<unsigned char>(text_[at]));
  return {static_cast<std::uint32_t>(line), units};
}

std::size_t LineIndex::offset(Position position, Encoding encoding) const {
  if (position.line >= starts_.size()) return text_.size();
  std::size_t at = starts_[position.line];
  std::size_t end = line_end(position.line);
  if (encoding == Encoding::utf8) {
    at = std::min(end, at + position.character);
  } else {
    std::uint32_t units = 0;
    while (at < end && units < position.character)
      units += utf16_units(static_cast<unsigned char>(text_[at++]));
  }
  while (at < end && continues(static_cast<unsigned char>(text_[at])))
    ++at;
  return at;
}

}  // namespace ddltool::lsp
