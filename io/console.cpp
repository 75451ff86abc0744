// The buffered console and the check of standard output at the end of a program.
#include "io/console.h"

#include <signal.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace io {

std::string terminal_safe(std::string_view text) {
  std::string shown(text);
  for (char& c : shown)
    if (is_terminal_control(static_cast<unsigned char>(c))) c = '?';
  return shown;
}

namespace {

// The length of the UTF-8 character that starts at text[i] when it is well formed (its lead
// byte C2 to F4 and its continuation bytes there), else 0.
std::size_t utf8_length_at(std::string_view text, std::size_t i) {
  auto lead = static_cast<unsigned char>(text[i]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string terminal_safe_text(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : utf8_length_at(text, i);
    bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length == 0) {
      // A stray byte: a terminal in 8-bit mode obeys 80 to 9F.
      shown += c < 0xA0 ? '?' : text[i];
      i += 1;
    } else if (c1 || (length == 1 && c != '\t' && is_terminal_control(c))) {
      shown += '?';
      i += length;
    } else {
      shown.append(text.substr(i, length));
      i += length;
    }
  }
  return shown;
}

void Console::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprint(format, args);
  va_end(args);
}

void Console::vprint(const char* format, va_list args) {
  char small[512];
  va_list again;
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
    buffer_.resize(at + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer_.data() + at, static_cast<std::size_t>(length) + 1, format, again);
    buffer_.pop_back();
  }
  va_end(again);
  if (sink_ && buffer_.size() >= kFlushAt) flush();
}

void Console::flush() {
  if (!sink_ || buffer_.empty()) return;
  write_to_sink(buffer_);
  buffer_.clear();
}

void Console::write_to_sink(std::string_view text) {
  // After a failure the rest is dropped: it could only fail again, or arrive with a gap.
  if (error_) return;
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), sink_) != text.size() || std::fflush(sink_) != 0)
    error_ = errno ? errno : EIO;
}

int end_program(Console& console, const char* program, int status, int failure_status,
                ReaderGone reader_gone) {
  console.flush();
  int error = console.error();
  if (error == 0) return status;
  if (error == EPIPE) return reader_gone == ReaderGone::fails ? failure_status : status;
  std::fprintf(stderr, "%s: writing standard output: %s\n", program, std::strerror(error));
  return failure_status;
}

bool report_delivered(Console& console) {
  console.flush();
  return console.error() == 0 || console.error() == EPIPE;
}

void outlive_the_reader() {
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace io
