// The lister's command line and the loading of the definition file: usage, open and read
// failures (real and injected), files delivered in pieces, files of any length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>

#include "dbd/dbd_format.h"
#include "lister/help.h"
#include "lister/lister.h"
#include "shell/about.h"
#include "tests/lister/dbd_image.h"
#include "tests/support/run_program.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"

namespace {

using lister_test::account_example;
using lister_test::count_lines;
using testing_support::MemoryFileSystem;

const std::string kTitle = "Database Definition Display Utility\n\n";

struct Listing {
  int status;
  std::string out;
};

Listing list(io::FileSystem& fs, const std::vector<std::string>& args) {
  io::Console console;
  const int status = catview::run_catview(args, console, fs);
  return {status, console.text()};
}

TEST(ListerCommandLine, NotExactlyOneArgumentPrintsOnlyTheUsage) {
  for (const auto& args :
       std::vector<std::vector<std::string>>{{}, {"acct.dbd", "acct.dbd"}, {"a", "b", "c"}}) {
    MemoryFileSystem fs;
    fs.files["acct.dbd"] = account_example();
    const Listing run = list(fs, args);
    EXPECT_EQ(run.status, 1) << args.size() << " arguments";
    EXPECT_EQ(run.out, "Usage: CATVIEW filename.dbd\n") << args.size() << " arguments";
    EXPECT_EQ(fs.opens, 0) << "no file is opened after a usage error";
  }
}

TEST(ListerCommandLine, BuiltProgramGivesUsageAndStatusOne) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"one.dbd", "two.dbd"}}) {
    const auto result = testing_support::run_program(testing_support::kCatview, args);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.stdout_text, "Usage: CATVIEW filename.dbd\n");
  }
}

// Only the exact single arguments are options, even when a file of that name exists; any
// other command line means what it always has: a file named "-h" is listed, and an option
// beside another argument is a usage error.
TEST(ListerCommandLine, HelpAndVersionOnlyAsTheOneArgument) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string printed;  // what the output begins with
    int opens;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, std::string(catview::PROGRAM.usage) + std::string(catview::PROGRAM.help), 0},
      {{"--version"},
       0,
       "CATVIEW (schematools) " + std::string(about::toolset_version()) +
           "\nDefinition file version 1.03\n",
       0},
      {{"--help", "-h"}, 1, "Usage: CATVIEW filename.dbd\n", 0},
      {{"-h", "--version"}, 1, "Usage: CATVIEW filename.dbd\n", 0},
      {{"-h"}, 0, kTitle, 1},
      {{"--HELP"}, 0, kTitle, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    MemoryFileSystem fs;
    for (const char* name : {"--help", "--version", "-h", "--HELP"})
      fs.files[name] = account_example();
    const Listing run = list(fs, c.args);
    EXPECT_EQ(run.status, c.status);
    if (c.opens == 0)
      EXPECT_EQ(run.out, c.printed);
    else
      EXPECT_EQ(run.out.rfind(c.printed, 0), 0u) << run.out;
    EXPECT_EQ(fs.opens, c.opens);
  }
  EXPECT_EQ(catview::PROGRAM.usage, "Usage: CATVIEW filename.dbd\n");
}

