// The built programs at the edges of a user's shell: inputs that are not regular files (a
// pipe, a FIFO, an endless device), standard output that fails (a full disk) or goes away (a
// reader that quit), and a source FIFO that no one writes yet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/compile.h"
#include "tests/support/run_program.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramResult;
using testing_support::run_program;
using testing_support::RunOptions;
using testing_support::TempDir;

using testing_support::compile;

const std::string& library_source() {
  static const std::string source = testing_support::library_source();
  return source;
}

// The bundled example compiled once: the reference for what the programs read.
const std::string& library_dbd() {
  static const std::string image = compile(library_source());
  return image;
}

// The example with one more record that sorts first, which renumbers all the others: what
// DBDTOOL diff compares it with.
const std::string& earlier_library_dbd() {
  static const std::string image =
      compile(library_source() + "struct AAA_first { long stamp; };\n");
  return image;
}

// Writes `bytes` into the FIFO `path` once a reader has opened it; gives up after ten
// seconds without one, so that a program that never opens it fails the test, not hangs it.
void feed_fifo(const std::string& path, const std::string& bytes) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int fd = -1;
  while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (fd < 0) return;
  ::fcntl(fd, F_SETFL, 0);
  for (std::size_t done = 0; done < bytes.size();) {
    ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  ::close(fd);
}

enum class Input { regular, pipe, fifo };

struct ProgramCase {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  std::string input_name;  // the file the program reads, given as `input`
  const std::string& (*input)();
  std::vector<std::string> outputs;  // files the program writes, compared too
  int status = 0;
};

struct Observed {
  ProgramResult result;
  std::vector<std::string> outputs;
};

// Runs the case with its input as a regular file, as a link to standard input fed by a
// pipe, or as a FIFO.
Observed run_with_input(const ProgramCase& c, Input kind) {
  TempDir dir;
  dir.write("old.dbd", earlier_library_dbd());
  RunOptions options{.working_dir = dir.path()};
  std::thread writer;
  const std::string& bytes = c.input();
  switch (kind) {
    case Input::regular: dir.write(c.input_name, bytes); break;
    case Input::pipe:
      fs::create_symlink("/dev/stdin", dir.file(c.input_name));
      options.stdin_text = &bytes;
      break;
    case Input::fifo:
      EXPECT_EQ(::mkfifo(dir.file(c.input_name).c_str(), 0644), 0);
      writer = std::thread(feed_fifo, dir.file(c.input_name), bytes);
      break;
  }
  Observed observed{run_program(c.program, c.args, options), {}};
  if (writer.joinable()) writer.join();
  for (const std::string& name : c.outputs)
    observed.outputs.push_back(dir.exists(name) ? dir.read(name) : "(missing)");
  return observed;
}

std::vector<ProgramCase> program_cases() {
  using testing_support::kCatview;
  using testing_support::kDbdtool;
  using testing_support::kSchemac;
  return {
      {"SCHEMAC",
       kSchemac,
       {"library.ddl"},
       "library.ddl",
       library_source,
       {"library.dbd", "library.h"}},
      {"CATVIEW", kCatview, {"library.dbd"}, "library.dbd", library_dbd, {}},
      {"DBDTOOL json", kDbdtool, {"json", "library.dbd"}, "library.dbd", library_dbd, {}},
      {"DBDTOOL diff",
       kDbdtool,
       {"diff", "old.dbd", "library.dbd"},
       "library.dbd",
       library_dbd,
       {},
       1},
  };
}

TEST(NonRegularInputs, PipesAndFifosAreReadLikeRegularFiles) {
  for (const ProgramCase& c : program_cases()) {
    SCOPED_TRACE(c.what);
    Observed regular = run_with_input(c, Input::regular);
    ASSERT_EQ(regular.result.status, c.status) << regular.result.stdout_text;
    ASSERT_GT(regular.result.stdout_text.size(), 100u);
    for (Input kind : {Input::pipe, Input::fifo}) {
      SCOPED_TRACE(kind == Input::pipe ? "pipe" : "FIFO");
      Observed other = run_with_input(c, kind);
      EXPECT_EQ(other.result.status, regular.result.status);
      EXPECT_EQ(other.result.stdout_text, regular.result.stdout_text);
      EXPECT_EQ(other.outputs, regular.outputs);
    }
  }
}

// An endless input behind a link ends at the size limit, not when memory runs out.
struct EndlessCase {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  const char* link;
  std::string printed;
  bool on_standard_error = false;
};

