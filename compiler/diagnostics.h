// What the compiler prints when something goes wrong: the source's diagnostics as the
// analysis found them, and the compiler's own fatal stops (files, memory), each of which
// unwinds the run to its driver.
#pragma once

#include <cstdint>
#include <string_view>

#include "ddl/analysis.h"
#include "io/console.h"
#include "io/fatal_stop.h"

namespace schemac {

using io::FatalStop;

// The fatal stops, each a whole line printed with its arguments in the order of its
// conversions; each ends the compilation with status 1.
enum class Fatal {
  opening_source,    // error number, source path
  source_memory,     // 12
  reading_source,    // error number, source path
  source_too_large,  // source path, the limit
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

class Diagnostics {
 public:
  explicit Diagnostics(io::Console& console) : console_(console) {}

  // Prints the analysis's diagnostics in order, up to the first one the compilation stops
  // on. Returns whether it stops.
  [[nodiscard]] bool print(const ddl::Analysis& analysis);
  // Prints the fatal message of the catalogue with its arguments and stops the compilation.
  [[noreturn]] void fatal(Fatal which, ...);

 private:
  io::Console& console_;
};

}  // namespace schemac
