// File names on a terminal: check and fmt show each control byte of a name as '?' on a stream
// that is a terminal, so that a file named with escapes (a cloned repository's) cannot clear
// the screen or retitle the window; to a pipe or a file, and inside JSON, the name is as given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "ddltool/ddltool.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

// A screen clear, a window title ended by BEL, and DEL.
const std::string kHostile = "x\x1b[2J\x1b]0;pwned\x07\x7f.ddl";
const std::string kShown = "x?[2J?]0;pwned??.ddl";

struct Outcome {
  int status;
  std::string out, err;
};

Outcome run(const std::vector<std::string>& args, bool out_terminal, bool err_terminal) {
  io::Console out, err;
  int status =
      ddltool::run_ddltool(args, out, err, io::real_file_system(), 0, out_terminal, err_terminal);
  return {status, out.text(), err.text()};
}

// Whether the text holds a byte a terminal obeys (line feeds aside).
bool holds_control(const std::string& text) {
  for (char c : text)
    if (c != '\n' && io::is_terminal_control(static_cast<unsigned char>(c))) return true;
  return false;
}

TEST(TerminalNames, ControlBytesOfNamesShowAsQuestionMarksOnATerminalOnly) {
  TempDir dir;
  // Each operand is a prefix and the hostile name; the prefix says what it is.
  auto named = [&dir](const std::string& prefix) { return dir.file(prefix + kHostile); };
  testing_support::write_file(named("broken"), "prefix p;\nstruct a { int b };\n");
  testing_support::write_file(named("loose"), "prefix p; struct a { int b; };");
  ASSERT_EQ(::mkfifo(named("fifo").c_str(), 0600), 0);
  const std::string error = "@:2:17: error: expected ';' after \"b\" [102]\n";
  const std::string under = "       | " + std::string(16, ' ');
  struct Case {
    const char* what;
    std::vector<std::string> args;  // the last is the operand
    bool on_err;                    // the name is printed on standard error, else on output
    int status;
    std::string printed;  // with @ for the name
  };
  const Case cases[] = {
      {"check's lines", {"check", "--format=text", named("broken")}, false, 1, error},
      {"check's caret form",
       {"check", "--format=terminal", "--color=never", named("broken")},
       false,
       1,
       error + "     2 | struct a { int b };\n" + under + "^\n" + under + ";\n"},
      {"fmt --check", {"fmt", "--check", named("loose")}, false, 1, "@\n"},
      {"a source fmt leaves as it is", {"fmt", named("broken")}, true, 1, error},
      {"a file that cannot be read",
       {"check", named("missing")},
       true,
       2,
       "@: cannot open: No such file or directory\n"},
      {"fmt -w on a FIFO",
       {"fmt", "-w", named("fifo")},
       true,
       2,
       "@: is a FIFO; -w writes back regular files only\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string& name = c.args.back();
    for (bool terminal : {true, false}) {
      SCOPED_TRACE(terminal ? "on a terminal" : "to a pipe");
      Outcome o = run(c.args, !c.on_err && terminal, c.on_err && terminal);
      EXPECT_EQ(o.status, c.status);
      const std::string shown =
          terminal ? name.substr(0, name.size() - kHostile.size()) + kShown : name;
      std::string expected = c.printed;
      for (std::size_t n; (n = expected.find('@')) != std::string::npos;)
        expected.replace(n, 1, shown);
      EXPECT_EQ(c.on_err ? o.err : o.out, expected);
      EXPECT_EQ(holds_control(c.on_err ? o.err : o.out), !terminal);
    }
  }
  // JSON escapes the name's controls itself and keeps the name as it is.
  Outcome json = run({"check", "--format=json", named("broken")}, true, true);
  EXPECT_NE(json.out.find("x\\u001b[2J\\u001b]0;pwned\\u0007\x7f.ddl"), std::string::npos)
      << json.out;
  EXPECT_EQ(json.out.find_first_of("\x1b\x07"), std::string::npos);
}

// The programs as a user runs them: on a real terminal, standard output and standard error
// both, the names are made safe; through a pipe they are as given.
TEST(TerminalNames, OnARealTerminalAndThroughAPipe) {
  TempDir dir;
  const std::string broken = dir.file(kHostile);
  const std::string missing = dir.file("missing" + kHostile);
  testing_support::write_file(broken, "prefix p;\nstruct a { int b };\n");
  const std::vector<std::string> quiet = {"NO_COLOR=1"};

  const std::string checked = testing_support::run_on_terminal(testing_support::kDdltool,
                                                               {"check", broken, missing}, quiet);
  EXPECT_NE(checked.find(dir.file(kShown) + ":2:17: error: expected ';' after \"b\" [102]\n"),
            std::string::npos)
      << checked;
  EXPECT_NE(checked.find(dir.file("missing" + kShown) + ": cannot open: "), std::string::npos)
      << checked;
  EXPECT_FALSE(holds_control(checked)) << checked;
  const std::string listed =
      testing_support::run_on_terminal(testing_support::kDdltool, {"fmt", "--check", broken});
  EXPECT_NE(listed.find(dir.file(kShown) + ":2:17: error: "), std::string::npos) << listed;
  EXPECT_FALSE(holds_control(listed)) << listed;

  auto piped = testing_support::run_program(testing_support::kDdltool, {"check", broken, missing});
  EXPECT_EQ(piped.status, 2);
  EXPECT_EQ(piped.stdout_text, broken + ":2:17: error: expected ';' after \"b\" [102]\n");
  EXPECT_EQ(piped.stderr_text, missing + ": cannot open: No such file or directory\n");
}

// The caret form shows the source's own line: a control byte in a comment on it, or in the
// text a message quotes, is shown as '?' too, and a character of several bytes stays whole.
TEST(TerminalNames, ControlBytesOfTheShownLineShowAsQuestionMarks) {
  TempDir dir;
  const std::string source = dir.file("a.ddl");
  testing_support::write_file(source,
                              "prefix p;\nstruct a { int b } /* \x1b]0;pwned\x07 caf\xC3\xA9 */\n"
                              "struct \x1b[2J c { int d; };\n");
  Outcome o = run({"check", "--format=terminal", "--color=never", source}, true, true);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.out.find("     2 | struct a { int b } /* ?]0;pwned? caf\xC3\xA9 */\n"),
            std::string::npos)
      << o.out;
  EXPECT_FALSE(holds_control(o.out)) << o.out;
}

}  // namespace
