// The command lines of the command-table programs, declared once: each command is a row that
// names its options and operands, and its usage line, its --help, the reading of its
// arguments and every complaint about them derive from the row. A complaint is
// "PROGRAM COMMAND: PROBLEM" followed by the usage line, on standard error.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/console.h"

namespace shell {

struct OptionRow {
  std::string_view name;  // "--lint", "-w", "-o"
  // An option that takes the next argument as its value: the value in the usage line ("DIR")
  // and what it should be, for the complaint about a missing one ("a folder").
  std::string_view value = {};
  std::string_view value_is = {};
  // Options of one group other than 0 exclude each other (the same one given twice is one).
  int group = 0;
  // A required option stands after the operands in the usage line and is named in the
  // complaint when missing: "no WHAT given (-o DIR)".
  std::string_view required_as = {};
  bool shown = true;  // in the usage line
  // How the usage line shows it, when not by its name: the first of a family of spellings
  // ("--format=json", "--format=text") stands for all of them ("--format=FORM").
  std::string_view shown_as = {};
};

struct CommandRow {
  std::string_view name;      // "check"
  std::string_view operands;  // as the usage line spells them: "FILE...", "OLD NEW", ""
  std::string_view noun;      // an operand in complaints: "file", "source"
  std::size_t min_operands, max_operands;
  std::span<const OptionRow> options;
  std::string_view summary;  // its line in a list of commands
  std::string_view help;     // what --help prints after the usage line
};

inline constexpr std::size_t kMany = static_cast<std::size_t>(-1);

// "PROGRAM COMMAND [-a] [-b | -c] OPERANDS -o DIR".
std::string synopsis(std::string_view program, const CommandRow& row);

// A command line read by its row: the options in the order given, each with its value, and
// the operands.
struct CommandLine {
  std::vector<std::pair<std::string_view, std::string>> options;
  std::vector<std::string> operands;
  bool help = false;  // the line asked for the command's help

  bool has(std::string_view option) const;
  // The value of a valued option, or nothing when it was not given.
  const std::string* value(std::string_view option) const;
  // Which of `names` was given last, or nothing when none was.
  std::optional<std::string_view> last_of(std::initializer_list<std::string_view> names) const;
};

// Reads the arguments after the command word. A lone "--help" or "-h" (before a "--" that
// ends the line) asks for the help. The first "--" ends the options and is dropped, so an
// operand may begin with '-'; before it an argument that begins with '-' and is longer is an
// option, except for a command that has none, whose arguments are all operands. On a wrong
// line prints the complaint on `err` and returns nothing.
std::optional<CommandLine> read_command_line(std::string_view program, const CommandRow& row,
                                             const std::vector<std::string>& args,
                                             io::Console& err);

// Prints "PROGRAM COMMAND: PROBLEM" and the usage line on `err`, for the complaints a command
// makes itself about a line its row allows.
void complain(std::string_view program, const CommandRow& row, std::string_view problem,
              io::Console& err);

// Prints the usage line and the help of the command.
void print_command_help(std::string_view program, const CommandRow& row, io::Console& out);

}  // namespace shell
