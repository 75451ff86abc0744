// The one way a program stops at once: whoever throws FatalStop has printed its message, and
// the program's driver catches it and ends with `status`. The messages are typed: each names
// the types it is printed with, its text is checked against them as it is compiled, and a
// stop given other arguments (too few, too many, a number for a path) does not compile.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "io/console.h"

namespace io {

struct FatalStop {
  int status = 1;
};

namespace fatal_detail {

// The conversion of a message's text that each type of argument is printed at: an error
// number or other int, a size, a path or other text. Any other type has none and is refused.
template <typename T>
constexpr std::string_view conversion_of() = delete;
template <>
constexpr std::string_view conversion_of<int>() {
  return "%d";
}
template <>
constexpr std::string_view conversion_of<std::size_t>() {
  return "%zu";
}
template <>
constexpr std::string_view conversion_of<std::string>() {
  return "%s";
}

// Whether every '%' of `text` begins the conversion of the next of Args, and every one of
// Args has its conversion.
template <typename... Args>
constexpr bool conversions_match(std::string_view text) {
  constexpr std::string_view wanted[] = {conversion_of<Args>()..., ""};
  std::size_t next = 0;
  for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at)) {
    if (next == sizeof...(Args) || text.substr(at, wanted[next].size()) != wanted[next])
      return false;
    at += wanted[next++].size();
  }
  return next == sizeof...(Args);
}

inline std::string printed(int value) {
  return std::to_string(value);
}
inline std::string printed(std::size_t value) {
  return std::to_string(value);
}
inline const std::string& printed(const std::string& value) {
  return value;
}

}  // namespace fatal_detail

// A fatal message: a whole line, with a conversion for each argument, in the order of Args.
template <typename... Args>
class FatalMessage {
 public:
  // Only a text whose conversions are those of Args is a constant, so any other is a
  // compile error.
  consteval FatalMessage(const char* text) : text_(text) {
    if (!fatal_detail::conversions_match<Args...>(text))
      throw "the conversions of the text are not those of its arguments";
  }

  // The text alone, for a message that takes no arguments.
  std::string_view text() const requires(sizeof...(Args) == 0) { return text_; }

  // The line with each conversion replaced by its argument.
  std::string with(const Args&... args) const {
    std::string line;
    std::string_view rest = text_;
    (append_next(line, rest, args), ...);
    line += rest;
    return line;
  }

 private:
  template <typename T>
  static void append_next(std::string& line, std::string_view& rest, const T& arg) {
    const std::size_t at = rest.find('%');
    line += rest.substr(0, at);
    line += fatal_detail::printed(arg);
    rest.remove_prefix(at + fatal_detail::conversion_of<T>().size());
  }

  const char* text_;
};

// Prints `message` with `args`, which must be exactly its argument types, and stops the
// program with status 1.
template <typename... Args, typename... Given>
requires(sizeof...(Args) == sizeof...(Given) &&
         (std::same_as<std::remove_cvref_t<Given>, Args> && ...))
    [[noreturn]] void stop(Console& console, const FatalMessage<Args...>& message,
                           const Given&... args) {
  console.write(message.with(args...));
  throw FatalStop{1};
}

}  // namespace io
