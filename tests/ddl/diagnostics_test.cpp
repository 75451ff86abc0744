// Diagnostics as values: both line forms of errors and warnings and the fatal line, the
// error count and its limit of fifty. Each catalogue text is checked where a source provokes
// it: in the golden cases and the parser and resolution tests.
#include "ddl/diagnostics.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// An analysis of `lines` empty lines, for a reporter to place its diagnostics in.
ddl::Analysis lines_only(std::size_t lines) {
  ddl::Analysis a;
  a.own_copy.assign(lines, '\n');
  a.source = {a.own_copy.data(), a.own_copy.size()};
  a.lines = ddl::LineMap(a.source);
  return a;
}

std::uint32_t start_of_line(int line) {
  return static_cast<std::uint32_t>(line - 1);
}

TEST(Diagnostics, LineForms) {
  struct Case {
    bool error;  // error or warning
    int code;
    std::optional<std::string> quoted;
    int line;
    std::string printed;
  };
  const std::vector<Case> cases = {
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
      {false, 103, "a:3", 2, "Line (2) Warning (103) : name is not a C identifier \"a:3\"\n"},
  };
  ddl::Analysis a = lines_only(70000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    a.diagnostics.clear();
    a.error_count = 0;
    ddl::Reporter reporter(a);
    std::optional<std::string_view> quoted;
    if (c.quoted) quoted = *c.quoted;
    ddl::Span span{start_of_line(c.line), start_of_line(c.line)};
    if (c.error)
      reporter.error(c.code, span, span.begin, quoted);
    else
      reporter.warning(c.code, span, span.begin, quoted);
    ASSERT_EQ(a.diagnostics.size(), 1u);
    EXPECT_EQ(ddl::printed_line(a.diagnostics[0]), c.printed);
    EXPECT_EQ(a.error_count, c.error ? 1 : 0);
    EXPECT_FALSE(a.diagnostics[0].stops);
  }
}

// Fifty errors go on and warnings never count; the 51st is followed by the fatal line the
// compiler stops on, also when the 51st is itself one it would stop on.
TEST(Diagnostics, FiftyFirstErrorAddsTheFatalLine) {
  for (bool stopping : {false, true}) {
    SCOPED_TRACE(stopping);
    ddl::Analysis a = lines_only(60);
    ddl::Reporter reporter(a);
    for (int i = 1; i <= 50; ++i)
      reporter.error(108, {start_of_line(i), start_of_line(i)}, start_of_line(i), "x");
    for (int i = 0; i < 5; ++i)
      reporter.warning(102, {}, 0, "w");
    EXPECT_EQ(a.error_count, 50);
    EXPECT_FALSE(a.stops());
    reporter.error(100, {start_of_line(51), start_of_line(51)}, start_of_line(51), std::nullopt,
                   stopping);
    ASSERT_EQ(a.diagnostics.size(), 57u);
    EXPECT_EQ(ddl::printed_line(a.diagnostics[55]),
              "Line (51) Error (100) : unexpected end of file\n");
    EXPECT_FALSE(a.diagnostics[55].stops);
    EXPECT_EQ(ddl::printed_line(a.diagnostics[56]),
              "Fatal Error : maximum number of errors exceeded, stop compilation\n");
    EXPECT_TRUE(a.diagnostics[56].stops);
    // Later errors are kept, with no second fatal line.
    reporter.error(102, {}, 0);
    EXPECT_EQ(a.diagnostics.size(), 58u);
    EXPECT_EQ(a.error_count, 52);
  }
}

// A stopping error is marked as one; positions come from the line map.
TEST(Diagnostics, StoppingErrorAndPositions) {
  ddl::Analysis a = ddl::analyze("prefix p;\nstruct A { };\n  struct A { };");
  ASSERT_EQ(a.diagnostics.size(), 1u);
  const ddl::Diagnostic& d = a.diagnostics[0];
  EXPECT_EQ(ddl::printed_line(d), "Line (3) Error (107) : structure already defined \"A\"\n");
  EXPECT_TRUE(d.stops);
  EXPECT_EQ(d.begin, (ddl::Position{3, 10}));
  EXPECT_EQ(d.end, (ddl::Position{3, 11}));
}

}  // namespace
