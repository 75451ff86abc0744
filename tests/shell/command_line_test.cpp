// A command row's usage line, and the reading of command lines by it: options, "--", help,
// and each complaint in its one form.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// -w and --check share the group number 1, so the usage line shows them as one bracketed choice
// and a line with both is refused, while -w given twice is read; --old, marked false, is accepted
// but left out of the usage line; -o takes the value DIR and must be given.
constexpr shell::OptionRow kOptions[] = {
    {"--all"},
    {"-w", {}, {}, 1},
    {"--check", {}, {}, 1},
    {"--old", {}, {}, 0, {}, false},
    {"-o", "DIR", "a folder", 0, "output folder"},
};
// Between one and two operands, counted in the complaints as files, so a line with none or with
// three is refused.
constexpr shell::CommandRow kRow = {"make", "FILE...", "file", 1, 2, kOptions, "", "Makes.\n"};
// Exactly two operands and no options: here a word such as -x is read as an operand, and only the
// first "--" is dropped.
constexpr shell::CommandRow kBare = {"show", "OLD NEW", "file", 2, 2, {}, "", ""};

TEST(CommandLine, TheUsageLineComesFromTheRow) {
  // Options come in table order, then the operand name, then the required -o DIR without brackets.
  EXPECT_EQ(shell::synopsis("PROG", kRow), "PROG make [--all] [-w | --check] FILE... -o DIR");
  EXPECT_EQ(shell::synopsis("PROG", kBare), "PROG show OLD NEW");
}

TEST(CommandLine, LinesReadOrRefusedInOneForm) {
  struct Case {
    const shell::CommandRow& row;
    std::vector<std::string> args;
    std::string complaint;  // the first line on standard error; "" when read
    std::vector<std::string> operands;
  };
  // "--" ends the options, so "-a" and "--check" after it are operands, and a lone "-" is an
  // operand too; an empty -o value is refused just like a missing one.
  const Case cases[] = {
      {kRow, {"-o", "d", "a", "-w", "-w", "--old"}, "", {"a"}},
      {kRow, {"-o", "d", "--", "-a", "--check"}, "", {"-a", "--check"}},
      {kRow, {"-o", "d", "-"}, "", {"-"}},
      {kRow, {"-o", "d", "--wide", "a"}, "PROG make: unknown option \"--wide\"", {}},
      {kRow, {"-o", "d", "--check", "a", "-w"}, "PROG make: -w and --check exclude each other", {}},
      {kRow, {"a", "-o"}, "PROG make: -o needs a folder", {}},
      {kRow, {"a", "-o", ""}, "PROG make: -o needs a folder", {}},
      {kRow, {"a", "-o", "d", "-o", "e"}, "PROG make: one -o only", {}},
      {kRow, {"-o", "d"}, "PROG make: no file given", {}},
      {kRow, {"a", "b", "c", "-o", "d"}, "PROG make: wrong number of files", {}},
      {kRow, {"a"}, "PROG make: no output folder given (-o DIR)", {}},
      {kBare, {"-x", "--", "--"}, "", {"-x", "--"}},
      {kBare, {"a"}, "PROG show: wrong number of files", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    io::Console err;
    std::optional<shell::CommandLine> line = shell::read_command_line("PROG", c.row, c.args, err);
    if (c.complaint.empty()) {
      ASSERT_TRUE(line) << err.text();
      EXPECT_FALSE(line->help);
      EXPECT_EQ(line->operands, c.operands);
      EXPECT_EQ(err.text(), "");
    } else {
      EXPECT_FALSE(line);
      // Every refusal is one complaint line followed by the row's usage line, the same text
      // synopsis builds.
      EXPECT_EQ(err.text(), c.complaint + "\nusage: " + shell::synopsis("PROG", c.row) + "\n");
    }
  }
}

TEST(CommandLine, OptionsAndValuesAsGiven) {
  io::Console err;
  auto line = shell::read_command_line("PROG", kRow, {"--old", "-o", "out", "a", "--all"}, err);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->has("--all"));
  EXPECT_FALSE(line->has("-w"));
  ASSERT_NE(line->value("-o"), nullptr);
  EXPECT_EQ(*line->value("-o"), "out");
  // last_of gives whichever of the named options came last on the line, and nullopt when none of
  // them was given.
  EXPECT_EQ(line->last_of({"--old", "--all"}), "--all");
  EXPECT_EQ(line->last_of({"-w", "--check"}), std::nullopt);
}

TEST(CommandLine, ALoneHelpWordAsksForTheHelp) {
  struct Case {
    std::vector<std::string> args;
    bool help;
  };
  const Case cases[] = {
      {{"--help"}, true}, {{"-h"}, true}, {{"--help", "--"}, true}, {{"--", "--help"}, false}};
  for (const Case& c : cases) {
    io::Console err;
    auto line = shell::read_command_line("PROG", kBare, c.args, err);
    EXPECT_EQ(line && line->help, c.help) << testing::PrintToString(c.args);
  }
  io::Console out;
  shell::print_command_help("PROG", kRow, out);
  // The help is the usage line followed by the row's own text.
  EXPECT_EQ(out.text(), "usage: PROG make [--all] [-w | --check] FILE... -o DIR\nMakes.\n");
}

}  // namespace
