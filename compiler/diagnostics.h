// The compiler's numbered errors and warnings: the two message catalogues, the two line
// forms, the error count with its limit, and the current source line. Every diagnostic the
// compiler prints goes through here. Also the fatal stop that unwinds a run to its driver.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "io/console.h"
#include "io/fatal_stop.h"

namespace schemac {

using io::FatalStop;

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

// The fatal stops, each a whole line printed with its arguments in the order of its
// conversions; each ends the compilation with status 1.
enum class Fatal {
  opening_source,    // error number, source path
  source_memory,     // 12
  reading_source,    // error number, source path
  source_too_large,  // source path, the limit
  too_many_errors,   //
  too_many_entries,  // the limit, "records", "fields" or "connections"
  output_is_source,  // output path
  outputs_alias,     // .dbd path, .h path
  opening_dbd,       // error number, .dbd path
  writing_dbd,       // error number, .dbd path
  opening_header,    // error number
  writing_header,    // error number
  out_of_memory,     //
};

struct FatalEntry {
  Fatal which;
  const char* format;
};

inline constexpr FatalEntry FATAL_CATALOGUE[] = {
    {Fatal::opening_source, "Fatal Error (%d) opening [%s]\n"},
    {Fatal::source_memory, "Fatal Error (%d) Insufficient memory\n"},
    {Fatal::reading_source, "Fatal Error (%d) reading [%s]\n"},
    {Fatal::source_too_large, "Fatal Error : [%s] is larger than %zu bytes\n"},
    {Fatal::too_many_errors, "Fatal Error : maximum number of errors exceeded, stop compilation\n"},
    {Fatal::too_many_entries, "Fatal Error : more than %zu %s\n"},
    {Fatal::output_is_source, "Fatal Error : output [%s] is the source file\n"},
    {Fatal::outputs_alias, "Fatal Error : outputs [%s] and [%s] are the same file\n"},
    {Fatal::opening_dbd, "Fatal Error (%d) : opening [%s]\n"},
    {Fatal::writing_dbd, "Fatal Error (%d) : writing [%s]\n"},
    {Fatal::opening_header, "Fatal error (%d) : opening header output file\n"},
    {Fatal::writing_header, "Fatal error (%d) : writing header output file\n"},
    {Fatal::out_of_memory, "Fatal Error : insufficient memory\n"},
};

// The catalogue holds every fatal stop once, in the order of the enum, so a stop finds its
// text by index.
constexpr bool fatal_catalogue_in_order() {
  for (std::size_t i = 0; i < std::size(FATAL_CATALOGUE); ++i)
    if (static_cast<std::size_t>(FATAL_CATALOGUE[i].which) != i) return false;
  return true;
}
static_assert(fatal_catalogue_in_order() &&
              std::size(FATAL_CATALOGUE) == static_cast<std::size_t>(Fatal::out_of_memory) + 1);

inline const char* fatal_text(Fatal which) {
  return FATAL_CATALOGUE[static_cast<std::size_t>(which)].format;
}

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
  // Prints the fatal message of the catalogue with its arguments and stops the compilation.
  [[noreturn]] void fatal(Fatal which, ...);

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
