// The driver: names derived from the argument, the command line, loading the source, and
// the exit status and outputs of whole runs (in process, on real files in a fresh folder).
#include "compiler/driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "compiler/help.h"
#include "shell/about.h"
#include "tests/support/compile.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

using testing_support::kBanner;

struct Outcome {
  int status;
  std::string printed;
};

// Runs the compiler in process on a memory console; the real file system is the default, and a
// CountingFileSystem is passed in where the number of opens matters.
Outcome run(const std::vector<std::string>& args, io::FileSystem& fs = io::real_file_system()) {
  io::Console console;
  int status = schemac::run_schemac(args, console, fs);
  return {status, console.text()};
}

TEST(Driver, DerivesBaseNameAndSourcePath) {
  struct Case {
    std::string argument, base_name, source_path;
  };
  // A 300-character name shows that deriving the names applies no length limit.
  const std::string long_name(300, 'n');
  // The cases fix one rule: after the last dot, one to three characters of any kind, even a '/' as
  // in "d.x/a", are an extension that is cut from the base name and kept in the path; otherwise,
  // as with "schema.text" (four characters) or "abc." (none), ".ddl" is appended and the base name
  // is the whole argument.
  const std::vector<Case> cases = {
      {"schema", "schema", "schema.ddl"},
      {"schema.ddl", "schema", "schema.ddl"},
      {"schema.d", "schema", "schema.d"},
      {"schema.dl", "schema", "schema.dl"},
      {"schema.text", "schema.text", "schema.text.ddl"},
      {"a.b.c", "a.b", "a.b.c"},
      {"d.x/a", "d", "d.x/a"},
      {"dir.v1/schema", "dir.v1/schema", "dir.v1/schema.ddl"},
      {"dir/s.ddl", "dir/s", "dir/s.ddl"},
      {"abc.", "abc.", "abc..ddl"},
      {".x", "", ".x"},
      {".ddl", "", ".ddl"},
      {"x", "x", "x.ddl"},
      {"", "", ".ddl"},
      {"Shop.DDL", "Shop", "Shop.DDL"},
      {long_name, long_name, long_name + ".ddl"},
      {long_name + ".ddl", long_name, long_name + ".ddl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    schemac::SourceNames names = schemac::derive_names(c.argument);
    EXPECT_EQ(names.base_name, c.base_name);
    EXPECT_EQ(names.source_path, c.source_path);
  }
}

// Counts the files the compiler tries to open.
class CountingFileSystem : public io::FileSystem {
 public:
  // Counts every open attempt, failed ones included, and then leaves the opening to the base file
  // system.
  int open(const char* path, int flags, mode_t mode) override {
    ++opens;
    return io::FileSystem::open(path, flags, mode);
  }
  int opens = 0;
};

TEST(Driver, UsageLineWithoutExactlyOneArgument) {
  // Both no argument and two arguments print the banner and the usage line, return status 1, and
  // open no file.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"a", "b"}}) {
    SCOPED_TRACE(args.size());
    CountingFileSystem fs;
    Outcome got = run(args, fs);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.printed, kBanner + "Usage: SCHEMAC filename(.ddl)\n");
    EXPECT_EQ(fs.opens, 0);
  }
}

// Only the exact single arguments are options: they print without the banner and open
// nothing. With another argument beside them, or spelt any other way, the command line means
// what it always has (a usage error, or the name of a source).
TEST(Driver, HelpAndVersionOnlyAsTheOneArgument) {
  const std::string usage = kBanner + "Usage: SCHEMAC filename(.ddl)\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string printed;
    int opens;
  };
  // Only the exact lone words are answered, without the banner; "-h", "--HELP" and "--version="
  // are taken as source names, get ".ddl" appended and fail to open, with one open attempt each.
  const std::vector<Case> cases = {
      {{"--help"}, 0, std::string(schemac::HELP_TEXT), 0},
      {{"--version"},
       0,
       "SCHEMAC (schematools) " + std::string(about::toolset_version()) +
           "\nDefinition file version 1.03\n",
       0},
      {{"--help", "shop"}, 1, usage, 0},
      {{"shop", "--version"}, 1, usage, 0},
      {{"--version", "--help"}, 1, usage, 0},
      {{"-h"}, 1, kBanner + "Fatal Error (2) opening [-h.ddl]\n", 1},
      {{"--HELP"}, 1, kBanner + "Fatal Error (2) opening [--HELP.ddl]\n", 1},
      {{"--version="}, 1, kBanner + "Fatal Error (2) opening [--version=.ddl]\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    CountingFileSystem fs;
    Outcome got = run(c.args, fs);
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.printed, c.printed);
    EXPECT_EQ(fs.opens, c.opens);
  }
  // The help begins with the very usage line that a wrong command line gets.
  EXPECT_EQ(schemac::HELP_TEXT.rfind("Usage: SCHEMAC filename(.ddl)\n", 0), 0u);
}

