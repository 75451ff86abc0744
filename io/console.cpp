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
