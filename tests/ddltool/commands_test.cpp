// The DDLTOOL command line: help, version, wrong commands, and the server run on an input
// that arrives in small pieces.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddltool/ddltool.h"
#include "tests/ddltool/lsp_harness.h"
#include "tests/support/memory_fs.h"

namespace {

// What one run of the tool left: its exit status, what it wrote to standard output (text) and to
// standard error (errors).
struct Outcome {
  int status = -1;
  std::string text, errors;
};

// Each call gets its own fresh consoles, so no output carries over between runs that share `fs`;
// input_fd is 0 unless a test opens a descriptor in `fs`.
Outcome run(const std::vector<std::string>& args, io::FileSystem& fs, int input_fd = 0) {
  io::Console console, errors;
  Outcome outcome;
  outcome.status = ddltool::run_ddltool(args, console, errors, fs, input_fd);
  outcome.text = console.text();
  outcome.errors = errors.text();
  return outcome;
}

TEST(DdltoolCommands, HelpVersionAndWrongCommandLines) {
  testing_support::MemoryFileSystem fs;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* begins;  // the output, or with status 2 the complaint
  };
  // Status 0 cases check standard output, status 2 cases check standard error; an empty argument
  // list is an error yet still prints the usage.
  const Case cases[] = {
      {{}, 2, "usage: DDLTOOL COMMAND"},
      {{"--help"}, 0, "usage: DDLTOOL COMMAND"},
      {{"-h"}, 0, "usage: DDLTOOL COMMAND"},
      {{"--version"}, 0, "DDLTOOL (schematools) "},
      {{"lsp", "--help"}, 0, "usage: DDLTOOL lsp\nRuns the language server"},
      {{"check", "-h"},
       0,
       "usage: DDLTOOL check [--lint] [--compiler-diagnostics] [--format=FORM] [--color=WHEN] "
       "FILE..."},
      {{"fmt", "--help"}, 0, "usage: DDLTOOL fmt [-w | --check] FILE..."},
      {{"lsp", "x"}, 2, "DDLTOOL lsp: takes no arguments"},
      {{"check"}, 2, "DDLTOOL check: no file given\nusage:"},
      {{"check", "--nosuch", "a.ddl"}, 2, "DDLTOOL check: unknown option \"--nosuch\""},
      {{"fmt", "-w", "--check", "a.ddl"}, 2, "DDLTOOL fmt: -w and --check exclude each other"},
      {{"fmt"}, 2, "DDLTOOL fmt: no file given"},
      {{"check", "missing.ddl"}, 2, "missing.ddl: cannot open: No such file or directory"},
      {{"nosuch"}, 2, "DDLTOOL: unknown command \"nosuch\"\nusage:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome outcome = run(c.args, fs);
    EXPECT_EQ(outcome.status, c.status);
    // With status 2 the complaint goes to standard error, while help and version text go to
    // standard output.
    const std::string& shown = c.status == 2 ? outcome.errors : outcome.text;
    // rfind with position 0 only tries a match starting at index 0, so this compares a prefix: it
    // returns 0 exactly when the stream begins with `begins`.
    EXPECT_EQ(shown.rfind(c.begins, 0), 0u) << shown;
  }
}

TEST(DdltoolCommands, ServerReadsItsInputInPieces) {
  using lsp_test::framed;
  testing_support::MemoryFileSystem fs;
  // The last request is a second shutdown sent after exit; if the server answered it, the reply
  // count below would be 3.
  fs.files["in"] =
      framed(lsp_test::request(1, "initialize", {{"capabilities", lsp_test::Json::object()}})) +
      framed(lsp_test::request(2, "shutdown")) + framed(lsp_test::notification("exit")) +
      framed(lsp_test::request(3, "shutdown"));
  // These two settings change how `fs` serves reads of "in", so the server must assemble framed
  // messages across several short reads.
  fs.piece = 7;
  fs.interrupt_once = true;
  int fd = fs.open("in", O_RDONLY, 0);
  Outcome outcome = run({"lsp"}, fs, fd);
  EXPECT_EQ(outcome.status, 0);
  std::vector<lsp_test::Json> replies = lsp_test::messages_of(outcome.text);
  // replies[0] answers initialize (id 1) and replies[1] answers shutdown.
  ASSERT_EQ(replies.size(), 2u);  // nothing after exit
  EXPECT_EQ(replies[1]["id"], 2);
  // Without shutdown the end of the input ends the server with status 1.
  fs.files["in2"] =
      framed(lsp_test::request(1, "initialize", {{"capabilities", lsp_test::Json::object()}}));
  // "in2" is read through the same `fs`, so the same read settings apply.
  EXPECT_EQ(run({"lsp"}, fs, fs.open("in2", O_RDONLY, 0)).status, 1);
}

}  // namespace