TEST(Driver, MissingSourceNamesThePathTried) {
  TempDir dir;
  // The message names the path that was actually tried: ".ddl" is added to an argument with no
  // extension, and "nothere.d" is kept as given; a failed open creates nothing in the folder.
  Outcome without = run({dir.file("nothere")});
  EXPECT_EQ(without.status, 1);
  EXPECT_EQ(without.printed,
            kBanner + "Fatal Error (2) opening [" + dir.file("nothere.ddl") + "]\n");
  Outcome with = run({dir.file("nothere.d")});
  EXPECT_EQ(with.status, 1);
  EXPECT_EQ(with.printed, kBanner + "Fatal Error (2) opening [" + dir.file("nothere.d") + "]\n");
  EXPECT_EQ(dir.listing(), "");
}

TEST(Driver, DirectoryAsSourceFailsToRead) {
  TempDir dir;
  // A directory named like the source opens but fails to read; the test is skipped where stat
  // reports a length of 0 for directories.
  ASSERT_EQ(mkdir(dir.file("sub.ddl").c_str(), 0700), 0);
  struct stat info {};
  ASSERT_EQ(stat(dir.file("sub.ddl").c_str(), &info), 0);
  if (info.st_size == 0) GTEST_SKIP() << "this file system gives directories no length";
  Outcome got = run({dir.file("sub")});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.printed, kBanner + "Fatal Error (21) reading [" + dir.file("sub.ddl") + "]\n");
  EXPECT_EQ(dir.listing(), "sub.ddl\n");
}

