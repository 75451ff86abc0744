// What the compiler prints when something goes wrong: the source's diagnostics as the
// analysis found them, and the compiler's own fatal stops (files, memory), each of which
// unwinds the run to its driver.
#pragma once

#include <cstddef>
#include <string>

#include "ddl/analysis.h"
#include "io/console.h"
#include "io/fatal_stop.h"

namespace schemac {

using io::FatalStop;

// The fatal stops, each a whole line with the types it is printed with; each ends the
// compilation with status 1.
namespace fatal {
using io::FatalMessage;
inline constexpr FatalMessage<int, std::string> opening_source = "Fatal Error (%d) opening [%s]\n";
inline constexpr FatalMessage<> source_memory = "Fatal Error (12) Insufficient memory\n";
inline constexpr FatalMessage<int, std::string> reading_source = "Fatal Error (%d) reading [%s]\n";
inline constexpr FatalMessage<std::string, std::size_t> source_too_large =
    "Fatal Error : [%s] is larger than %zu bytes\n";
inline constexpr FatalMessage<std::string> output_is_source =
    "Fatal Error : output [%s] is the source file\n";
inline constexpr FatalMessage<std::string, std::string> outputs_alias =
    "Fatal Error : outputs [%s] and [%s] are the same file\n";
inline constexpr FatalMessage<int, std::string> opening_dbd = "Fatal Error (%d) : opening [%s]\n";
inline constexpr FatalMessage<int, std::string> writing_dbd = "Fatal Error (%d) : writing [%s]\n";
inline constexpr FatalMessage<int> opening_header =
    "Fatal error (%d) : opening header output file\n";
inline constexpr FatalMessage<int> writing_header =
    "Fatal error (%d) : writing header output file\n";
inline constexpr FatalMessage<> out_of_memory = "Fatal Error : insufficient memory\n";
}  // namespace fatal

class Diagnostics {
 public:
  explicit Diagnostics(io::Console& console) : console_(console) {}

  // Prints the analysis's diagnostics in order, up to the first one the compilation stops
  // on. Returns whether it stops.
  [[nodiscard]] bool print(const ddl::Analysis& analysis);
  // Prints a fatal message (of `fatal` above) with its arguments and stops the compilation.
  template <typename... Args, typename... Given>
  [[noreturn]] void fatal(const io::FatalMessage<Args...>& message, const Given&... args) {
    io::stop(console_, message, args...);
  }

 private:
  io::Console& console_;
};

}  // namespace schemac
