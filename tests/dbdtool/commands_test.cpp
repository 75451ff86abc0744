// The DBDTOOL command line and check: usage errors, help, the end of options, several files at
// once, files that cannot be loaded, and a file too large to be a definition, which is refused
// unread.
#include <sys/stat.h>

#include "shell/about.h"
#include "dbd/dbd_format.h"
#include "tests/support/sanitizer.h"
#include "tests/dbdtool/tool_harness.h"

namespace {

using testing_support::TempDir;
using tool_test::run_tool;

TEST(CommandLine, WrongCommandsAndCountsPrintTheUsageAndExit2) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Some argument lists appear twice because each case checks only part of the message: the
  // general unknown-command or count line, or the command's own usage line. The "CHECK" case shows
  // that command names are case sensitive.
  const std::vector<Case> cases = {
      {{}, "usage: DBDTOOL COMMAND FILE...\n"},
      {{"list", "a.dbd"}, "DBDTOOL: unknown command \"list\"\nusage: DBDTOOL COMMAND FILE...\n"},
      {{"CHECK", "a.dbd"}, "unknown command \"CHECK\""},
      {{"check"}, "DBDTOOL check: no file given\nusage: DBDTOOL check FILE...\n"},
      {{"json", "a.dbd", "b.dbd"}, "DBDTOOL json: one file only\n"},
      {{"diff", "a.dbd"}, "DBDTOOL diff: wrong number of files\n"},
      {{"json"}, "usage: DBDTOOL json FILE\n"},
      {{"json", "a.dbd", "b.dbd"}, "usage: DBDTOOL json FILE\n"},
      {{"dot", "a.dbd", "b.dbd"}, "usage: DBDTOOL dot FILE\n"},
      {{"annotate"}, "usage: DBDTOOL annotate FILE\n"},
      {{"diff", "a.dbd"}, "usage: DBDTOOL diff OLD NEW\n"},
      {{"diff", "a.dbd", "b.dbd", "c.dbd"}, "usage: DBDTOOL diff OLD NEW\n"},
      {{"ddl"}, "usage: DBDTOOL ddl FILE\n"},
      {{"header", "a.dbd", "b.dbd"}, "usage: DBDTOOL header FILE\n"},
      {{"lint"}, "usage: DBDTOOL lint FILE\n"},
  };
  for (const Case& c : cases) {
    auto out = run_tool(c.args);
    EXPECT_EQ(out.status, 2) << out.errors;
    // The message is searched for rather than compared whole, so a case can pin down one line of
    // it.
    EXPECT_NE(out.errors.find(c.says), std::string::npos) << out.errors;
    EXPECT_EQ(out.text, "");
  }
}

// --version is taken alone only; beside a file it is an unknown command as before.
TEST(CommandLine, VersionOnlyAsTheOneArgument) {
  auto version = run_tool({"--version"});
  EXPECT_EQ(version.status, 0);
  // --version alone prints the toolset version and the definition file version, and exits 0.
  EXPECT_EQ(version.text, "DBDTOOL (schematools) " + std::string(about::toolset_version()) +
                              "\nDefinition file version 1.03\n");
  auto beside = run_tool({"--version", "a.dbd"});
  EXPECT_EQ(beside.status, 2);
  EXPECT_EQ(beside.errors.rfind("DBDTOOL: unknown command \"--version\"\n", 0), 0u) << beside.errors;
}

