// The DBDTOOL command line: a command word, then its files. Each command is a row of one
// table: its name, its files, the line the usage gives it, its help and the function that runs
// it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dbdtool/dbdtool.h"
#include "shell/command_line.h"

namespace dbdtool {

namespace {

// What a command runs with: its files, where it prints, and the file system.
struct Run {
  // Run holds references, not copies: the operand list and the consoles must outlive the command
  // it is passed to. The functions below index files directly, so at least one file (two for diff)
  // must be there by the time a command runs.
  const std::vector<std::string>& files;
  io::Console& out;
  io::Console& err;
  io::FileSystem& fs;
};

// Loads and decodes the one file of a command that works from the definition; a file that
// cannot be loaded or is not sound is named on standard error and gives 1.
template <typename Work>
int with_definition(const Run& run, const Work& work) {
  // Only the first file is used, even if more were given.
  const std::string& path = run.files[0];
  // A file that cannot be loaded stops here with status 1, before any decoding.
  std::optional<std::string> image = load_definition(run.fs, run.err, path);
  if (!image) return kFound;
  // The raw image is kept and handed to the work along with the decoded definition, since ddl
  // needs the bytes themselves.
  std::optional<Definition> definition = read_definition(*image, run.err, path);
  if (!definition) return kFound;
  // The work's own status is the command's status, so ddl, header and lint can refuse a sound file
  // with 1.
  return work(*image, *definition);
}

// check is the one command that takes every file, not just the first.
int run_check_command(const Run& run) {
  return run_check(run.files, run.out, run.err, run.fs);
}

// json reads the file through libdbd, as any user of the library would.
int run_json(const Run& run) {
  const std::string& path = run.files[0];
  std::optional<std::string> image = load_definition(run.fs, run.err, path);
  if (!image) return kFound;
  // This decodes through libdbd's open_memory rather than read_definition, so its failure comes
  // back as an Opened that tests false.
  libdbd::Opened opened = libdbd::Definition::open_memory(*image);
  if (!opened) {
    // The diagnostic text is named on standard error like any other unsound file.
    report_unsound(path, opened.diagnostic.text, run.err);
    return kFound;
  }
  write_json(opened.definition, run.out);
  return kOk;
}

int run_dot(const Run& run) {
  // Once the file decodes, dot always succeeds.
  return with_definition(run, [&](std::string_view, const Definition& d) {
    write_dot(d, run.out);
    return kOk;
  });
}

// The byte map walks the bytes themselves, so a damaged file is mapped too.
int run_annotate(const Run& run) {
  // No decoding happens here; annotate reports damage itself and chooses the status.
  std::optional<std::string> image = load_definition(run.fs, run.err, run.files[0]);
  return image ? annotate(*image, run.out) : kFound;
}

// A file that cannot be loaded or is not sound is a wrong command line for diff: 1 means a
// breaking change.
int run_diff(const Run& run) {
  // Both files are loaded and read before either result is tested, so a fault in each file is
  // reported, not only one in the first.
  std::optional<Definition> before, after;
  if (auto image = load_definition(run.fs, run.err, run.files[0]))
    before = read_definition(*image, run.err, run.files[0]);
  if (auto image = load_definition(run.fs, run.err, run.files[1]))
    after = read_definition(*image, run.err, run.files[1]);
  if (!before || !after) return kUsage;
  // print_changes returns 1 as soon as any change is breaking, else 0.
  return print_changes(compare(*before, *after), run.out);
}

int run_ddl(const Run& run) {
  return with_definition(run, [&](std::string_view image, const Definition& d) {
    // write_ddl gets the raw image and the path as well as the definition.
    return write_ddl(image, d, run.out, run.err, run.files[0]);
  });
}

int run_header(const Run& run) {
  return with_definition(run, [&](std::string_view, const Definition& d) {
    // header writes its refusals on standard error, so its output holds only a complete header.
    return write_header(d, run.out, run.err);
  });
}

int run_lint(const Run& run) {
  // lint prints what it finds on standard output; finding anything gives 1.
  return with_definition(run,
                         [&](std::string_view, const Definition& d) { return lint(d, run.out); });
}

// A command's line (its files; no command has options) and the function that runs it.
struct Command {
  // The row's name is what find_command matches and command_list prints; its summary fills the
  // command list.
  shell::CommandRow line;
  // A plain function pointer, so that the whole table can be constexpr.
  int (*run)(const Run& run);
};

// The upper bound of check's file count, which accepts any number of files.
constexpr std::size_t kMany = shell::kMany;

// The rows' order is the order of the command list. Each help text states exit statuses, which
// must stay in step with what the run functions return.
constexpr Command COMMANDS[] = {
    {{"check",
      "FILE...",
      "file",
      1,
      kMany,
      {},
      "verify each definition file against every rule of the format",
      "Checks each file against the layout and every rule a compiled definition keeps: the\n"
      "length its counts give, the banner and version, the prefix, names and record order,\n"
      "the owner and member chains, the pairing of owner and member entries, connections,\n"
      "dimensions and lengths, key numbers and key fields. Prints \"FILE: ok\" or one line\n"
      "per fault: \"FILE: offset N: RULE: what is wrong\".\n"
      "Exit status: 0 when every file is sound, 1 otherwise, 2 for a wrong command line.\n"},
     run_check_command},
    {{"json",
      "FILE",
      "file",
      1,
      1,
      {},
      "print the whole definition as JSON",
      "Prints the definition as one JSON document: prefix, version, the records in number\n"
      "order with their fields (type, dimension, length, offset within the record, key),\n"
      "their keys, owners and members by name, and the connections with their key fields.\n"
      "Exit status: 0 when printed, 1 when the file cannot be read or is not sound, 2 for a\n"
      "wrong command line.\n"},
     run_json},
    {{"dot",
      "FILE",
      "file",
      1,
      1,
      {},
      "print the schema as a Graphviz diagram (owner -> member)",
      "Prints the schema as a Graphviz diagram: a box per record listing its fields (key\n"
      "fields underlined and marked \"key\"), an arrow from owner to member per connection,\n"
      "labelled with its key field when it has one. Render it with: dot -Tsvg\n"
      "Exit status: 0 when printed, 1 when the file cannot be read or is not sound, 2 for a\n"
      "wrong command line.\n"},
     run_dot},
    {{"annotate",
      "FILE",
      "file",
      1,
      1,
      {},
      "print a byte map: one line per field of every entry",
      "Prints a byte map of the file: one line per field of every entry, with its offset,\n"
      "its bytes in hex (the first 8), the entry, the field and the decoded value. A damaged\n"
      "file is mapped as far as its bytes go; the first fault is named at the end.\n"
      "Exit status: 0 for a sound file, 1 for a damaged or unreadable one, 2 for a wrong\n"
      "command line.\n"},
     run_annotate},
    {{"diff",
      "OLD NEW",
      "file",
      2,
      2,
      {},
      "list what changed and whether existing database files still fit",
      "Compares two definition files and lists, per record, what was added, removed or\n"
      "changed, each marked compatible (database files made under OLD still fit NEW) or\n"
      "breaking, with the reason. Records are held by number, so a record added or renamed\n"
      "before others renumbers them, which is told once, as the ranges of record numbers that\n"
      "shift and by how much; a changed field changes the record's length or offsets;\n"
      "a changed connection changes the owner and member chains.\n"
      "Exit status: 0 when every change is compatible, 1 when any is breaking, 2 for a wrong\n"
      "command line or a file that cannot be read or is not sound.\n"},
     run_diff},
    {{"ddl",
      "FILE",
      "file",
      1,
      1,
      {},
      "print a source from which SCHEMAC writes the same file",
      "Prints a data definition source from which SCHEMAC writes a definition file identical\n"
      "to FILE, byte for byte: the prefix, the records (in the order their fields are stored),\n"
      "their fields with types, dimensions and keys, and each record's connect statements in\n"
      "the order of its member chain, which is the one order the chains allow. A sound file\n"
      "that no source can give (a banner notice SCHEMAC does not write, a name that does not\n"
      "read back as one word, a connection keyed on a field that is not the first of its\n"
      "name) is refused with a line per entry that prevents it.\n"
      "Exit status: 0 when printed, 1 when refused or the file cannot be read or is not\n"
      "sound, 2 for a wrong command line.\n"},
     run_ddl},
    {{"header",
      "FILE",
      "file",
      1,
      1,
      {},
      "print a C header with the records' exact layout for today's compilers",
      "Prints a C header for today's C and C++ compilers whose structs have exactly the\n"
      "layout of the records: fixed-width types of <stdint.h> (int16_t for int and short,\n"
      "int32_t for long, their unsigned forms), packed structs, an include guard from the\n"
      "prefix, one constant per record number (NAME_RECORD), and checks of every struct's\n"
      "size and every member's offset that fail the compilation if the layout differs.\n"
      "A record without fields gets its constant and a comment. A file whose names cannot\n"
      "make a header (names that are no C identifiers, C or C++ keywords, names reserved to\n"
      "the compiler, macros the compilers predefine, names of <stddef.h> and <stdint.h> or of\n"
      "the header itself, a field name repeated within a record) or whose prefix holds \"/*\"\n"
      "or \"*/\" is refused with one line each, on standard error.\n"
      "Exit status: 0 when printed, 1 when refused or the file cannot be read or is not\n"
      "sound, 2 for a wrong command line.\n"},
     run_header},
    {{"lint",
      "FILE",
      "file",
      1,
      1,
      {},
      "list the names and records that break SCHEMAC's own header",
      "Lists what makes the header SCHEMAC writes fail to compile or mislead, one line each\n"
      "with the record, the field and the reason: a field name repeated within a record, a\n"
      "name that is no C identifier, a C or C++ keyword, reserved to the compiler, a macro the\n"
      "compilers predefine or a name of <stddef.h> and <stdint.h> (the rule of the header\n"
      "command), and a record without fields (an empty struct, which ISO C rejects and C++\n"
      "sizes at 1 byte). Prints nothing when there is none.\n"
      "Exit status: 0 when nothing is found, 1 when something is or the file cannot be read\n"
      "or is not sound, 2 for a wrong command line.\n"},
     run_lint},
};

// A linear, exact and case-sensitive match on the name. The first row wins, so names must differ.
// An unknown word gives nullptr.
const Command* find_command(const std::string& name) {
  for (const Command& c : COMMANDS)
    if (name == c.line.name) return &c;
  return nullptr;
}

// The list of commands that follows the usage line, from the table.
std::string command_list() {
  std::string text = "commands:\n";
  // A longer line is cut to 159 bytes by snprintf, losing its newline.
  char line[160];
  for (const Command& c : COMMANDS) {
    const std::string call = std::string(c.line.name) + " " + std::string(c.line.operands);
    // The name and operands are padded to 16 columns. For example, "diff OLD NEW" is 12
    // characters, so 4 spaces follow it. A longer call gets no padding and pushes the summary
    // right. The summary is printed by length, since its data is a view and need not end in NUL.
    std::snprintf(line, sizeof line, "  %-16s%.*s\n", call.c_str(),
                  static_cast<int>(c.line.summary.size()), c.line.summary.data());
    text += line;
  }
  // The closing hint comes after every row.
  return text + "DBDTOOL COMMAND --help explains a command; \"--\" ends the options.\n";
}

}  // namespace

const shell::Program& program() {
  // Static, so the list is built once on the first call and kept for the life of the program.
  static const std::string help = command_list();
  static const shell::Program dbdtool = {"DBDTOOL", "usage: DBDTOOL COMMAND FILE...\n", help,
                                         kUsage};
  return dbdtool;
}

int run_dbdtool(const std::vector<std::string>& args, io::Console& out, io::Console& err,
                io::FileSystem& fs) {
  // A status here means the head of the command line was answered or rejected already. No status
  // means args[0] holds a command word.
  if (auto status = shell::answer_command_line_head(program(), args, out, err, kUsage))
    return *status;
  const Command* command = find_command(args[0]);
  if (!command) {
    // The unknown word is passed through printable before printing. The full help follows on
    // standard error.
    err.print("DBDTOOL: unknown command \"%s\"\n", printable(args[0]).c_str());
    shell::print_help(program(), err);
    return kUsage;
  }
  // No command has options: the first "--" is dropped, so a file may be named like a lone
  // --help.
  std::optional<shell::CommandLine> line =
      shell::read_command_line("DBDTOOL", command->line, {args.begin() + 1, args.end()}, err);
  // A wrong command line for the command gives status 2.
  if (!line) return kUsage;
  // A command's --help prints its help on standard output and succeeds, whatever files were named.
  if (line->help) {
    shell::print_command_help("DBDTOOL", command->line, out);
    return kOk;
  }
  // A reference into line, which lives until the command returns.
  const std::vector<std::string>& files = line->operands;
  return command->run(Run{files, out, err, fs});
}

}  // namespace dbdtool
