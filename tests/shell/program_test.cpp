// The program shell: --help and --version taken only alone, the head of a command-table
// program's command line, the text of a load failure, and the guarded run that turns a fatal
// stop and exhausted memory into the program's status and message.
#include "shell/program.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "shell/about.h"

namespace {

constexpr shell::Program kProgram = {"PROG", "Usage: PROG file\n", "Does things.\n", 1};

TEST(Shell, HelpAndVersionOnlyAsTheOneArgument) {
  struct Case {
    std::vector<std::string> args;
    std::optional<int> status;
    std::string printed;
  };
  const std::string version = "PROG (schematools) " + std::string(about::toolset_version()) +
                              "\nDefinition file version 1.03\n";
  const Case cases[] = {
      {{"--help"}, 0, "Usage: PROG file\nDoes things.\n"},
      {{"--version"}, 0, version},
      {{"--help", "x"}, std::nullopt, ""},
      {{"x", "--version"}, std::nullopt, ""},
      {{"-h"}, std::nullopt, ""},
      {{}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    io::Console out;
    EXPECT_EQ(shell::answer_help_or_version(kProgram, c.args, out), c.status)
        << testing::PrintToString(c.args);
    EXPECT_EQ(out.text(), c.printed);
  }
}

// Which command lines the head settles, with what status and on which stream; the rest go on
// to the command table.
TEST(Shell, CommandLineHeadSettlesHelpVersionAndNoCommand) {
  struct Case {
    std::vector<std::string> args;
    std::optional<int> status;
    std::string out, err;
  };
  const std::string help = "Usage: PROG file\nDoes things.\n";
  const Case cases[] = {
      {{}, 2, "", help},
      {{"--help"}, 0, help, ""},
      {{"-h"}, 0, help, ""},
      {{"--version"},
       0,
       "PROG (schematools) " + std::string(about::toolset_version()) +
           "\nDefinition file version 1.03\n",
       ""},
      {{"--help", "x"}, 0, help, ""},  // a help word as the command ignores what follows
      {{"-h", "x"}, 0, help, ""},
      {{"--version", "x"}, std::nullopt, "", ""},  // "--version" is no command word
      {{"check"}, std::nullopt, "", ""},
      {{"check", "--help"}, std::nullopt, "", ""},  // the command's own help is the table's
      {{"-"}, std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    io::Console out, err;
    EXPECT_EQ(shell::answer_command_line_head(kProgram, c.args, out, err, 2), c.status)
        << testing::PrintToString(c.args);
    EXPECT_EQ(out.text(), c.out) << testing::PrintToString(c.args);
    EXPECT_EQ(err.text(), c.err) << testing::PrintToString(c.args);
  }
}

TEST(Shell, LoadFailureSaysWhyForEachStatus) {
  using Status = io::LoadedFile::Status;
  struct Case {
    Status status;
    int error;
    std::size_t reported_size;
    std::string text;
  };
  const Case cases[] = {
      {Status::ok, 0, 0, ""},
      {Status::open_failed, ENOENT, 0, "x.dbd: cannot open: No such file or directory\n"},
      {Status::open_failed, EACCES, 0, "x.dbd: cannot open: Permission denied\n"},
      {Status::no_memory, ENOMEM, 0, "x.dbd: not enough memory to load it\n"},
      {Status::read_failed, EISDIR, 0, "x.dbd: cannot read: Is a directory\n"},
      // The file ended before the length it reported.
      {Status::read_failed, 0, 0, "x.dbd: cannot read: fewer bytes than its length\n"},
      {Status::too_large, 0, 101, "x.dbd: 101 bytes, more than a thing can hold (100)\n"},
      // A pipe tells no size: it is refused at the first byte too many.
      {Status::too_large, 0, 0, "x.dbd: more bytes than a thing can hold (100)\n"},
  };
  for (const Case& c : cases) {
    io::LoadedFile loaded;
    loaded.status = c.status;
    loaded.error = c.error;
    loaded.reported_size = c.reported_size;
    io::Console err;
    shell::print_load_failure(err, "x.dbd", loaded, "a thing", 100);
    EXPECT_EQ(err.text(), c.text);
  }
}

TEST(Shell, GuardedRunEndsAFatalStopOrExhaustedMemoryWithItsStatus) {
  struct Case {
    const char* what;
    int (*body)(io::Console&);
    int status;
    std::string printed;
  };
  const Case cases[] = {
      {"a plain end",
       [](io::Console& out) {
         out.write("done\n");
         return 4;
       },
       4, "done\n"},
      {"a fatal stop, whose message is printed",
       [](io::Console& out) -> int {
         out.write("Fatal Error : stop\n");
         throw io::FatalStop{7};
       },
       7, "Fatal Error : stop\n"},
      {"exhausted memory",
       [](io::Console& out) -> int {
         out.write("begun\n");
         throw std::bad_alloc();
       },
       1, "begun\nno memory\n"},
  };
  for (const Case& c : cases) {
    io::Console out;
    EXPECT_EQ(shell::guarded(out, "no memory\n", [&] { return c.body(out); }), c.status) << c.what;
    EXPECT_EQ(out.text(), c.printed) << c.what;
  }
}

}  // namespace