TEST(ListerCommandLine, PathIsUsedUnchanged) {
  MemoryFileSystem fs;
  fs.files["schema"] = account_example();  // no extension, none added
  fs.files["other.dbd.dbd"] = account_example();
  Listing run = list(fs, {"schema"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind(kTitle, 0), 0u);

  run = list(fs, {"other.dbd"});  // ".dbd" is not stripped or doubled
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Fatal Error (2) : opening [other.dbd]\n");
}

// Paths the real file system cannot list, in process with the absolute path and through the
// built program with the path as given: the message names the path exactly as it was given
// and the C library's error number.
TEST(ListerLoad, PathsThatCannotBeOpenedOrReadNameThePathAndTheErrorNumber) {
  struct Case {
    const char* what;
    std::string path;
    const char* failure;  // "(N) : opening" or "(N) : reading"
  };
  const Case cases[] = {
      {"missing file", "nothere.dbd", "(2) : opening"},
      {"missing file without an extension", "nothere", "(2) : opening"},
      {"path through a file", "plain.dbd/x.dbd", "(20) : opening"},
      {"directory, which opens but cannot be read", "dir.dbd", "(21) : reading"},
  };
  testing_support::TempDir dir;
  dir.write("plain.dbd", account_example());
  std::filesystem::create_directory(dir.file("dir.dbd"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Listing run = list(io::real_file_system(), {dir.file(c.path)});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, std::string("Fatal Error ") + c.failure + " [" + dir.file(c.path) + "]\n");

    const auto result = testing_support::run_program(testing_support::kCatview, {c.path},
                                                     {.working_dir = dir.path()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.stdout_text, std::string("Fatal Error ") + c.failure + " [" + c.path + "]\n");
  }
}

TEST(ListerLoad, InjectedOpenFailureCarriesItsErrorNumber) {
  MemoryFileSystem fs;
  fs.files["acct.dbd"] = account_example();
  fs.open_errno = EACCES;
  const Listing run = list(fs, {"acct.dbd"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Fatal Error (13) : opening [acct.dbd]\n");
}

TEST(ListerLoad, InjectedReadFailuresCarryTheirErrorNumber) {
  struct Case {
    const char* what;
    int error;
    std::size_t after;
    const char* expected;
  };
  const Case cases[] = {
      {"at the first byte", EIO, 0, "Fatal Error (5) : reading [acct.dbd]\n"},
      {"inside the header", EIO, 100, "Fatal Error (5) : reading [acct.dbd]\n"},
      {"one byte before the end", ENOMEM, 501, "Fatal Error (12) : reading [acct.dbd]\n"},
      {"inside the fields", EFAULT, 400, "Fatal Error (14) : reading [acct.dbd]\n"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    fs.files["acct.dbd"] = account_example();
    fs.read_errno = c.error;
    fs.fail_read_after = c.after;
    const Listing run = list(fs, {"acct.dbd"});
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, c.expected) << c.what;
    EXPECT_EQ(fs.opens, fs.closes) << c.what << ": the file is closed again";
  }
}

// The length a file states is only a hint: a file that ends one byte before it is what
// arrived, and the load of that shorter file goes on to the damage check like any other.
TEST(ListerLoad, FileEndingBeforeItsStatedLengthIsTakenAsItEnds) {
  MemoryFileSystem fs;
  fs.files["acct.dbd"] = account_example();
  fs.stop_early = true;
  const Listing run = list(fs, {"acct.dbd"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Fatal Error : [acct.dbd] too short for its counts (501 bytes, 502 needed)\n");
  EXPECT_EQ(fs.opens, 1);
  EXPECT_EQ(fs.closes, 1);
}

// A stated length beyond the largest definition file is refused unread: the size message,
// no read, and the file closed again. At the largest length itself the file is read.
TEST(ListerLoad, LengthBeyondAnyDefinitionIsRefusedUnread) {
  const off_t largest = static_cast<off_t>(dbd::MAX_FILE_SIZE);
  for (off_t stated :
       {largest + 1, off_t{1} << 32, off_t{1} << 62, std::numeric_limits<off_t>::max()}) {
    MemoryFileSystem fs;
    fs.files["acct.dbd"] = account_example();
    fs.stated_size = stated;
    const Listing run = list(fs, {"acct.dbd"});
    EXPECT_EQ(run.status, 1) << stated;
    EXPECT_EQ(run.out, "Fatal Error : [acct.dbd] is larger than 6422558 bytes\n") << stated;
    EXPECT_EQ(fs.reads, 0) << stated;
    EXPECT_EQ(fs.closes, fs.opens) << stated;
  }
  MemoryFileSystem fs;
  fs.files["acct.dbd"] = account_example();
  fs.stated_size = largest;
  const Listing run = list(fs, {"acct.dbd"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.rfind(kTitle, 0), 0u);
}

// Out of memory while loading (a file the address space has no room for) and while printing
// (a file of 65,535 records whose report has none): the memory message, after whatever was
// printed. Each listing runs in a child process whose address space is limited to a little
// more than it already uses.
TEST(ListerLoad, RunningOutOfMemoryGivesTheMemoryMessage) {
  SKIP_UNDER_ADDRESS_SANITIZER("the address sanitizer reserves more address space than a limit");
  std::string many_records(dbd::HEADER_SIZE + dbd::RECORD_SIZE * dbd::MAX_COUNT, '\0');
  many_records[dbd::header_at::record_count] = '\xff';
  many_records[dbd::header_at::record_count + 1] = '\xff';
  struct Case {
    const char* what;
    std::string image;
    unsigned long long room;
    bool report_begun;  // the title was printed before memory ran out
  };
  const Case cases[] = {
      {"loading", std::string(dbd::MAX_FILE_SIZE, '\0'), 1u << 20, false},
      {"printing", many_records, 6u << 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.files["big.dbd"] = c.image;
    int outcome = testing_support::run_in_child_with_room(c.room, [&] {
      const Listing run = list(fs, {"big.dbd"});
      const std::string message = "Fatal Error (12) : insufficient memory\n";
      return run.status == 1 && run.out.size() >= message.size() &&
             run.out.compare(run.out.size() - message.size(), message.size(), message) == 0 &&
             fs.closes == 1 && (run.out.rfind(kTitle, 0) == 0) == c.report_begun;
    });
    EXPECT_EQ(outcome, 0) << "100: the child could not set its limit";
  }
}

TEST(ListerLoad, FileDeliveredInPiecesOrAfterAnInterruptionIsListedWhole) {
  io::Console whole;
  {
    MemoryFileSystem fs;
    fs.files["acct.dbd"] = account_example();
    ASSERT_EQ(catview::run_catview({"acct.dbd"}, whole, fs), 0);
    EXPECT_EQ(fs.closes, 1);
  }
  for (std::size_t piece : {1u, 7u, 128u, 501u}) {
    MemoryFileSystem fs;
    fs.files["acct.dbd"] = account_example();
    fs.piece = piece;
    fs.interrupt_once = piece == 7;
    const Listing run = list(fs, {"acct.dbd"});
    EXPECT_EQ(run.status, 0) << "pieces of " << piece;
    EXPECT_EQ(run.out, whole.text()) << "pieces of " << piece;
    EXPECT_EQ(fs.opens, 1);
    EXPECT_EQ(fs.closes, 1) << "the file is closed before the report";
  }
}

TEST(ListerLoad, SuccessfulListingEndsWithStatusZeroAndClosesTheFile) {
  MemoryFileSystem fs;
  fs.files["acct.dbd"] = account_example();
  const Listing run = list(fs, {"acct.dbd"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count_lines(run.out), 34u);
  EXPECT_EQ(fs.opens, 1);
  EXPECT_EQ(fs.closes, 1);
}

// 8 records and 1626 fields make a file of exactly 65,536 bytes, one more than a 16-bit
// length holds; every row must still be there.
TEST(ListerLoad, FileOfExactly65536BytesIsListedWhole) {
  std::vector<lister_test::Rec> records;
  for (int n = 0; n < 8; ++n)
    records.push_back({"rec" + std::to_string(n)});
  records[7].field_total = 1626;
  records[7].length = 1626;
  std::vector<lister_test::Fld> fields;
  for (int n = 0; n < 1626; ++n)
    fields.push_back({0x01, 1, 1, "f" + std::to_string(n), 0, 0});
  const std::string image = lister_test::build_image("big", records, {}, {}, fields);
  ASSERT_EQ(image.size(), 65536u);

  testing_support::TempDir dir;
  dir.write("big.dbd", image);
  const Listing run = list(io::real_file_system(), {dir.file("big.dbd")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(count_lines(run.out), 20u + 8u + 1626u);
  EXPECT_NE(run.out.find("Total Fields:      1626\n\n"), std::string::npos);
  const std::string last_row =
      "\n1625   f1625                           char               1     1 No    0\n";
  ASSERT_GT(run.out.size(), last_row.size());
  EXPECT_EQ(run.out.substr(run.out.size() - last_row.size()), last_row);
}

// 1500 records without fields: 69,128 bytes in, a report of well over 64 KiB out, written
// by the program in more than one piece.
TEST(ListerLoad, ProgramListsAFileLongerThan65535Bytes) {
  std::vector<lister_test::Rec> records;
  for (int n = 0; n < 1500; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "r%04d", n);
    records.push_back({name, 0, 0, 0, 0, 0, 0, static_cast<std::uint16_t>(n)});
  }
  const std::string image = lister_test::build_image("wide", records, {}, {}, {});
  ASSERT_EQ(image.size(), 69128u);
  testing_support::TempDir dir;
  dir.write("wide.dbd", image);
  const auto result = testing_support::run_program(testing_support::kCatview, {"wide.dbd"},
                                                   {.working_dir = dir.path()});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.status, 0);
  const std::string& out = result.stdout_text;
  EXPECT_GT(out.size(), 65536u);
  EXPECT_EQ(count_lines(out), 20u + 1500u);
  EXPECT_EQ(out.rfind(kTitle + "Database Prefix:   \"wide\"\nTotal Records:     1500\n", 0), 0u);
  EXPECT_NE(
      out.find("\n0      r0000                         0     0     0     0     0     0     0\n"),
      std::string::npos);
  EXPECT_NE(
      out.find("\n1499   r1499                      1499     0     0     0     0     0     0\n"),
      std::string::npos);
  // The three empty tables follow the last record row.
  EXPECT_NE(out.find("1499     0     0     0     0     0     0\n\nNumber Owner Name"),
            std::string::npos);
}

}  // namespace
