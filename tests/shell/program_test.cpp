// The program shell: --help and --version taken only alone, and the guarded run that turns a
// fatal stop and exhausted memory into the program's status and message.
#include "shell/program.h"

#include <gtest/gtest.h>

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
