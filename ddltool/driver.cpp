// The DDLTOOL command line: a command word, then its options and files. The command table
// holds each command's line (its options, operands and help) and handler; the usage text
// lists the table.
#include "ddltool/ddltool.h"
#include "ddltool/doc.h"
#include "ddltool/server.h"
#include "shell/program.h"

namespace ddltool {

namespace {

// A family of spellings (--format=FORM) is shown once, by its first member.
constexpr shell::OptionRow kCheckOptions[] = {
    {"--lint"},
    {"--compiler-diagnostics"},
    {.name = "--format=text", .shown_as = "--format=FORM"},
    {.name = "--format=terminal", .shown = false},
    {.name = "--format=json", .shown = false},
    {.name = "--format=sarif", .shown = false},
    {.name = "--color=always", .shown_as = "--color=WHEN"},
    {.name = "--color=never", .shown = false},
};
// Both options are allowed on one line, but run_fmt tests -w first, so "fmt -w --check" writes
// files back and never checks.
constexpr shell::OptionRow kFmtOptions[] = {
    {"-w", {}, {}, 1},
    {"--check", {}, {}, 1},
};
// The --format family is listed html first, so the usage shows it once as --format=FORM and the
// markdown spelling stays hidden.
constexpr shell::OptionRow kDocOptions[] = {
    {"-o", "DIR", "a folder", 0, "output folder"},
    {.name = "--format=html", .shown_as = "--format=FORM"},
    {.name = "--format=markdown", .shown = false},
    {"--compare", "OLD", "an older version (.ddl or .dbd)"},
};

// run_ddltool compares args[0] with each entry's name in this order, and command_list prints one
// synopsis per entry in the same order, so the order here is the order of the usage text.
const Command kCommands[] = {
    {{"check",
      "FILE...",
      "file",
      1,
      shell::kMany,
      kCheckOptions,
      {},
      "Prints each mistake of each source once, where it was made, in words that name its\n"
      "cause, with the places it relates to as notes and its fix where one is sure; errors that\n"
      "only follow from an earlier mistake are left out, and every independent mistake is\n"
      "there, also after the point where SCHEMAC stops. On a terminal each comes with its line\n"
      "and a caret under the spot, in colour unless NO_COLOR is set (--format=terminal and\n"
      "--color=always|never choose); otherwise (--format=text) one line each,\n"
      "FILE:LINE:COLUMN: error: TEXT [NUMBER] (warnings alike), and FILE:LINE:COLUMN: note:\n"
      "TEXT after it; lines and columns count from 1, columns in bytes. --format=json prints\n"
      "one JSON document, --format=sarif a SARIF 2.1.0 log. --compiler-diagnostics prints "
      "SCHEMAC's "
      "own diagnostics instead,\n"
      "exactly as it prints them (numbers, texts, lines, order). --lint adds the names and\n"
      "records that break SCHEMAC's header, as warnings [lint] on their declarations.\n"
      "Exit status: 0 when SCHEMAC would compile every source, 1 when it would fail on one (an\n"
      "error, or a stop: more than 65,535 records, fields or connections, memory), 2 for a\n"
      "wrong command line or a file that cannot be read.\n"},
     run_check},
    {{"fmt",
      "FILE...",
      "file",
      1,
      shell::kMany,
      kFmtOptions,
      {},
      "Lays each source out in the one layout: the prefix, a blank line, each struct with its\n"
      "braces and body indented by four spaces, one statement per line, comments where they\n"
      "stand. Only blanks between tokens change, so SCHEMAC writes the same files from the\n"
      "result. Prints the result; -w replaces each file that changes (all or nothing, keeping\n"
      "its mode); --check prints the name of each file that is not laid out so. The trailing\n"
      "comments of consecutive lines line up (up to column 100); the line ends are those of\n"
      "the first line. FILE - is standard input, laid out on standard output. A source with\n"
      "errors is left as it is and its diagnostics are printed on standard error.\n"
      "Exit status: 0 done (with --check: every file laid out), 1 a source with errors (or\n"
      "with --check a file not laid out), 2 for a wrong command line or a file that cannot be\n"
      "read or written.\n"},
     run_fmt},
    {{"lsp",
      "",
      "argument",
      0,
      0,
      {},
      {},
      "Runs the language server on standard input and output (JSON-RPC messages framed by\n"
      "Content-Length headers), for editors: diagnostics as you type and the features the\n"
      "manual lists. It ends on the client's exit notification or at the end of its input.\n"
      "Exit status: 0 after shutdown and exit, 1 when it ends without a shutdown.\n"},
     run_lsp},
    {{"doc",
      "FILE.ddl",
      "source",
      1,
      1,
      kDocOptions,
      {},
      "Writes the documentation site of a source into the folder DIR: index.html with the\n"
      "search and the list of records, a page per record with its layout, owners, members and\n"
      "diagram, and the connections. DIR may be new, empty or an earlier site; it is replaced\n"
      "as a whole. A source with errors gets its diagnostics and no site. --format=markdown\n"
      "writes the same content as Markdown files for wikis and code hosts (index.md, a page per\n"
      "record, connections.md) with the diagrams as SVG files beside them; --format=html (the\n"
      "default) writes the HTML site. --compare OLD adds the changes since an older version (a\n"
      "source, or a definition file): a page of changes, breaking ones first, each record's own\n"
      "changes on its page, and marks in the list of records.\n"
      "Exit status: 0 written, 1 errors in the source, 2 a wrong command line, a source or an\n"
      "older version that cannot be read (or has errors), or a folder that cannot be written.\n"},
     run_doc},
};

// Builds the general help: a "commands:" heading, one indented synopsis per entry of kCommands,
// then a pointer to per-command --help. program() calls it once and keeps the result.
std::string command_list() {
  std::string text = "commands:\n";
  for (const Command& command : kCommands)
    text += "  " + shell::synopsis("DDLTOOL", command.line) + "\n";
  text += "DDLTOOL COMMAND --help explains a command.\n";
  return text;
}

}  // namespace

// The path goes through io::terminal_safe only when the stream it is printed on is a terminal;
// piped or redirected output gets the exact bytes of the name, so a --check list can be fed to
// other tools.
std::string shown_name(const std::string& path, bool on_terminal) {
  return on_terminal ? io::terminal_safe(path) : path;
}

// Any status other than ok, such as a read failure or a file larger than ddl::MAX_SOURCE_SIZE, is
// reported on the error stream and yields nothing. run_fmt then raises its status to kUsage and
// goes on with the next file.
std::optional<std::string> load_source(const Invocation& invocation, const std::string& path) {
  io::LoadedFile loaded = io::load_whole_file(invocation.fs, path, 0, ddl::MAX_SOURCE_SIZE);
  if (loaded.status == io::LoadedFile::Status::ok) return std::string(loaded.bytes.view());
  shell::print_load_failure(invocation.err, shown_name(path, invocation.err_is_terminal), loaded,
                            "a source", ddl::MAX_SOURCE_SIZE);
  return std::nullopt;
}

// Returns kUsage so that a caller can report and leave in one statement, as run_fmt does with
// "return usage_error(...)".
int usage_error(const Invocation& invocation, std::string_view problem) {
  shell::complain("DDLTOOL", invocation.row, problem, invocation.err);
  return kUsage;
}

// The exit status is whatever lsp::serve returns. The server reads the raw input descriptor rather
// than a console and writes its framed messages on the output console.
int run_lsp(const Invocation& invocation) {
  return lsp::serve(invocation.fs, invocation.input_fd, invocation.out);
}

// Both are function-local statics, so the help text and the Program are built on the first call
// only, and later calls return the same object.
const shell::Program& program() {
  static const std::string help = command_list();
  static const shell::Program ddltool = {
      "DDLTOOL", "usage: DDLTOOL COMMAND [OPTION...] [FILE...]\n", help, kUsage};
  return ddltool;
}

// When answer_command_line_head returns a status, it has answered the head of the command line
// itself and no command runs. Otherwise args[0] names the command.
int run_ddltool(const std::vector<std::string>& args, io::Console& out, io::Console& err,
                io::FileSystem& fs, int input_fd, bool out_is_terminal, bool err_is_terminal) {
  if (auto status = shell::answer_command_line_head(program(), args, out, err, kUsage))
    return *status;
  for (const Command& command : kCommands) {
    // The match is exact and case-sensitive; an abbreviated or differently cased word falls
    // through to the unknown-command report.
    if (args[0] != command.line.name) continue;
    std::optional<shell::CommandLine> line =
        shell::read_command_line("DDLTOOL", command.line, {args.begin() + 1, args.end()}, err);
    if (!line) return kUsage;
    // --help prints this command's own help on standard output and succeeds without calling the
    // handler, whatever else the line holds.
    if (line->help) {
      shell::print_command_help("DDLTOOL", command.line, out);
      return kOk;
    }
    // The parsed line is moved into the Invocation, and the handler's result becomes the program's
    // exit status.
    return command.run(
        {std::move(*line), command.line, out, err, fs, input_fd, out_is_terminal, err_is_terminal});
  }
  // An unknown word is quoted and followed by the general help, both on the error stream, and the
  // status is kUsage, as for any wrong command line.
  err.print("DDLTOOL: unknown command \"%s\"\n", args[0].c_str());
  shell::print_help(program(), err);
  return kUsage;
}

}  // namespace ddltool
