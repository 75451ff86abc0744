// DDLTOOL: works on data definition sources as an editor and a build need them: a language
// server, a checker whose diagnostics carry columns, and a formatter. run_ddltool reads the
// command line and runs the command's row of the command table; the main program is a thin
// call to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ddl/analysis.h"
#include "io/console.h"
#include "io/file_io.h"
#include "shell/command_line.h"
#include "shell/program.h"

namespace ddltool {

// Exit statuses shared by every command.
inline constexpr int kOk = 0;
inline constexpr int kFound = 1;  // errors in a source, an unformatted file
inline constexpr int kUsage = 2;  // a wrong command line or a file that cannot be read

// What a command works with: its command line as its row read it, the row (for complaints of
// its own), where its results and its complaints go, the files, and the input a server reads
// its client from.
struct Invocation {
  shell::CommandLine line;
  const shell::CommandRow& row;
  io::Console& out;
  io::Console& err;
  io::FileSystem& fs;
  int input_fd = 0;
  bool out_is_terminal = false;  // `out` is a terminal (check then shows carets)
  bool err_is_terminal = false;  // `err` is a terminal
};

// A file name as a stream shows it: on a terminal with each control byte as '?', so that a
// crafted name cannot clear the screen or retitle the window; elsewhere as it is.
std::string shown_name(const std::string& path, bool on_terminal);

// One row of the command table: the command line (shell/command_line.h) and the handler,
// which returns the exit status.
struct Command {
  shell::CommandRow line;
  int (*run)(const Invocation& invocation);
};

// A complaint about the command line, in the form every command makes it; returns kUsage.
int usage_error(const Invocation& invocation, std::string_view problem);

// check [--lint] [--compiler-diagnostics] [--format=...] FILE...: the diagnostics for a person
// (or the compiler's), with their notes and fixes.
int run_check(const Invocation& invocation);
// fmt [-w | --check] FILE...: the one layout.
int run_fmt(const Invocation& invocation);
// lsp: the language server on the input and `out`.
int run_lsp(const Invocation& invocation);

// The diagnostics of a file that check (and fmt and doc, which refuse a source with errors)
// show: the first kMostFindings, then a count of the rest, so that a source of millions of
// errors costs no more than its analysis.
inline constexpr std::size_t kMostFindings = 1000;
inline constexpr ddl::DiagnosticLimit kPrintedDiagnostics{kMostFindings, true};
// The compiler's analysis, which decides whether the source fails, keeps what SCHEMAC prints.
inline constexpr ddl::DiagnosticLimit kCompilerDiagnostics{SIZE_MAX, false};

// Prints the diagnostics of a source as check does (a person's, with `lint` the header hazards),
// one line each: FILE:LINE:COLUMN: error: TEXT [NUMBER], and its notes after it; past
// kMostFindings, one line that counts the rest. `analysis` is the compiler's.
void print_diagnostics(const std::string& path, const ddl::Analysis& analysis, bool lint,
                       io::Console& out);

// Loads a source whole; on failure says why on `err` ("FILE: cannot open: REASON").
std::optional<std::string> load_source(const Invocation& invocation, const std::string& path);

// The program as the shell knows it: its name, usage line and command list.
const shell::Program& program();

// Runs DDLTOOL with the command-line arguments (without the program name).
int run_ddltool(const std::vector<std::string>& args, io::Console& out, io::Console& err,
                io::FileSystem& fs, int input_fd = 0, bool out_is_terminal = false,
                bool err_is_terminal = false);

}  // namespace ddltool