// Whole runs on one source each: what is printed after the banner, the exit status, and
// which outputs exist afterwards.
TEST(Driver, StatusAndOutputs) {
  struct Case {
    std::string name;
    std::string source;
    int status;
    std::string printed;  // after the banner
  };
  std::string fifty;
  std::string fifty_printed;
  for (int i = 1; i <= 50; ++i) {
    fifty += "char c" + std::to_string(i) + "[0];\n";
    fifty_printed += "Line (" + std::to_string(i + 2) + ") Error (108) : invalid constant \"0\"\n";
  }
  std::string many_lines(70000, '\n');
  const std::vector<Case> cases = {
      {"clean source", "prefix p;\nstruct A { int x; };\n", 0, ""},
      {"warnings only", "struct A { int " + std::string(33, 'w') + "; };\n", 0,
       "Line (1) Warning (100) : \"prefix\" not defined, assuming \"test\"\n"
       "Line (1) Warning (102) : identifier too long \"" +
           std::string(31, 'w') + "\"\n"},
      {"empty source", "", 1, "Line (1) Error (100) : unexpected end of file\n"},
      {"three errors", "prefix p;\nstruct A {\n x;\n int y[0];\n connect A;\n};\n", 3,
       "Line (3) Error (101) : unexpected token \"x\"\n"
       "Line (4) Error (108) : invalid constant \"0\"\n"
       "Line (5) Error (114) : cannot connect structure to itself\n"},
      {"fifty errors run to the end", "prefix p;\nstruct A {\n" + fifty + "};\n", 50,
       fifty_printed},
      {"fifty-one errors stop", "prefix p;\nstruct A {\n" + fifty + "char z[0];\n};\n", 1,
       fifty_printed + "Line (53) Error (108) : invalid constant \"0\"\n"
                       "Fatal Error : maximum number of errors exceeded, stop compilation\n"},
      {"error 113 after parse errors",
       "prefix p;\nstruct A {\n connect B;\n int ;\n int lost;\n};\n", 2,
       "Line (4) Error (101) : unexpected token \";\"\n"
       "Line (3) Error (113) : record does not exist \"B\"\n"},
      {"CR LF line ends", "prefix p;\r\nstruct A {\r\n int x[0];\r\n};\r\n", 1,
       "Line (3) Error (108) : invalid constant \"0\"\n"},
      {"end marker before the end of the file",
       "prefix p;\nstruct A { int x; };\n\x1A"
       "}} garbage {",
       0, ""},
      {"source longer than 65535 bytes and lines",
       "prefix p;" + many_lines + "struct A { int x[0]; };\n", 1,
       "Line (70001) Error (108) : invalid constant \"0\"\n"},
      {"long valid source",
       "prefix p;\n/*" + std::string(100000, '*') + "*/\nstruct A { int x; };\n", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("s.ddl", c.source);
    Outcome got = run({dir.file("s")});
    EXPECT_EQ(got.status, c.status);
    EXPECT_EQ(got.printed, kBanner + c.printed);
    // The .dbd and .h outputs exist only after status 0; any error leaves the source file alone in
    // the folder.
    EXPECT_EQ(dir.listing(), c.status == 0 ? "s.dbd\ns.ddl\ns.h\n" : "s.ddl\n");
  }
}

TEST(Driver, ErrorsLeaveOlderOutputsUntouched) {
  TempDir dir;
  dir.write("s.ddl", "prefix p;\nstruct A { int x; };\n");
  // A first, clean run creates the outputs, whose contents must survive the failing second run
  // unchanged.
  ASSERT_EQ(run({dir.file("s")}).status, 0);
  const std::string old_dbd = dir.read("s.dbd");
  const std::string old_h = dir.read("s.h");
  ASSERT_FALSE(old_dbd.empty());
  ASSERT_FALSE(old_h.empty());

  dir.write("s.ddl", "prefix q;\nstruct B { long y; int z[0]; };\n");
  // Given with ".ddl" this time, the argument still yields the base name "s", so the failed run
  // would write to the same outputs.
  Outcome got = run({dir.file("s.ddl")});
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.printed, kBanner + "Line (2) Error (108) : invalid constant \"0\"\n");
  EXPECT_EQ(dir.read("s.dbd"), old_dbd);
  EXPECT_EQ(dir.read("s.h"), old_h);
  EXPECT_EQ(dir.listing(), "s.dbd\ns.ddl\ns.h\n");
}

// The argument decides the file opened and the names of the outputs beside it.
TEST(Driver, OutputsTakeTheBaseName) {
  struct Case {
    std::string argument;  // relative to the folder
    std::string source;    // the file to create
    std::string listing;   // afterwards
  };
  const std::string long_name(200, 'L');
  // For "a.b.c" the source is the argument itself and the outputs are a.b.dbd and a.b.h; for ".x"
  // the base name is empty, so the outputs are just ".dbd" and ".h".
  const std::vector<Case> cases = {
      {"schema", "schema.ddl", "schema.dbd\nschema.ddl\nschema.h\n"},
      {"schema.text", "schema.text.ddl", "schema.text.dbd\nschema.text.ddl\nschema.text.h\n"},
      {"a.b.c", "a.b.c", "a.b.c\na.b.dbd\na.b.h\n"},
      {"abc.", "abc..ddl", "abc..dbd\nabc..ddl\nabc..h\n"},
      {".x", ".x", ".dbd\n.h\n.x\n"},
      {long_name, long_name + ".ddl",
       long_name + ".dbd\n" + long_name + ".ddl\n" + long_name + ".h\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    TempDir dir;
    dir.write(c.source, "prefix p; struct A { int x; };");
    Outcome got = run({dir.file(c.argument)});
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.printed, kBanner);
    EXPECT_EQ(dir.listing(), c.listing);
  }
}

}  // namespace
