// Typed fatal messages: a text whose conversions are not those of its arguments is no
// constant, a stop given other arguments does not compile, and the line printed is the one
// printf makes of the same text and arguments.
#include "io/fatal_stop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using io::FatalMessage;
using io::fatal_detail::conversions_match;

static_assert(conversions_match<>("Fatal Error : insufficient memory\n"));
static_assert(conversions_match<int, std::string>("(%d) opening [%s]\n"));
static_assert(conversions_match<std::string, std::size_t>("[%s] is larger than %zu bytes"));
static_assert(!conversions_match<int>("(%d) opening [%s]"));               // one too few
static_assert(!conversions_match<int, std::string, int>("(%d) [%s]"));     // one too many
static_assert(!conversions_match<std::string, int>("(%d) opening [%s]"));  // out of order
static_assert(!conversions_match<int>("%zu"));
static_assert(!conversions_match<std::size_t>("%d"));
static_assert(!conversions_match<int>("100%"));

template <typename Message, typename... Given>
concept Stops = requires(io::Console& console, const Message& message, const Given&... given) {
  io::stop(console, message, given...);
};
using OpeningMessage = FatalMessage<int, std::string>;
static_assert(Stops<OpeningMessage, int, std::string>);
static_assert(!Stops<OpeningMessage, int>);                    // an argument left out
static_assert(!Stops<OpeningMessage, int, std::string, int>);  // one too many
static_assert(!Stops<OpeningMessage, std::string, int>);       // in the wrong order
static_assert(!Stops<OpeningMessage, int, const char*>);       // a C string for the path
static_assert(!Stops<OpeningMessage, long, std::string>);      // a long for the number
static_assert(!Stops<FatalMessage<std::size_t>, int>);         // an int for a size
static_assert(Stops<FatalMessage<>> && !Stops<FatalMessage<>, int>);

constexpr FatalMessage<int, std::string> kOpening = "Fatal Error (%d) : opening [%s]\n";
constexpr FatalMessage<std::string, std::size_t> kTooLarge =
    "Fatal Error : [%s] is larger than %zu bytes\n";
constexpr FatalMessage<std::string, std::string> kTwo = "[%s] and [%s]";
constexpr FatalMessage<> kMemory = "Fatal Error (12) : insufficient memory\n";

// What printf makes of a text and arguments.
template <typename... Args>
std::string printf_line(const char* format, Args... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

// The line that stop() prints, and the status it stops with.
template <typename... Args, typename... Given>
std::string stopped(const FatalMessage<Args...>& message, const Given&... given) {
  io::Console console;
  try {
    io::stop(console, message, given...);
  } catch (const io::FatalStop& stop) {
    EXPECT_EQ(stop.status, 1);
    return console.text();
  }
  ADD_FAILURE() << "no stop";
  return {};
}

TEST(FatalStop, PrintsWhatPrintfWouldAndStops) {
  const std::string path = "dir/with %s and %d/a.dbd";
  EXPECT_EQ(stopped(kOpening, 13, path),
            printf_line("Fatal Error (%d) : opening [%s]\n", 13, path.c_str()));
  EXPECT_EQ(stopped(kOpening, -1, std::string()),
            printf_line("Fatal Error (%d) : opening [%s]\n", -1, ""));
  EXPECT_EQ(stopped(kTooLarge, path, std::size_t{18446744073709551615u}),
            printf_line("Fatal Error : [%s] is larger than %zu bytes\n", path.c_str(),
                        std::size_t{18446744073709551615u}));
  EXPECT_EQ(stopped(kTwo, std::string("a"), std::string("b")), "[a] and [b]");
  EXPECT_EQ(stopped(kMemory), "Fatal Error (12) : insufficient memory\n");
  EXPECT_EQ(kMemory.text(), "Fatal Error (12) : insufficient memory\n");
}

}  // namespace