TEST(CommandLine, HelpExplainsEachCommandAndExits0) {
  auto general = run_tool({"--help"});
  EXPECT_EQ(general.status, 0);
  // -h and --help give the same general help, with or without a file after them, and nothing on
  // standard error.
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"-h"}, std::vector<std::string>{"-h", "x.dbd"},
        std::vector<std::string>{"--help", "x.dbd"}}) {
    auto same = run_tool(other);
    EXPECT_EQ(same.status, 0) << other.size();
    EXPECT_EQ(same.text, general.text);
    EXPECT_EQ(same.errors, "");
  }
  for (const char* command :
       {"check", "json", "dot", "annotate", "diff", "ddl", "header", "lint"}) {
    // Every command is listed in the general help, indented by two spaces and followed by a space.
    EXPECT_NE(general.text.find(std::string("  ") + command + " "), std::string::npos);
    // Help for a single command starts with that command's usage line and describes its exit
    // status.
    auto help = run_tool({command, "--help"});
    EXPECT_EQ(help.status, 0) << command;
    EXPECT_EQ(help.text.rfind(std::string("usage: DBDTOOL ") + command, 0), 0u) << help.text;
    EXPECT_NE(help.text.find("Exit status"), std::string::npos) << help.text;
  }
}

// "--" ends the options: it is no file, and what follows it is a file even when it looks like
// an option. Only the first "--" is taken so.
TEST(CommandLine, DoubleDashEndsTheOptions) {
  TempDir dir;
  dir.write("good.dbd", tool_test::worked_example());
  const std::string good = dir.file("good.dbd");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string text, errors;
  };
  // After the first "--", "--help" and a second "--" are file names, so opening them fails with
  // status 1. The other files are still checked. json with nothing after "--" has no file and
  // exits 2.
  const std::vector<Case> cases = {
      {{"check", "--", good}, 0, good + ": ok\n", ""},
      {{"check", good, "--", good}, 0, good + ": ok\n" + good + ": ok\n", ""},
      {{"check", "--", "--help"}, 1, "", "--help: cannot open: No such file or directory\n"},
      {{"check", "--", "--", good},
       1,
       good + ": ok\n",
       "--: cannot open: No such file or directory\n"},
      {{"diff", "--", good, good}, 0, "no changes\n", ""},
      {{"json", "--"}, 2, "", "DBDTOOL json: no file given\nusage: DBDTOOL json FILE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    auto out = run_tool(c.args);
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.errors, c.errors);
  }
  // Before any "--", --help is still an option, even when a "--" follows it.
  EXPECT_EQ(run_tool({"check", "--help", "--"}).text.rfind("usage: DBDTOOL check", 0), 0u);
}

TEST(Check, ReportsEachFileAndExits1WhenAnyIsNotSound) {
  TempDir dir;
  dir.write("good.dbd", tool_test::worked_example());
  std::string bad = tool_test::worked_example();
  // In a field entry, 37 = 1 + 2 + 2 + 32 is the offset of the key number, so the fault names
  // offset 339. The flags byte is at 39, so field 1's flags are at 381.
  tool_test::put_u16(bad, 302 + 37, 3);  // field 0 (amount, no key) with key number 3
  bad[302 + 40 + 39] = 0x03;             // field 1 with an unknown flag bit
  dir.write("bad.dbd", bad);
  auto out = run_tool({"check", dir.file("good.dbd"), dir.file("bad.dbd"), dir.file("good.dbd")});
  EXPECT_EQ(out.status, 1);
  const std::string good = dir.file("good.dbd"), badp = dir.file("bad.dbd");
  // Each finding is printed on its own line with the file's path, in file order. One unsound file
  // makes the whole run exit 1.
  EXPECT_EQ(out.text, good + ": ok\n" + badp +
                          ": offset 339: key-number: field 0 is no key but has key number 3\n" +
                          badp + ": offset 381: key-flags: field 1: unknown flag bits\n" + good +
                          ": ok\n");
  EXPECT_EQ(run_tool({"check", good, good}).status, 0);
}

