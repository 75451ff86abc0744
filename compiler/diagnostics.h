// The compiler's numbered errors and warnings: the two message catalogues, the two line
// forms, the error count with its limit, and the current source line. Every diagnostic the
// compiler prints goes through here. Also the fatal stop that unwinds a run to its driver.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "dbd/console.h"

namespace schemac {

// Ends a compilation at once. Whoever throws it has already printed its message; the driver
// catches it and ends the program with `status`.
struct FatalStop {
  int status = 1;
};

struct CatalogueEntry {
  int code;
  std::string_view text;
};

inline constexpr int MAX_ERRORS = 50;

inline constexpr CatalogueEntry ERROR_CATALOGUE[] = {
    {100, "unexpected end of file"},
    {101, "unexpected token"},
    {102, "expecting semicolon"},
    {103, "expecting \"struct\" key word"},
    {104, "expecting identifier"},
    {105, "expecting '{'"},
    {106, "constant too big"},
    {107, "structure already defined"},
    {108, "invalid constant"},
    {109, "maximum size of a constant is 65535"},
    {110, "maximum size of a field is 65535"},
    {111, "maximum size of a record is 65535"},
    {112, "connection already made to"},
    {113, "record does not exist"},
    {114, "cannot connect structure to itself"},
    {115, "connect key field not found"},
};

inline constexpr CatalogueEntry WARNING_CATALOGUE[] = {
    {100, "\"prefix\" not defined, assuming \"test\""},
    {101, "prefix too long, truncating to"},
    {102, "identifier too long"},
};

// Both catalogues run from code 100 without a gap, so a code finds its entry by subtraction.
template <std::size_t N>
constexpr bool dense_from_100(const CatalogueEntry (&table)[N]) {
  for (std::size_t i = 0; i < N; ++i)
    if (table[i].code != 100 + static_cast<int>(i)) return false;
  return true;
}
static_assert(std::size(ERROR_CATALOGUE) == 16 && dense_from_100(ERROR_CATALOGUE));
static_assert(std::size(WARNING_CATALOGUE) == 3 && dense_from_100(WARNING_CATALOGUE));

// Error codes by name, for the code that reports them.
enum ErrorCode : int {
  ERR_END_OF_FILE = 100,
  ERR_UNEXPECTED_TOKEN = 101,
  ERR_EXPECTING_SEMICOLON = 102,
  ERR_EXPECTING_STRUCT = 103,
  ERR_EXPECTING_IDENTIFIER = 104,
  ERR_EXPECTING_LBRACE = 105,
  ERR_CONSTANT_TOO_BIG = 106,
  ERR_STRUCTURE_DEFINED = 107,
  ERR_INVALID_CONSTANT = 108,
  ERR_CONSTANT_SIZE = 109,
  ERR_FIELD_SIZE = 110,
  ERR_RECORD_SIZE = 111,
  ERR_CONNECTION_MADE = 112,
  ERR_NO_SUCH_RECORD = 113,
  ERR_SELF_CONNECTION = 114,
  ERR_KEY_FIELD_NOT_FOUND = 115,
};
enum WarningCode : int {
  WARN_NO_PREFIX = 100,
  WARN_PREFIX_TOO_LONG = 101,
  WARN_IDENTIFIER_TOO_LONG = 102,
};

class Diagnostics {
 public:
  explicit Diagnostics(io::Console& console) : console_(console) {}

  // Prints "Line (n) Error (code) : text", with the quoted extra text when one is given,
  // counts it, and stops the compilation after the 51st error.
  void report_error(int code, std::optional<std::string_view> extra = std::nullopt);
  // The same, then stops the compilation: for the errors after which nothing can go on.
  [[noreturn]] void fatal_error(int code, std::optional<std::string_view> extra = std::nullopt);
  // The same two for a statement read earlier, reported at its own `line` (resolution's
  // errors, after the whole source was read). The current line stays as it is.
  void report_error_at(int line, int code, std::optional<std::string_view> extra = std::nullopt);
  [[noreturn]] void fatal_error_at(int line, int code,
                                   std::optional<std::string_view> extra = std::nullopt);
  // Prints "Line (n) Warning (code) : text" likewise; warnings are not counted.
  void report_warning(int code, std::optional<std::string_view> extra = std::nullopt);
  // Prints a fatal message, printf-style (a whole line, newline included), and stops the
  // compilation.
  [[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 2, 3)));

  int error_count() const { return error_count_; }
  int line() const { return line_; }
  void set_line(int line) { line_ = line; }
  void next_line() { ++line_; }

 private:
  void print_line(int line, std::string_view kind, int code, std::string_view text,
                  std::optional<std::string_view> extra);

  io::Console& console_;
  int error_count_ = 0;
  int line_ = 1;
};

}  // namespace schemac
