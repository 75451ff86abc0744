// The DBDTOOL command line: a command word, then its files.
#include <algorithm>
#include <cstring>

#include "dbd/about.h"
#include "tool/dbdtool.h"

namespace dbdtool {

namespace {

// Goes to standard output when asked for, and to standard error after a wrong command line.
constexpr const char* kUsageText =
    "usage: DBDTOOL COMMAND FILE...\n"
    "commands:\n"
    "  check FILE...   verify each definition file against every rule of the format\n"
    "  json FILE       print the whole definition as JSON\n"
    "  dot FILE        print the schema as a Graphviz diagram (owner -> member)\n"
    "  annotate FILE   print a byte map: one line per field of every entry\n"
    "  diff OLD NEW    list what changed and whether existing database files still fit\n"
    "  ddl FILE        print a source from which SCHEMAC writes the same file\n"
    "  header FILE     print a C header with the records' exact layout for today's compilers\n"
    "  lint FILE       list the names and records that break SCHEMAC's own header\n"
    "DBDTOOL COMMAND --help explains a command; \"--\" ends the options.\n";

struct Command {
  const char* name;
  const char* synopsis;
  const char* help;
  // The count of files after the command word must fall within these bounds before the command
  // runs.
  std::size_t min_files, max_files;
};

// The largest size_t, so check takes any number of files from one up.
constexpr std::size_t kMany = static_cast<std::size_t>(-1);

const Command kCommands[] = {
    {"check", "DBDTOOL check FILE...",
     "Checks each file against the layout and every rule a compiled definition keeps: the\n"
     "length its counts give, the banner and version, the prefix, names and record order,\n"
     "the owner and member chains, the pairing of owner and member entries, connections,\n"
     "dimensions and lengths, key numbers and key fields. Prints \"FILE: ok\" or one line\n"
     "per fault: \"FILE: offset N: RULE: what is wrong\".\n"
     "Exit status: 0 when every file is sound, 1 otherwise, 2 for a wrong command line.\n",
     1, kMany},
    {"json", "DBDTOOL json FILE",
     "Prints the definition as one JSON document: prefix, version, the records in number\n"
     "order with their fields (type, dimension, length, offset within the record, key),\n"
     "their keys, owners and members by name, and the connections with their key fields.\n"
     "Exit status: 0 when printed, 1 when the file cannot be read or is not sound, 2 for a\n"
     "wrong command line.\n",
     1, 1},
    {"dot", "DBDTOOL dot FILE",
     "Prints the schema as a Graphviz diagram: a box per record listing its fields (key\n"
     "fields underlined and marked \"key\"), an arrow from owner to member per connection,\n"
     "labelled with its key field when it has one. Render it with: dot -Tsvg\n"
     "Exit status: 0 when printed, 1 when the file cannot be read or is not sound, 2 for a\n"
     "wrong command line.\n",
     1, 1},
    {"annotate", "DBDTOOL annotate FILE",
     "Prints a byte map of the file: one line per field of every entry, with its offset,\n"
     "its bytes in hex (the first 8), the entry, the field and the decoded value. A damaged\n"
     "file is mapped as far as its bytes go; the first fault is named at the end.\n"
     "Exit status: 0 for a sound file, 1 for a damaged or unreadable one, 2 for a wrong\n"
     "command line.\n",
     1, 1},
    {"diff", "DBDTOOL diff OLD NEW",
     "Compares two definition files and lists, per record, what was added, removed or\n"
     "changed, each marked compatible (database files made under OLD still fit NEW) or\n"
     "breaking, with the reason. Records are held by number, so a record added or renamed\n"
     "before others renumbers them, which is told once, as the ranges of record numbers that\n"
     "shift and by how much; a changed field changes the record's length or offsets;\n"
     "a changed connection changes the owner and member chains.\n"
     "Exit status: 0 when every change is compatible, 1 when any is breaking, 2 for a wrong\n"
     "command line or a file that cannot be read or is not sound.\n",
     2, 2},
    {"ddl", "DBDTOOL ddl FILE",
     "Prints a data definition source from which SCHEMAC writes a definition file identical\n"
     "to FILE, byte for byte: the prefix, the records (in the order their fields are stored),\n"
     "their fields with types, dimensions and keys, and each record's connect statements in\n"
     "the order of its member chain, which is the one order the chains allow. A sound file\n"
     "that no source can give (a banner notice SCHEMAC does not write, a name that does not\n"
     "read back as one word, a connection keyed on a field that is not the first of its\n"
     "name) is refused with a line per entry that prevents it.\n"
     "Exit status: 0 when printed, 1 when refused or the file cannot be read or is not\n"
     "sound, 2 for a wrong command line.\n",
     1, 1},
    {"header", "DBDTOOL header FILE",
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
     "sound, 2 for a wrong command line.\n",
     1, 1},
    {"lint", "DBDTOOL lint FILE",
     "Lists what makes the header SCHEMAC writes fail to compile or mislead, one line each\n"
     "with the record, the field and the reason: a field name repeated within a record, a\n"
     "name that is no C identifier, a C or C++ keyword, reserved to the compiler, a macro the\n"
     "compilers predefine or a name of <stddef.h> and <stdint.h> (the rule of the header\n"
     "command), and a record without fields (an empty struct, which ISO C rejects and C++\n"
     "sizes at 1 byte). Prints nothing when there is none.\n"
     "Exit status: 0 when nothing is found, 1 when something is or the file cannot be read\n"
     "or is not sound, 2 for a wrong command line.\n",
     1, 1},
};

const Command* find_command(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

bool is_help(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

// annotate runs on the raw bytes before read_definition, so it can map a file that is not sound.
// header, lint and ddl return their own status. Of the commands that reach here, json and dot
// always return kOk once the file is read, and the final else is reached only by dot.
int run_single(const Command& command, const std::string& path, io::Console& out,
               io::Console& err, io::FileSystem& fs) {
  std::optional<std::string> image = load_definition(fs, err, path);
  // An unreadable file gives 1, matching the exit status in each command's help.
  if (!image) return kFound;
  if (std::strcmp(command.name, "annotate") == 0) return annotate(*image, out);
  std::optional<Definition> definition = read_definition(*image, err, path);
  if (!definition) return kFound;
  if (std::strcmp(command.name, "header") == 0) return write_header(*definition, out, err);
  if (std::strcmp(command.name, "lint") == 0) return lint(*definition, out);
  if (std::strcmp(command.name, "ddl") == 0) return write_ddl(*image, *definition, out, err, path);
  if (std::strcmp(command.name, "json") == 0)
    write_json(*definition, out);
  else
    write_dot(*definition, out);
  return kOk;
}

// Both files are loaded and read even when the first fails, so each gets its message. Any failure
// returns kUsage (2), which keeps 1 meaning a breaking change.
int run_diff(const std::string& old_path, const std::string& new_path, io::Console& out,
             io::Console& err, io::FileSystem& fs) {
  std::optional<Definition> before, after;
  if (auto image = load_definition(fs, err, old_path))
    before = read_definition(*image, err, old_path);
  if (auto image = load_definition(fs, err, new_path))
    after = read_definition(*image, err, new_path);
  // Otherwise the status is print_changes's: 1 when any change is breaking, 0 when none is.
  if (!before || !after) return kUsage;
  return print_changes(compare(*before, *after), out);
}

}  // namespace

// The general help or version answer is tried first, and its status is returned when it gives one.
// A missing command and an unknown command both print the usage to standard error and give 2.
int run_dbdtool(const std::vector<std::string>& args, io::Console& out, io::Console& err,
                io::FileSystem& fs) {
  if (auto status = about::answer_help_or_version(args, "DBDTOOL", kUsageText, out)) return *status;
  if (args.empty()) {
    err.write(kUsageText);
    return kUsage;
  }
  if (is_help(args[0])) {
    out.write(kUsageText);
    return kOk;
  }
  const Command* command = find_command(args[0]);
  if (!command) {
    err.print("DBDTOOL: unknown command \"%s\"\n", printable(args[0]).c_str());
    err.write(kUsageText);
    return kUsage;
  }
  // The first "--" ends the options and is dropped, so a file may be named like one; the
  // only option is a lone --help before it.
  const auto end_of_options = std::find(args.begin() + 1, args.end(), "--");
  std::vector<std::string> files(args.begin() + 1, end_of_options);
  // Decided before the files after "--" are appended, so a "--help" after "--" is a file name.
  const bool help = files.size() == 1 && is_help(files[0]);
  if (end_of_options != args.end()) files.insert(files.end(), end_of_options + 1, args.end());
  if (help && files.size() == 1) {
    out.print("usage: %s\n%s", command->synopsis, command->help);
    return kOk;
  }
  if (files.size() < command->min_files || files.size() > command->max_files) {
    err.print("DBDTOOL %s: wrong number of files\nusage: %s\n", command->name, command->synopsis);
    return kUsage;
  }
  // check and diff have their own runners. Every other command gets the single file its bounds
  // allow.
  if (std::strcmp(command->name, "check") == 0) return run_check(files, out, err, fs);
  if (std::strcmp(command->name, "diff") == 0) return run_diff(files[0], files[1], out, err, fs);
  return run_single(*command, files[0], out, err, fs);
}

}  // namespace dbdtool
