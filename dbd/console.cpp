/*
 * Collects printf-style output in buffer_ and hands it to sink_ in batches: vprint appends the
 * formatted text, and flush writes and empties the buffer once it reaches kFlushAt, or whenever
 * called. With no sink the text stays buffered.
 */
#include "dbd/console.h"

#include <cstdarg>

namespace io {

void Console::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

void Console::vprint(const char* format, va_list args) {
  char small[512];
  va_list again;
  // The first vsnprintf uses up args, so this copy is kept for the second pass when the text is
  // 512 bytes or longer.
  va_copy(again, args);
  int length = std::vsnprintf(small, sizeof small, format, args);
  if (length < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(length) < sizeof small) {
    buffer_.append(small, static_cast<std::size_t>(length));
  } else {
    std::size_t at = buffer_.size();
    // One more byte for the NUL that vsnprintf writes; pop_back drops it again.
    buffer_.resize(at + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer_.data() + at, static_cast<std::size_t>(length) + 1, format, again);
    buffer_.pop_back();
  }
  va_end(again);
  if (sink_ && buffer_.size() >= kFlushAt) flush();
}

void Console::flush() {
  if (!sink_ || buffer_.empty()) return;
  std::fwrite(buffer_.data(), 1, buffer_.size(), sink_);
  std::fflush(sink_);
  buffer_.clear();
}

}  // namespace io