TEST(Check, FilesThatCannotBeLoadedAreNamedAndCountAsFaults) {
  TempDir dir;
  dir.write("good.dbd", tool_test::worked_example());
  // A file that cannot be opened is reported on standard error and counts as a fault, and the
  // files after it are still checked.
  auto missing = run_tool({"check", dir.file("none.dbd"), dir.file("good.dbd")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.errors, dir.file("none.dbd") + ": cannot open: No such file or directory\n");
  EXPECT_EQ(missing.text, dir.file("good.dbd") + ": ok\n");
  // A directory opens but cannot be read, so annotate prints no map.
  auto directory = run_tool({"annotate", dir.path()});
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.text, "");
  EXPECT_NE(directory.errors.find(dir.path() + ": cannot read"), std::string::npos)
      << directory.errors;
  // For diff, a file that cannot be loaded exits 2, not 1.
  auto diff = run_tool({"diff", dir.file("good.dbd"), dir.file("none.dbd")});
  EXPECT_EQ(diff.status, 2);
  EXPECT_EQ(diff.text, "");
  EXPECT_EQ(diff.errors, dir.file("none.dbd") + ": cannot open: No such file or directory\n");
}

// A file system whose files all claim to be larger than any definition; reads are counted.
class HugeFiles : public io::FileSystem {
 public:
  // The file's size is reported one byte past the largest definition file, so the size check fails
  // before anything is read.
  int fstat(int fd, struct stat* info) override {
    int result = io::FileSystem::fstat(fd, info);
    if (result == 0) info->st_size = static_cast<off_t>(dbd::MAX_FILE_SIZE) + 1;
    return result;
  }
  // Reads are counted so the test can show that a refused file is never read.
  ssize_t read(int fd, void* buffer, std::size_t size) override {
    ++reads;
    return io::FileSystem::read(fd, buffer, size);
  }
  int reads = 0;
};

TEST(Check, AFileLargerThanAnyDefinitionIsRefusedUnread) {
  TempDir dir;
  dir.write("big.dbd", tool_test::worked_example());
  HugeFiles fs;
  for (const char* command : {"check", "json", "dot", "annotate"}) {
    auto out = run_tool({command, dir.file("big.dbd")}, fs);
    EXPECT_EQ(out.status, 1) << command;
    // MAX_FILE_SIZE is 128 + 65535 * 98 = 6422558, so the reported size is 6422559.
    EXPECT_EQ(out.errors, dir.file("big.dbd") +
                              ": 6422559 bytes, more than any definition file can hold (6422558)\n");
  }
  EXPECT_EQ(run_tool({"diff", dir.file("big.dbd"), dir.file("big.dbd")}, fs).status, 2);
  // Across all five commands, none of them read the file.
  EXPECT_EQ(fs.reads, 0);
  // 128 header bytes and 65535 entries of each kind.
  EXPECT_EQ(dbd::MAX_FILE_SIZE, 128u + 65535u * (46 + 4 + 8 + 40));
}

// A file the address space has no room for: the memory message, in a child process whose
// address space is limited to a little more than it already uses.
TEST(Check, AFileThatDoesNotFitInMemoryIsNamed) {
  // The address sanitizer reserves more address space than the limit allows.
  SKIP_UNDER_ADDRESS_SANITIZER("the address sanitizer reserves more address space than a limit");
  TempDir dir;
  // A zero-filled file of exactly MAX_FILE_SIZE passes the size check, so loading it is attempted.
  dir.write("big.dbd", std::string(dbd::MAX_FILE_SIZE, '\0'));
  // The child gets only 1 MiB (1u << 20) beyond the address space it already uses. Loading the
  // 6422558-byte file therefore has to fail with the memory message.
  int outcome = testing_support::run_in_child_with_room(1u << 20, [&] {
    auto out = run_tool({"check", dir.file("big.dbd")});
    return out.status == 1 && out.errors == dir.file("big.dbd") + ": not enough memory to load it\n";
  });
  EXPECT_EQ(outcome, 0) << "100: the child could not set its limit";
}

TEST(Check, TheBundledExampleIsSound) {
  TempDir dir;
  dir.write("library.dbd", tool_test::library_example());
  auto out = run_tool({"check", dir.file("library.dbd")});
  EXPECT_EQ(out.status, 0);
  // The bundled library example checks clean: exit 0 and a single "ok" line.
  EXPECT_EQ(out.text, dir.file("library.dbd") + ": ok\n");
}

}  // namespace
