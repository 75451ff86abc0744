// Where the programs print: text is formatted into a buffer that is passed on to a sink
// (standard output in the programs) whenever it grows large, and at the end. Tests use it
// without a sink and read everything that was printed. A sink that fails (a full disk, a
// closed descriptor) is remembered, so the program can end with the failure instead of a
// success.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace io {

class Console {
 public:
  // With a sink, the buffer is written there in large pieces; without one it keeps all.
  explicit Console(std::FILE* sink = nullptr) : sink_(sink) {}
  ~Console() { flush(); }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // printf into the buffer.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vprint(const char* format, std::va_list args) __attribute__((format(printf, 2, 0)));
  void write(std::string_view text) {
    // A large text goes to the sink as it is, after what is buffered, rather than through a
    // buffer that would copy it and then keep its size.
    if (sink_ && text.size() >= kFlushAt) {
      flush();
      write_to_sink(text);
      return;
    }
    buffer_ += text;
    if (sink_ && buffer_.size() >= kFlushAt) flush();
  }
  // Passes the buffer on to the sink (a no-op without one).
  void flush();
  // Everything printed and not yet passed on.
  const std::string& text() const { return buffer_; }
  // The C library's error number of the first failed pass to the sink, or 0.
  int error() const { return error_; }

 private:
  void write_to_sink(std::string_view text);
  static constexpr std::size_t kFlushAt = 1 << 16;
  std::FILE* sink_;
  std::string buffer_;
  int error_ = 0;
};

// A byte that a terminal takes as a command rather than a character: C0 controls, DEL and
// the C1 controls, which terminals in 8-bit mode obey too.
constexpr bool is_terminal_control(unsigned char c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

// Text from a file (a name, a file name) as a terminal is shown it: each control byte as '?',
// so that crafted bytes cannot move the cursor, clear the screen or retitle the window.
std::string terminal_safe(std::string_view text);

// A line of UTF-8 text (a source line) as a terminal is shown it: whole characters and tabs
// kept, each control character as '?': C0 and DEL, and C1 whether encoded (C2 80 to C2 9F)
// or a stray byte. Unlike terminal_safe, a character of several bytes stays whole.
std::string terminal_safe_text(std::string_view text);

// What a reader that went away (a closed pipe, with SIGPIPE ignored) means for the end of a
// program: a program that only reports has failed at its job; one whose job is its files
// has not.
enum class ReaderGone { fails, does_not_matter };

// The end of a program: passes the rest of the output on and returns `status`, or, when any
// of it did not arrive, prints "PROGRAM: writing standard output: REASON" on standard error
// and returns `failure_status`. A reader that went away ends it quietly, with
// `failure_status` or `status` as `reader_gone` says.
[[nodiscard]] int end_program(Console& console, const char* program, int status, int failure_status,
                              ReaderGone reader_gone = ReaderGone::fails);

// Passes everything printed so far on. False when some of it could not be written, unless
// only because its reader went away: a program checks this before it commits its files, so
// that a failure status keeps meaning that nothing was written.
[[nodiscard]] bool report_delivered(Console& console);

// Makes a write to a pipe whose reader went away fail with EPIPE instead of ending the
// process, for a program whose files matter more than its report.
void outlive_the_reader();

}  // namespace io
