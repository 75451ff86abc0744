// The reading of a command line by its row, and the usage line and complaints made from it.
#include "shell/command_line.h"

#include <algorithm>

#include "shell/program.h"

namespace shell {

namespace {

// Compares the whole argument with each row's name in row order and returns the first match, so an
// argument with its value attached matches no row named by the bare option.
const OptionRow* find_option(const CommandRow& row, std::string_view name) {
  for (const OptionRow& option : row.options)
    if (option.name == name) return &option;
  return nullptr;
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// A non-empty shown_as replaces the built spelling entirely; otherwise the value placeholder
// follows the name, e.g. name "-o" and value "FILE" give "-o FILE".
std::string spelled(const OptionRow& option) {
  if (!option.shown_as.empty()) return std::string(option.shown_as);
  std::string text(option.name);
  if (!option.value.empty()) text += " " + std::string(option.value);
  return text;
}

// Why the operands are too few or too many, or nothing.
std::optional<std::string> operand_problem(const CommandRow& row, std::size_t count) {
  const std::string noun(row.noun);
  // Too few operands: zero gets "no <noun> given" and any other shortfall "wrong number of
  // <noun>s", e.g. noun "file", minimum 2 and count 1 give "wrong number of files".
  if (count < row.min_operands)
    return count == 0 ? "no " + noun + " given" : "wrong number of " + noun + "s";
  if (count > row.max_operands) {
    if (row.max_operands == 0) return std::string("takes no arguments");
    if (row.max_operands == 1) return "one " + noun + " only";
    return "wrong number of " + noun + "s";
  }
  return std::nullopt;
}

}  // namespace

// Optional shown options appear in row order, each in brackets; options marked with required_as
// come last, without brackets, whether shown or not.
std::string synopsis(std::string_view program, const CommandRow& row) {
  std::string text = std::string(program) + " " + std::string(row.name);
  std::vector<int> groups_shown;
  for (const OptionRow& option : row.options) {
    if (!option.shown || !option.required_as.empty()) continue;
    if (option.group == 0) {
      text += " [" + spelled(option) + "]";
      continue;
    }
    // groups_shown keeps each group to one bracket, placed where its first shown optional member
    // stands, e.g. -a and -b in group 1 give "[-a | -b]".
    if (std::find(groups_shown.begin(), groups_shown.end(), option.group) != groups_shown.end())
      continue;
    groups_shown.push_back(option.group);
    std::string alternatives;
    for (const OptionRow& other : row.options)
      if (other.group == option.group && other.shown)
        alternatives += (alternatives.empty() ? "" : " | ") + spelled(other);
    text += " [" + alternatives + "]";
  }
  if (!row.operands.empty()) text += " " + std::string(row.operands);
  for (const OptionRow& option : row.options)
    if (!option.required_as.empty()) text += " " + spelled(option);
  return text;
}

bool CommandLine::has(std::string_view option) const {
  return std::any_of(options.begin(), options.end(),
                     [option](const auto& given) { return given.first == option; });
}

// Returns the first occurrence. read_command_line refuses a second value-taking option of the same
// name, so such an option is held at most once; a flag is stored with an empty value, which is why
// has() tests it.
const std::string* CommandLine::value(std::string_view option) const {
  for (const auto& given : options)
    if (given.first == option) return &given.second;
  return nullptr;
}

// Scans from the end, so the option written last wins, e.g. "-a -b -a" with names {"-a", "-b"}
// gives "-a".
std::optional<std::string_view> CommandLine::last_of(
    std::initializer_list<std::string_view> names) const {
  for (auto given = options.rbegin(); given != options.rend(); ++given)
    if (std::find(names.begin(), names.end(), given->first) != names.end()) return given->first;
  return std::nullopt;
}

void complain(std::string_view program, const CommandRow& row, std::string_view problem,
              io::Console& err) {
  // %.*s with explicit lengths is used because string_view data need not end in NUL.
  err.print("%.*s %.*s: %.*s\nusage: %s\n", static_cast<int>(program.size()), program.data(),
            static_cast<int>(row.name.size()), row.name.data(), static_cast<int>(problem.size()),
            problem.data(), synopsis(program, row).c_str());
}

void print_command_help(std::string_view program, const CommandRow& row, io::Console& out) {
  out.print("usage: %s\n", synopsis(program, row).c_str());
  out.write(row.help);
}

std::optional<CommandLine> read_command_line(std::string_view program, const CommandRow& row,
                                             const std::vector<std::string>& args,
                                             io::Console& err) {
  CommandLine line;
  // Only the first "--" counts; every argument after it is an operand, even one that begins with
  // '-'.
  const auto end_of_options = std::find(args.begin(), args.end(), "--");
  // Help alone, with or without a trailing "--", returns before any check, so missing operands or
  // required options are not reported.
  const bool help_alone = !args.empty() && is_help_word(args[0]) &&
                          (args.size() == 1 || (args.size() == 2 && args[1] == "--"));
  if (help_alone) {
    line.help = true;
    return line;
  }
  auto fail = [&](const std::string& problem) -> std::optional<CommandLine> {
    complain(program, row, problem, err);
    return std::nullopt;
  };
  // Returns false as soon as the count passes max_operands, so the error is reported at the first
  // extra operand.
  auto add_operand = [&](const std::string& operand) {
    line.operands.push_back(operand);
    return line.operands.size() <= row.max_operands;
  };
  for (auto arg = args.begin(); arg != args.end(); ++arg) {
    if (arg == end_of_options) {
      for (++arg; arg != args.end(); ++arg)
        if (!add_operand(*arg)) return fail(*operand_problem(row, line.operands.size()));
      break;
    }
    // An argument shorter than 2 bytes, such as "-" or "", or any argument when the row takes no
    // options, is an operand.
    if (row.options.empty() || arg->size() < 2 || (*arg)[0] != '-') {
      if (!add_operand(*arg)) return fail(*operand_problem(row, line.operands.size()));
      continue;
    }
    const OptionRow* option = find_option(row, *arg);
    if (!option) return fail("unknown option " + quoted(*arg));
    // Another option of the same nonzero group is an error; repeating the same option is not.
    // Comparing row pointers names the two in row order, e.g. row [-a, -b] and "-b -a" give "-a
    // and -b exclude each other".
    if (option->group != 0)
      for (const auto& [name, value] : line.options) {
        const OptionRow* given = find_option(row, name);
        if (given->group == option->group && given != option) {
          // Named in the row's order.
          const bool row_order = given < option;
          return fail(std::string(row_order ? given->name : option->name) + " and " +
                      std::string(row_order ? option->name : given->name) + " exclude each other");
        }
      }
    std::string value;
    if (!option->value.empty()) {
      // The value is the next argument as given, even if it begins with '-'; it must be non-empty
      // and come before "--".
      if (arg + 1 == args.end() || arg + 1 == end_of_options || (arg + 1)->empty())
        return fail(std::string(option->name) + " needs " + std::string(option->value_is));
      if (line.has(option->name)) return fail("one " + std::string(option->name) + " only");
      value = *++arg;
    }
    line.options.emplace_back(option->name, std::move(value));
  }
  // Too many operands have already failed in the loop, so only a shortfall can be found here,
  // after the whole line is read.
  if (auto problem = operand_problem(row, line.operands.size())) return fail(*problem);
  // Required options are checked in row order, so only the first missing one is reported, e.g. "no
  // output file given (-o FILE)".
  for (const OptionRow& option : row.options)
    if (!option.required_as.empty() && !line.has(option.name))
      return fail("no " + std::string(option.required_as) + " given (" + spelled(option) + ")");
  return line;
}

}  // namespace shell
