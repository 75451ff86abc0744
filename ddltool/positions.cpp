// Line starts and the two ways of counting characters.
#include "ddltool/positions.h"

#include <algorithm>
#include <cstring>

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

// Whether a line begins at `at` (after the first byte): after a line feed, or after a
// carriage return that no line feed follows.
bool starts_line(std::string_view text, std::size_t at) {
  const char before = text[at - 1];
  return before == '\n' || (before == '\r' && (at == text.size() || text[at] != '\n'));
}

}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  if (text.empty()) return;
  // Most sources hold no carriage return; their lines are found a line feed at a time.
  if (!std::memchr(text.data(), '\r', text.size())) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    for (const char* p = begin;
         (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));)
      starts_.push_back(static_cast<std::uint32_t>(++p - begin));
    return;
  }
  for (std::size_t at = 1; at <= text.size(); ++at)
    if (starts_line(text, at)) starts_.push_back(static_cast<std::uint32_t>(at));
}

void LineIndex::edit(std::string_view text, std::size_t start, std::size_t old_end,
                     std::size_t inserted) {
  text_ = text;
  // Whether a line begins at an offset depends on the byte before it and the byte at it. The
  // offsets whose two bytes were both outside the edit keep their answer: before the edit
  // those below `start`, after it those above its end. The rest are looked at again.
  // The first line begins at 0 whatever the text.
  const std::size_t new_end = start + inserted;
  const std::size_t from = std::max<std::size_t>(start, 1);
  std::vector<std::uint32_t> found;
  for (std::size_t at = from; at <= new_end; ++at)
    if (starts_line(text, at)) found.push_back(static_cast<std::uint32_t>(at));
  auto first = std::lower_bound(starts_.begin() + 1, starts_.end(), from);
  auto last = std::upper_bound(first, starts_.end(), old_end);
  const std::ptrdiff_t removed = last - first;
  const auto kept_before = static_cast<std::size_t>(first - starts_.begin());
  if (static_cast<std::size_t>(removed) > found.size()) {
    starts_.erase(first + static_cast<std::ptrdiff_t>(found.size()), last);
  } else {
    starts_.insert(last, found.size() - static_cast<std::size_t>(removed), 0);
  }
  std::copy(found.begin(), found.end(), starts_.begin() + static_cast<std::ptrdiff_t>(kept_before));
  const std::uint32_t shift = static_cast<std::uint32_t>(new_end - old_end);  // mod 2^32
  for (auto it = starts_.begin() + static_cast<std::ptrdiff_t>(kept_before + found.size());
       it != starts_.end(); ++it)
    *it += shift;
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

Position LineIndex::Walker::position(std::size_t offset) {
  const LineIndex& l = lines_;
  offset = std::min(offset, l.text_.size());
  const std::size_t lines = l.starts_.size();
  if (offset < l.starts_[line_]) {
    line_ = static_cast<std::size_t>(std::upper_bound(l.starts_.begin(), l.starts_.end(), offset) -
                                     l.starts_.begin()) -
            1;
    counted_to_ = l.starts_[line_];
    units_ = 0;
  } else if (line_ + 1 < lines && l.starts_[line_ + 1] <= offset) {
    // A few lines on are stepped over; farther ones are searched for among those that follow.
    std::size_t next = line_ + 1;
    for (int step = 0; step < 8 && next + 1 < lines && l.starts_[next + 1] <= offset; ++step)
      ++next;
    if (next + 1 < lines && l.starts_[next + 1] <= offset)
      next = static_cast<std::size_t>(
                 std::upper_bound(l.starts_.begin() + static_cast<std::ptrdiff_t>(next),
                                  l.starts_.end(), offset) -
                 l.starts_.begin()) -
             1;
    line_ = next;
    counted_to_ = l.starts_[line_];
    units_ = 0;
  }
  const std::size_t start = l.starts_[line_];
  // An offset between "\r" and "\n" stands at the end of its line.
  offset = std::min(offset, l.line_end(line_));
  if (encoding_ == Encoding::utf8)
    return {static_cast<std::uint32_t>(line_), static_cast<std::uint32_t>(offset - start)};
  if (offset < counted_to_) {
    counted_to_ = start;
    units_ = 0;
  }
  for (; counted_to_ < offset; ++counted_to_)
    units_ += utf16_units(static_cast<unsigned char>(l.text_[counted_to_]));
  return {static_cast<std::uint32_t>(line_), units_};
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