void expect_size_message(const EndlessCase& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  fs::create_symlink("/dev/zero", dir.file(c.link));
  ProgramResult result = run_program(c.program, c.args, {.working_dir = dir.path()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(c.on_standard_error ? result.stderr_text : result.stdout_text, c.printed);
  EXPECT_EQ(dir.listing(), std::string(c.link) + "\n");
}

TEST(NonRegularInputs, EndlessInputStopsAtTheDefinitionSizeLimit) {
  expect_size_message({"CATVIEW",
                       testing_support::kCatview,
                       {"zero.dbd"},
                       "zero.dbd",
                       "Fatal Error : [zero.dbd] is larger than 6422558 bytes\n"});
  expect_size_message({"DBDTOOL",
                       testing_support::kDbdtool,
                       {"check", "zero.dbd"},
                       "zero.dbd",
                       "zero.dbd: more bytes than any definition file can hold (6422558)\n",
                       true});
}

// The source limit is 2 GiB: reading that much takes seconds, and through the address
// sanitizer's allocator (which copies a block to grow it) far longer.
TEST(NonRegularInputs, EndlessInputStopsAtTheSourceSizeLimit) {
  SKIP_UNDER_ADDRESS_SANITIZER("growing a 2 GiB block copies it under the address sanitizer");
  expect_size_message(
      {"SCHEMAC",
       testing_support::kSchemac,
       {"zero.ddl"},
       "zero.ddl",
       testing_support::kBanner + "Fatal Error : [zero.ddl] is larger than 2147483646 bytes\n"});
}

// A user watching a terminal sees the banner while SCHEMAC waits for its FIFO to be written.
TEST(NonRegularInputs, BannerComesBeforeTheSourceIsOpened) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("library.ddl").c_str(), 0644), 0);
  RunOptions options{.working_dir = dir.path()};
  options.stdout_path = dir.file("printed");
  ProgramResult result;
  std::thread run([&] { result = run_program(testing_support::kSchemac, {"library"}, options); });
  bool banner_first = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!banner_first && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    banner_first = dir.exists("printed") &&
                   dir.read("printed").find("Data Definition Language Parser") == 0 &&
                   dir.read("printed").size() > 100;
  }
  EXPECT_TRUE(banner_first) << "the banner was not printed before the source was written";
  feed_fifo(dir.file("library.ddl"), library_source());
  run.join();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.read("library.dbd"), library_dbd());
}

// Standard output on a full device is a failure, reported on standard error; SCHEMAC then
// commits nothing, so that its status 1 keeps meaning that nothing was written. A reader that
// quits ends CATVIEW and DBDTOOL quietly, by the signal, as any program in a pipeline; SCHEMAC,
// whose job is its files, writes them and ends with its usual status.
TEST(StandardOutput, FailedWritesAreReportedAndAClosedPipeIsQuiet) {
  struct Case {
    const char* name;
    ProgramCase program;
    int failure_status;
    bool outlives_reader;
  };
  std::vector<ProgramCase> programs = program_cases();
  const Case cases[] = {
      {"SCHEMAC", programs[0], 1, true},
      {"CATVIEW", programs[1], 1, false},
      {"DBDTOOL", programs[2], 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write(c.program.input_name, c.program.input());
    RunOptions full{.working_dir = dir.path()};
    full.stdout_path = "/dev/full";
    ProgramResult on_full = run_program(c.program.program, c.program.args, full);
    EXPECT_EQ(on_full.status, c.failure_status);
    EXPECT_EQ(on_full.stderr_text,
              std::string(c.name) + ": writing standard output: No space left on device\n");
    EXPECT_EQ(dir.listing(), c.program.input_name + "\n") << "written although status 1";

    RunOptions closed{.working_dir = dir.path()};
    closed.stdout_reader_gone = true;
    ProgramResult on_closed = run_program(c.program.program, c.program.args, closed);
    EXPECT_EQ(on_closed.stderr_text, "");
    if (!c.outlives_reader) {
      EXPECT_EQ(on_closed.signal, SIGPIPE);
      continue;
    }
    EXPECT_EQ(on_closed.signal, 0);
    EXPECT_EQ(on_closed.status, 0);
    EXPECT_EQ(dir.read("library.dbd"), library_dbd());
    EXPECT_TRUE(dir.exists("library.h"));
  }
}

// "SCHEMAC x | head -n 3" on a source whose warnings fill the pipe many times over: the reader
// quits while SCHEMAC still reports, and the compile goes on to write the outputs and end
// with the source's own status. A source with errors keeps its error count.
TEST(StandardOutput, SchemacFinishesItsJobWhenTheReaderQuits) {
  std::string warned = "prefix many;\n";
  for (int n = 0; n < 3000; ++n)
    warned += "struct r" + std::to_string(n) + "_with_a_name_longer_than_thirty_one_characters" +
              " { long amount_of_a_name_longer_than_thirty_one_characters; };\n";
  const std::string with_errors =
      "prefix bad;\nstruct a { long x; connect missing; };\nstruct b { long z; connect gone; };\n";
  struct Case {
    const char* what;
    const std::string& source;
    int status;
  };
  const Case cases[] = {{"warnings only", warned, 0}, {"two errors", with_errors, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("many.ddl", c.source);
    RunOptions head{.working_dir = dir.path()};
    head.stdout_lines_read = 3;
    ProgramResult result = run_program(testing_support::kSchemac, {"many"}, head);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.stdout_text, testing_support::kBanner);
    EXPECT_EQ(result.stderr_text, "");
    if (c.status == 0) {
      EXPECT_EQ(dir.read("many.dbd"), compile(c.source));
      EXPECT_EQ(dir.listing(), "many.dbd\nmany.ddl\nmany.h\n");
    } else {
      EXPECT_EQ(dir.listing(), "many.ddl\n");
    }
  }
}

}  // namespace
