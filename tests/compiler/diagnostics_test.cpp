// The diagnostics: both line forms of errors and warnings, the error count and its limit of
// fifty. Each catalogue text is checked where a source provokes it: in the golden cases and
// the parser and resolution tests.
#include "compiler/diagnostics.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using schemac::Diagnostics;
using schemac::FatalStop;

// One expected print: `error` selects report_error or report_warning, `extra` is the optional
// quoted text, and `printed` is the whole exact output, including its newline.
struct LineCase {
  bool error;  // error or warning
  int code;
  std::optional<std::string> extra;
  int line;
  std::string printed;
};

TEST(Diagnostics, LineForms) {
  const std::vector<LineCase> cases = {
      {true, 102, std::nullopt, 1, "Line (1) Error (102) : expecting semicolon\n"},
      {true, 101, "}", 7, "Line (7) Error (101) : unexpected token \"}\"\n"},
      {true, 101, "", 3, "Line (3) Error (101) : unexpected token \"\"\n"},
      {true, 103, std::nullopt, 2, "Line (2) Error (103) : expecting \"struct\" key word\n"},
      {true, 105, std::nullopt, 2, "Line (2) Error (105) : expecting '{'\n"},
      {true, 100, std::nullopt, 40000, "Line (40000) Error (100) : unexpected end of file\n"},
      {true, 115, "k", 70000, "Line (70000) Error (115) : connect key field not found \"k\"\n"},
      {false, 100, std::nullopt, 4,
       "Line (4) Warning (100) : \"prefix\" not defined, assuming \"test\"\n"},
      {false, 101, "abcde", 1,
       "Line (1) Warning (101) : prefix too long, truncating to \"abcde\"\n"},
      {false, 102, "", 9, "Line (9) Warning (102) : identifier too long \"\"\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.printed);
    // Each case gets a fresh console and a fresh Diagnostics, so each printed text and each error
    // count stands on its own.
    io::Console console;
    Diagnostics diagnostics(console);
    diagnostics.set_line(c.line);
    // The view points into c.extra, which stays alive until after the report call.
    std::optional<std::string_view> extra;
    if (c.extra) extra = *c.extra;
    if (c.error)
      diagnostics.report_error(c.code, extra);
    else
      diagnostics.report_warning(c.code, extra);
    EXPECT_EQ(console.text(), c.printed);
    // Only errors count: a warning leaves the count at 0.
    EXPECT_EQ(diagnostics.error_count(), c.error ? 1 : 0);
    // Reporting does not change the line set before it.
    EXPECT_EQ(diagnostics.line(), c.line);
  }
}

TEST(Diagnostics, FiftyErrorsGoOnTheFiftyFirstStops) {
  io::Console console;
  Diagnostics diagnostics(console);
  std::string expected;
  // Fifty errors, each on its own line, all print and none of them throws.
  for (int i = 1; i <= 50; ++i) {
    diagnostics.set_line(i);
    ASSERT_NO_THROW(diagnostics.report_error(108, std::to_string(i)));
    expected += "Line (" + std::to_string(i) + ") Error (108) : invalid constant \"" +
                std::to_string(i) + "\"\n";
  }
  // Warnings after the fiftieth error print at the last line set (50) and do not bring the count
  // closer to the limit.
  for (int i = 0; i < 5; ++i)
    diagnostics.report_warning(102, "w");  // warnings never count
  for (int i = 0; i < 5; ++i)
    expected += "Line (50) Warning (102) : identifier too long \"w\"\n";
  EXPECT_EQ(diagnostics.error_count(), 50);
  EXPECT_EQ(console.text(), expected);

  diagnostics.set_line(51);
  // The 51st error first prints its own line, then the limit line, then throws with status 1; the
  // count still rises to 51.
  try {
    diagnostics.report_error(102);
    FAIL() << "the 51st error did not stop the compilation";
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.status, 1);
  }
  EXPECT_EQ(console.text(), expected +
                                "Line (51) Error (102) : expecting semicolon\n"
                                "Fatal Error : maximum number of errors exceeded, stop "
                                "compilation\n");
  EXPECT_EQ(diagnostics.error_count(), 51);
}

// A fatal error prints its line and counts before it stops; as the 51st it prints the limit
// line first.
TEST(Diagnostics, FatalErrorCountsAndStops) {
  io::Console console;
  Diagnostics diagnostics(console);
  diagnostics.set_line(12);
  // A lone fatal error prints its line, counts as one error and throws, with no limit line.
  EXPECT_THROW(diagnostics.fatal_error(107, "A"), FatalStop);
  EXPECT_EQ(console.text(), "Line (12) Error (107) : structure already defined \"A\"\n");
  EXPECT_EQ(diagnostics.error_count(), 1);

  io::Console full;
  Diagnostics fifty(full);
  for (int i = 0; i < 50; ++i)
    fifty.report_error(101, ";");
  std::string before = full.text();
  EXPECT_THROW(fifty.fatal_error(100), FatalStop);
  EXPECT_EQ(full.text(), before +
                             "Line (1) Error (100) : unexpected end of file\n"
                             "Fatal Error : maximum number of errors exceeded, stop "
                             "compilation\n");
}

}  // namespace
