// The shell every program's main runs in: the standard streams, --help and --version, the
// usage line spelled once, the head of a command-table program's command line, the text of a
// load failure for the programs that report on standard error, the guarded run that turns a
// fatal stop or exhausted memory into the program's status and message, and the check of
// standard output at the end. Each main names its program and hands its driver to run_main.
#pragma once

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/console.h"
#include "io/fatal_stop.h"
#include "io/file_io.h"

namespace shell {

struct Program {
  const char* name;           // "CATVIEW"
  std::string_view usage;     // the usage line, as a wrong command line gets it
  std::string_view help;      // what --help prints after the usage line
  int output_failure_status;  // the status when standard output cannot be written
  // A program whose job is its files (SCHEMAC) finishes them when its reader goes away; one
  // that only reports stops quietly.
  io::ReaderGone reader_gone = io::ReaderGone::fails;
};

// Where a run prints: its results on `out` (standard output), its complaints on `err`
// (standard error, which programs bound by their report's exact text do not use), and
// whether each of them is a terminal.
struct Streams {
  io::Console& out;
  io::Console& err;
  bool out_is_terminal = false;
  bool err_is_terminal = false;
};

// Prints the usage line and the rest of the help.
void print_help(const Program& program, io::Console& out);

// When the command line is exactly "--help" or "--version", prints the help or the version
// lines and returns the status 0; any other command line gets nothing, so that a file of
// any other name is still taken as one.
[[nodiscard]] std::optional<int> answer_help_or_version(const Program& program,
                                                        const std::vector<std::string>& args,
                                                        io::Console& out);

// Whether an argument asks for help: "--help" or "-h".
bool is_help_word(std::string_view arg);

// The head of a command-table program's command line (a command word, then the command's own
// arguments): exactly "--help" or "--version" is answered as by every program; no argument
// at all prints the help on `err` and is a usage error (`usage_status`); a help word as the
// command prints the help on `out` and returns 0. Nothing when args[0] is a command to look up.
[[nodiscard]] std::optional<int> answer_command_line_head(const Program& program,
                                                          const std::vector<std::string>& args,
                                                          io::Console& out, io::Console& err,
                                                          int usage_status);

// Why a file could not be loaded, as the programs that report on standard error say it:
// "PATH: cannot open: REASON", "PATH: cannot read: REASON", "PATH: not enough memory to load
// it", or for a file beyond `limit` bytes "PATH: N bytes, more than WHAT can hold (LIMIT)"
// (without the count when the file did not tell its size). `what` names what the file should
// be: "any definition file", "a source".
void print_load_failure(io::Console& err, const std::string& path, const io::LoadedFile& loaded,
                        std::string_view what, std::size_t limit);

// Runs `body` and returns its status; a fatal stop (whose message is printed) returns its
// status, and exhausted memory prints `out_of_memory` and returns 1. The buffer is passed on
// first, which leaves it room for the message without a new allocation.
template <typename Body>
int guarded(io::Console& out, std::string_view out_of_memory, Body&& body) {
  try {
    return body();
  } catch (const io::FatalStop& stop) {
    return stop.status;
  } catch (const std::bad_alloc&) {
    out.flush();
    out.write(out_of_memory);
    return 1;
  }
}

// A program's driver, given its command line without the program's name.
using Driver = int (*)(const std::vector<std::string>& args, Streams& streams, io::FileSystem& fs);

// The whole of a main: standard output and error as consoles, the driver on the real file
// system, and the end of the program (see io::end_program).
int run_main(const Program& program, int argc, char** argv, Driver driver);

}  // namespace shell
