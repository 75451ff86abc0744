// DDLTOOL check's and fmt's command lines past the usual ones: "--" before a file whose name
// begins with '-', the later of two formats, fmt's unknown options, a file that cannot be
// read among ones that can, and each way a source can fail to load.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ddltool/ddltool.h"
#include "tests/support/memory_fs.h"
#include "tests/support/run_program.h"
#include "tests/support/sanitizer.h"

namespace {

using testing_support::MemoryFileSystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome run(const std::vector<std::string>& args, MemoryFileSystem& fs) {
  io::Console out, err;
  Outcome outcome;
  outcome.status = ddltool::run_ddltool(args, out, err, fs);
  outcome.out = out.text();
  outcome.err = err.text();
  return outcome;
}

const std::string kTidy = "prefix p;\n\nstruct a\n    {\n    int b;\n    };\n";
const std::string kUntidy = "prefix p; struct a { int b; };";

TEST(DdltoolCommandLines, OptionsFilesAndUnreadableFilesAmongOthers) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out, err;  // the whole of standard output; the start of standard error
  };
  const Case cases[] = {
      {"check: after --, a name that begins with '-' is a file",
       {"check", "--", "-x.ddl"},
       1,
       "-x.ddl:2:20: error: record does not exist \"zz\" [113]\n",
       ""},
      {"check: the later format counts",
       {"check", "--format=json", "--format=text", "-", "--", "-x.ddl"},
       2,
       "-x.ddl:2:20: error: record does not exist \"zz\" [113]\n",
       "-: cannot open: No such file or directory\n"},
      {"fmt: after --, a name that begins with '-' is a file",
       {"fmt", "--", "-t.ddl"},
       0,
       kTidy,
       ""},
      {"fmt: an unknown option",
       {"fmt", "--wide", "t.ddl"},
       2,
       "",
       "DDLTOOL fmt: unknown option \"--wide\"\nusage: DDLTOOL fmt"},
      {"fmt: a missing file does not keep the others from being formatted",
       {"fmt", "missing.ddl", "u.ddl"},
       2,
       kTidy,
       "missing.ddl: cannot open: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.files["-x.ddl"] = "prefix p;\nstruct a { connect zz; };\n";
    fs.files["-t.ddl"] = kUntidy;
    fs.files["u.ddl"] = kUntidy;
    fs.files["t.ddl"] = kTidy;
    Outcome outcome = run(c.args, fs);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err.rfind(c.err, 0), 0u) << outcome.err;
    EXPECT_EQ(fs.open_count(), 0u);
  }
}

TEST(DdltoolCommandLines, EachWayASourceFailsToLoad) {
  struct Case {
    const char* what;
    void (*arrange)(MemoryFileSystem&);
    std::string err;
  };
  const Case cases[] = {
      {"a read that fails", [](MemoryFileSystem& fs) { fs.read_errno = EIO; },
       "a.ddl: cannot read: Input/output error\n"},
      {"a file longer than a source can be",
       [](MemoryFileSystem& fs) { fs.stated_size = off_t{2147483647}; },
       "a.ddl: 2147483647 bytes, more than a source can hold (2147483646)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* command : {"check", "fmt"}) {
      MemoryFileSystem fs;
      fs.files["a.ddl"] = kTidy;
      c.arrange(fs);
      Outcome outcome = run({command, "a.ddl"}, fs);
      EXPECT_EQ(outcome.status, 2) << command;
      EXPECT_EQ(outcome.err, c.err) << command;
      EXPECT_EQ(outcome.out, "") << command;
    }
  }
}

// A length the address space cannot hold: the load fails for memory, said as such. Run in a
// child process whose address space is limited to a little more than it already uses.
TEST(DdltoolCommandLines, NoMemoryToLoadASource) {
  SKIP_UNDER_ADDRESS_SANITIZER("the address sanitizer reserves more address space than a limit");
  int outcome = testing_support::run_in_child_with_room(16u << 20, [] {
    MemoryFileSystem fs;
    fs.files["a.ddl"] = kTidy;
    fs.stated_size = off_t{1} << 30;
    Outcome run_outcome = run({"check", "a.ddl"}, fs);
    return run_outcome.status == 2 && run_outcome.err == "a.ddl: not enough memory to load it\n";
  });
  EXPECT_EQ(outcome, 0) << "100: the child could not set its limit";
}

}  // namespace
