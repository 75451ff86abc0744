// The console: text of any length formatted into its buffer, a conversion that fails dropped,
// a large text passed on in its place, and the first failure of its sink remembered for the
// end of the program.
#include "io/console.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

TEST(Console, FormatsTextOfAnyLength) {
  io::Console console;
  const std::string long_text(3000, 'x');
  console.print("%s|%d|", "short", 42);
  console.print("%s", long_text.c_str());
  console.write("!");
  EXPECT_EQ(console.text(), "short|42|" + long_text + "!");
}

// A wide character the C locale cannot convert makes the conversion fail: nothing of that
// print reaches the buffer, and what came before stays.
TEST(Console, ConversionThatFailsPrintsNothing) {
  io::Console console;
  console.write("before ");
  const wchar_t wide[] = {0x00e9, 0};
  console.print("%ls", wide);
  EXPECT_EQ(console.text(), "before ");
}

// A large text goes to the sink directly, after what was buffered and before what follows,
// and the buffer does not take its size.
TEST(Console, LargeTextKeepsItsPlaceAndSkipsTheBuffer) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  const std::string large(200000, 'L');
  {
    io::Console console(sink);
    console.write("head ");
    console.write(large);
    EXPECT_EQ(console.text(), "");
    console.print("%s", " tail");
    EXPECT_EQ(console.text(), " tail");
    EXPECT_EQ(io::end_program(console, "TEST", 0, 7), 0);
  }
  std::rewind(sink);
  std::string written(large.size() + 20, '\0');
  written.resize(std::fread(written.data(), 1, written.size(), sink));
  std::fclose(sink);
  EXPECT_EQ(written, "head " + large + " tail");
}

TEST(Console, RemembersTheFirstFailureOfItsSink) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  {
    io::Console console(full);
    console.write("report");
    EXPECT_EQ(console.error(), 0);
    console.flush();
    EXPECT_EQ(console.error(), ENOSPC);
    console.write("more");
    console.flush();
    EXPECT_EQ(console.error(), ENOSPC);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(io::end_program(console, "TEST", 0, 7), 7);
  }
  std::fclose(full);
  io::Console fine;  // no sink: nothing can fail
  fine.write("kept");
  EXPECT_EQ(io::end_program(fine, "TEST", 3, 7), 3);
}

}  // namespace

// A source line shown on a terminal: characters of several bytes stay whole, tabs stay, and
// every control character becomes one '?', however it is written.
TEST(TerminalSafeText, KeepsCharactersAndHidesControls) {
  struct Case {
    const char* what;
    std::string line, shown;
  };
  const Case cases[] = {
      {"plain text and a tab", "struct a {\tint b; }", "struct a {\tint b; }"},
      {"characters of two, three and four bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"escape, bell and DEL", "x\x1b[2J\x1b]0;t\x07\x7f", "x?[2J?]0;t??"},
      {"C1 encoded: CSI as C2 9B, and NBSP (C2 A0) kept",
       "a\xC2\x9B"
       "2Jb\xC2\xA0",
       "a?2Jb\xC2\xA0"},
      {"C1 as a stray byte, and a stray byte above it kept",
       "a\x9B"
       "2J\xA9",
       "a?2J\xA9"},
      {"a character cut short at the end", "ab\xE2\x82", "ab\xE2?"},
      {"a lead byte that no character starts with", "\xC0\x9B", "\xC0?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(io::terminal_safe_text(c.line), c.shown);
  }
}
