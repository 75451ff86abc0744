// The two outputs are written all or nothing: each goes to a temporary file beside its
// target and both replace the older pair only when both are complete. These tests fail every
// step of that in turn through an injected file system, and then meet the real conditions:
// missing and unwritable directories, read-only outputs, devices, pipes, links, modes and a
// file system that is really full.
#include "io/output_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "compiler/driver.h"
#include "compiler/output_pieces.h"
#include "dbd/checker.h"
#include "dbd/dbd_format.h"
#include "io/console.h"
#include "io/file_io.h"
#include "tests/support/compile.h"
#include "tests/support/memory_fs.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

using testing_support::kBanner;
const std::string& kSource = testing_support::kWorkedExample;

const std::string kHeader =
    "\n/* SCHEMAC Version 1.03 */\n\n"
    "struct account\n    {\n    char                holder[20];\n    int                 branch;\n"
    "    };\n\n"
    "struct bill\n    {\n    long                total;\n    };\n\n"
    "struct charge\n    {\n    long                amount;\n    long                charge_no;\n"
    "    };\n\n";

const std::string kOldDbd = "an older definition file\n";
const std::string kOldHeader = "/* an older header */\n";

struct Outcome {
  int status = -1;
  std::string printed;  // everything after the banner
};

Outcome compile(const std::string& argument, io::FileSystem& file_system) {
  io::Console console;
  Outcome outcome;
  outcome.status = schemac::run_schemac({argument}, console, file_system);
  outcome.printed = console.text();
  if (outcome.printed.rfind(kBanner, 0) == 0) outcome.printed.erase(0, kBanner.size());
  return outcome;
}
Outcome compile(const std::string& argument) {
  return compile(argument, io::real_file_system());
}

// The names in a directory, sorted, one a line.
std::string listing(const std::string& directory) {
  std::vector<std::string> names;
  for (auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (auto& n : names)
    out += n + "\n";
  return out;
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------------------------------
// Injected failures.

// Passes every call to the real file system, stores at most `piece` bytes per write (so each
// output takes several writes), numbers the calls made for the two outputs, and makes the
// one numbered `fail_at` fail. A failed close still releases the descriptor, as on Linux.
class FaultyFileSystem : public io::FileSystem {
 public:
  struct Call {
    std::string op;      // open, write, close, rename, fchmod (given at the commit)
    int output = 0;      // 0: the .dbd file, 1: the .h file
    bool probe = false;  // the open (and close) that only checks an existing file
    std::string describe() const {
      return op + (probe ? " (check)" : "") + " of the " + (output == 0 ? ".dbd" : ".h") + " file";
    }
  };
  static int error_for(const std::string& op) {
    if (op == "open") return EMFILE;
    if (op == "write") return ENOSPC;
    if (op == "fchmod") return EIO;
    return EIO;  // close and rename
  }

  explicit FaultyFileSystem(long fail_at = -1) : fail_at_(fail_at) {}

  std::vector<Call> calls;
  std::map<int, int> open_fds;  // descriptors of the outputs still open -> output

  int stat(const char* path, struct stat* info) override {
    if (ends_with(path, ".dbd")) output_ = 0;
    if (ends_with(path, ".h")) output_ = 1;
    return io::FileSystem::stat(path, info);
  }
  int open(const char* path, int flags, mode_t mode) override {
    // The source, the directory whose lock serialises the commits (a run goes on without the
    // lock, so failing it shows nothing), the journal of the commit and the look for stale
    // temporaries (each tested on its own).
    if (output_ < 0 || (flags & (O_DIRECTORY | O_NOFOLLOW)))
      return io::FileSystem::open(path, flags, mode);
    bool probe = (flags & O_CREAT) == 0;
    if (fails({"open", output_, probe})) return -1;
    int fd = io::FileSystem::open(path, flags, mode);
    if (fd >= 0) {
      open_fds[fd] = output_;
      if (probe) probes_.insert(fd);
    }
    return fd;
  }
  ssize_t write(int fd, const void* buffer, std::size_t size) override {
    auto it = open_fds.find(fd);
    if (it == open_fds.end()) return io::FileSystem::write(fd, buffer, size);
    if (fails({"write", it->second, false})) return -1;
    return io::FileSystem::write(fd, buffer, std::min<std::size_t>(size, 64));
  }
  int close(int fd) override {
    auto it = open_fds.find(fd);
    if (it == open_fds.end()) return io::FileSystem::close(fd);
    Call call{"close", it->second, probes_.count(fd) != 0};
    open_fds.erase(it);
    probes_.erase(fd);
    int result = io::FileSystem::close(fd);
    if (fails(call)) return -1;
    return result;
  }
  int fchmod(int fd, mode_t mode) override {
    auto it = open_fds.find(fd);
    if (it != open_fds.end() && fails({"fchmod", it->second, false})) return -1;
    return io::FileSystem::fchmod(fd, mode);
  }
  int rename(const char* from, const char* to) override {
    bool dbd = ends_with(from, ".dbd") || ends_with(to, ".dbd");
    if (fails({"rename", dbd ? 0 : 1, false})) return -1;
    return io::FileSystem::rename(from, to);
  }

 private:
  bool fails(const Call& call) {
    long number = static_cast<long>(calls.size());
    calls.push_back(call);
    if (number != fail_at_) return false;
    errno = error_for(call.op);
    return true;
  }

  long fail_at_;
  int output_ = -1;  // which output the calls are for; -1 while the source is loaded
  std::set<int> probes_;
};

// What the compiler prints when `call` fails; empty when the failure does not matter.
std::string expected_message(const FaultyFileSystem::Call& call, const std::string& base) {
  if (call.op == "close" && call.probe) return "";
  bool opening = call.op == "open";
  int error = FaultyFileSystem::error_for(call.op);
  char text[512];
  if (call.output == 0)
    std::snprintf(text, sizeof text, "Fatal Error (%d) : %s [%s.dbd]\n", error,
                  opening ? "opening" : "writing", base.c_str());
  else
    std::snprintf(text, sizeof text, "Fatal error (%d) : %s header output file\n", error,
                  opening ? "opening" : "writing");
  return text;
}

// Every step of writing the pair fails once, with and without an older pair on disk.
class EveryStepFails : public ::testing::TestWithParam<bool> {
 protected:
  bool older_pair() const { return GetParam(); }
  void set_up(const TempDir& dir) const {
    dir.write("acct.ddl", kSource);
    if (older_pair()) {
      dir.write("acct.dbd", kOldDbd);
      dir.write("acct.h", kOldHeader);
    }
  }
};

TEST_P(EveryStepFails, OlderOutputsStayAndNothingIsLeft) {
  // A clean run gives the list of steps and the expected new pair.
  std::vector<FaultyFileSystem::Call> steps;
  std::string new_dbd;
  {
    TempDir dir;
    set_up(dir);
    FaultyFileSystem recorder;
    Outcome clean = compile(dir.file("acct"), recorder);
    ASSERT_EQ(clean.status, 0) << clean.printed;
    EXPECT_EQ(clean.printed, "");
    EXPECT_TRUE(recorder.open_fds.empty());
    EXPECT_EQ(listing(dir.path()), "acct.dbd\nacct.ddl\nacct.h\n");
    EXPECT_EQ(dir.read("acct.h"), kHeader);
    new_dbd = dir.read("acct.dbd");
    EXPECT_EQ(new_dbd.size(), 502u);
    steps = recorder.calls;
  }
  // Both outputs take several writes, a close and a rename each.
  std::map<std::string, int> seen;
  for (const auto& step : steps)
    ++seen[step.op + std::to_string(step.output)];
  EXPECT_GE(seen["write0"], 8);
  EXPECT_GE(seen["write1"], 4);
  EXPECT_GE(seen["rename0"], 1);
  EXPECT_GE(seen["rename1"], 1);
  EXPECT_EQ(seen["open0"], older_pair() ? 2 : 1);
  EXPECT_EQ(seen["close1"], older_pair() ? 2 : 1);

  for (std::size_t n = 0; n < steps.size(); ++n) {
    const auto& step = steps[n];
    SCOPED_TRACE("step " + std::to_string(n) + ": " + step.describe());
    TempDir dir;
    set_up(dir);
    FaultyFileSystem faulty(static_cast<long>(n));
    Outcome outcome = compile(dir.file("acct"), faulty);
    EXPECT_TRUE(faulty.open_fds.empty()) << "a descriptor was left open";
    std::string message = expected_message(step, dir.file("acct"));
    if (message.empty()) {  // the failure is harmless: the pair is written
      EXPECT_EQ(outcome.status, 0);
      EXPECT_EQ(outcome.printed, "");
      EXPECT_EQ(dir.read("acct.dbd"), new_dbd);
      EXPECT_EQ(dir.read("acct.h"), kHeader);
      EXPECT_EQ(listing(dir.path()), "acct.dbd\nacct.ddl\nacct.h\n");
      continue;
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.printed, message);
    if (older_pair()) {
      EXPECT_EQ(listing(dir.path()), "acct.dbd\nacct.ddl\nacct.h\n");
      EXPECT_EQ(dir.read("acct.dbd"), kOldDbd);
      EXPECT_EQ(dir.read("acct.h"), kOldHeader);
    } else {
      EXPECT_EQ(listing(dir.path()), "acct.ddl\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, EveryStepFails, ::testing::Values(true, false),
                         [](const auto& info) {
                           return std::string(info.param ? "OverOlderPair" : "NoOlderPair");
                         });

// Outputs longer than one of the pieces they are written in: whole and in order across the
// pieces, and a write that fails after the first piece reached the temporary still leaves the
// older pair as it was.
TEST(OutputPieces, LongOutputsAreWholeAndALateFailureLeavesTheOlderPair) {
  constexpr int kRecords = 1500;
  std::string source = "prefix many;\n";
  std::string header = "\n/* SCHEMAC Version 1.03 */\n\n";
  auto name_of = [](int i) {
    char name[8];
    std::snprintf(name, sizeof name, "r%04d", i);
    return std::string(name);
  };
  for (int i = kRecords - 1; i >= 0; --i)  // the file holds them in name order
    source += "struct " + name_of(i) + " { int x; };\n";
  for (int i = 0; i < kRecords; ++i)
    header += "struct " + name_of(i) + "\n    {\n    int                 x;\n    };\n\n";
  auto set_up = [&](const TempDir& dir) {
    dir.write("many.ddl", source);
    dir.write("many.dbd", kOldDbd);
    dir.write("many.h", kOldHeader);
  };

  std::vector<FaultyFileSystem::Call> steps;
  {
    TempDir dir;
    set_up(dir);
    FaultyFileSystem recorder;
    Outcome clean = compile(dir.file("many"), recorder);
    ASSERT_EQ(clean.status, 0) << clean.printed;
    steps = recorder.calls;
    EXPECT_EQ(dir.read("many.h"), header);
    const std::string image = dir.read("many.dbd");
    ASSERT_EQ(image.size(), dbd::HEADER_SIZE + (dbd::RECORD_SIZE + dbd::FIELD_SIZE) * kRecords);
    ASSERT_GT(header.size(), schemac::OutputPieces::PIECE);
    for (const dbd::Violation& v : dbd::check_definition(image))
      ADD_FAILURE() << v.text();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
    const dbd::Layout layout = dbd::Layout::of(dbd::decode_header(bytes));
    for (int i = 0; i < kRecords; ++i) {
      SCOPED_TRACE(i);
      dbd::DbdRecord record = dbd::decode_record(bytes + layout.record_entry(i));
      EXPECT_EQ(dbd::name_text(record.name), name_of(i));
      EXPECT_EQ(record.first_field, kRecords - 1 - i);  // declared last to first
      EXPECT_EQ(dbd::name_text(dbd::decode_field(bytes + layout.field_entry(i)).name), "x");
    }
  }
  // The injected file system stores 64 bytes a write: the write after a piece's worth of
  // them belongs to the second piece.
  for (int output : {0, 1}) {
    SCOPED_TRACE(output == 0 ? ".dbd" : ".h");
    std::size_t n = 0;
    for (std::size_t writes = 0; n < steps.size(); ++n)
      if (steps[n].op == "write" && steps[n].output == output &&
          ++writes > schemac::OutputPieces::PIECE / 64)
        break;
    ASSERT_LT(n, steps.size());
    TempDir dir;
    set_up(dir);
    FaultyFileSystem faulty(static_cast<long>(n));
    Outcome outcome = compile(dir.file("many"), faulty);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.printed, expected_message(steps[n], dir.file("many")));
    EXPECT_TRUE(faulty.open_fds.empty());
    EXPECT_EQ(listing(dir.path()), "many.dbd\nmany.ddl\nmany.h\n");
    EXPECT_EQ(dir.read("many.dbd"), kOldDbd);
    EXPECT_EQ(dir.read("many.h"), kOldHeader);
  }
}

// ---------------------------------------------------------------------------------------
// Real conditions.

// Restores the umask when the test ends.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old_); }

 private:
  mode_t old_;
};

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

TEST(OutputFiles, NewFilesGetReadAndWriteLessTheUmask) {
  UmaskGuard mask(027);
  TempDir dir;
  dir.write("acct.ddl", kSource);
  Outcome outcome = compile(dir.file("acct"));
  ASSERT_EQ(outcome.status, 0) << outcome.printed;
  EXPECT_EQ(mode_of(dir.file("acct.dbd")) & 07777, 0640u);
  EXPECT_EQ(mode_of(dir.file("acct.h")) & 07777, 0640u);
  EXPECT_TRUE(S_ISREG(mode_of(dir.file("acct.dbd"))));
}

// A replaced file keeps its mode, a setgid bit included where the user may set it (here: the
// file's owner in the file's group).
TEST(OutputFiles, ReplacedFilesKeepTheirMode) {
  UmaskGuard mask(022);
  const std::pair<mode_t, mode_t> modes[] = {{0604, 0660}, {02664, 02640}};
  for (auto [dbd_mode, header_mode] : modes) {
    SCOPED_TRACE(std::to_string(dbd_mode) + " " + std::to_string(header_mode));
    TempDir dir;
    dir.write("acct.ddl", kSource);
    dir.write("acct.dbd", kOldDbd);
    dir.write("acct.h", kOldHeader);
    ASSERT_EQ(::chmod(dir.file("acct.dbd").c_str(), dbd_mode), 0);
    ASSERT_EQ(::chmod(dir.file("acct.h").c_str(), header_mode), 0);
    Outcome outcome = compile(dir.file("acct"));
    ASSERT_EQ(outcome.status, 0) << outcome.printed;
    EXPECT_EQ(dir.read("acct.h"), kHeader);
    EXPECT_EQ(dir.read("acct.dbd").size(), 502u);
    EXPECT_EQ(mode_of(dir.file("acct.dbd")) & 07777, dbd_mode);
    EXPECT_EQ(mode_of(dir.file("acct.h")) & 07777, header_mode);
  }
}

// Links are followed to the file they name, which is replaced; the links stay. The .h path is
// a chain of two links, the second into a subdirectory; the .dbd link names a file that does
// not exist yet.
TEST(OutputFiles, LinkedOutputsReplaceTheirTargetsAndKeepTheLinks) {
  TempDir dir;
  fs::create_directory(dir.file("real"));
  dir.write("acct.ddl", kSource);
  dir.write("real/target.h", kOldHeader);
  fs::create_symlink("real/target.h", dir.file("middle.h"));
  fs::create_symlink("middle.h", dir.file("acct.h"));
  fs::create_symlink("real/new.dbd", dir.file("acct.dbd"));
  Outcome outcome = compile(dir.file("acct"));
  ASSERT_EQ(outcome.status, 0) << outcome.printed;
  EXPECT_EQ(fs::read_symlink(dir.file("acct.h")), "middle.h");
  EXPECT_EQ(fs::read_symlink(dir.file("middle.h")), "real/target.h");
  EXPECT_EQ(fs::read_symlink(dir.file("acct.dbd")), "real/new.dbd");
  EXPECT_EQ(dir.read("real/target.h"), kHeader);
  EXPECT_EQ(dir.read("real/new.dbd").size(), 502u);
  EXPECT_EQ(listing(dir.path()), "acct.dbd\nacct.ddl\nacct.h\nmiddle.h\nreal\n");
  EXPECT_EQ(listing(dir.file("real")), "new.dbd\ntarget.h\n");
}

// An output whose link leads into a directory that does not exist cannot be opened. When it
// is the .h, the .dbd that was already written must not replace the older one either.
TEST(OutputFiles, OutputInAMissingDirectoryFailsToOpen) {
  for (const char* linked : {"acct.dbd", "acct.h"}) {
    SCOPED_TRACE(linked);
    TempDir dir;
    dir.write("acct.ddl", kSource);
    for (const char* name : {"acct.dbd", "acct.h"})
      if (std::string(name) != linked)
        dir.write(name, name == std::string("acct.h") ? kOldHeader : kOldDbd);
    fs::create_symlink("gone/file", dir.file(linked));
    Outcome outcome = compile(dir.file("acct"));
    EXPECT_EQ(outcome.status, 1);
    if (std::string(linked) == "acct.dbd") {
      EXPECT_EQ(outcome.printed, "Fatal Error (2) : opening [" + dir.file("acct.dbd") + "]\n");
      EXPECT_EQ(dir.read("acct.h"), kOldHeader);
    } else {
      EXPECT_EQ(outcome.printed, "Fatal error (2) : opening header output file\n");
      EXPECT_EQ(dir.read("acct.dbd"), kOldDbd);
    }
    EXPECT_EQ(fs::read_symlink(dir.file(linked)), "gone/file");
    EXPECT_EQ(listing(dir.path()), "acct.dbd\nacct.ddl\nacct.h\n");
  }
}

// A pipe named like the output is written in place, not replaced by a file.
TEST(OutputFiles, PipeIsWrittenInPlace) {
  TempDir dir;
  dir.write("acct.ddl", kSource);
  ASSERT_EQ(::mkfifo(dir.file("acct.h").c_str(), 0644), 0) << std::strerror(errno);
  // A reader is there before the compiler opens the pipe, so its open does not wait; the
  // header fits in the pipe's buffer.
  int reader = ::open(dir.file("acct.h").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  Outcome outcome = compile(dir.file("acct"));
  std::string received;
  char buffer[4096];
  for (ssize_t got; (got = ::read(reader, buffer, sizeof buffer)) > 0;)
    received.append(buffer, static_cast<std::size_t>(got));
  ::close(reader);
  EXPECT_EQ(outcome.status, 0) << outcome.printed;
  EXPECT_EQ(received, kHeader);
  EXPECT_TRUE(S_ISFIFO(mode_of(dir.file("acct.h"))));
  EXPECT_EQ(dir.read("acct.dbd").size(), 502u);
  EXPECT_EQ(listing(dir.path()), "acct.dbd\nacct.ddl\nacct.h\n");
}

// An output path that names the source itself, directly or through a link, stops the run
// before anything is written: "SCHEMAC s.h" must not replace the source with the header.
TEST(OutputFiles, SourceNamedAsAnOutputIsRefused) {
  struct Case {
    const char* what;
    const char* argument;  // the source, relative to the directory
    const char* output;    // the output that names it
    std::function<void(const TempDir&)> prepare;
  };
  const Case cases[] = {
      {"the header", "acct.h", "acct.h", [](const TempDir& d) { d.write("acct.h", kSource); }},
      {"the definition file", "acct.dbd", "acct.dbd",
       [](const TempDir& d) { d.write("acct.dbd", kSource); }},
      {"a hard link to the source", "acct.ddl", "acct.h",
       [](const TempDir& d) {
         d.write("acct.ddl", kSource);
         ASSERT_EQ(::link(d.file("acct.ddl").c_str(), d.file("acct.h").c_str()), 0);
       }},
      {"a symbolic link to the source", "acct.ddl", "acct.dbd",
       [](const TempDir& d) {
         d.write("acct.ddl", kSource);
         fs::create_symlink("acct.ddl", d.file("acct.dbd"));
       }},
      {"the source through a linked directory", "in/acct.h", "in/acct.h",
       [](const TempDir& d) {
         fs::create_directory(d.file("real"));
         d.write("real/acct.h", kSource);
         fs::create_directory_symlink("real", d.file("in"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.prepare(dir);
    std::string before = listing(dir.path());
    Outcome outcome = compile(dir.file(c.argument));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.printed,
              "Fatal Error : output [" + dir.file(c.output) + "] is the source file\n");
    EXPECT_EQ(dir.read(c.argument), kSource);
    EXPECT_EQ(listing(dir.path()), before);
  }
}

// Outputs that name one file, through a link or a second name, or links that lead to one name
// not made yet: the header would land where the definition file was. Nothing is written.
TEST(OutputFiles, OutputsThatAreOneFileAreRefused) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> prepare;
  };
  const Case cases[] = {
      {"the .h links to the .dbd",
       [](const TempDir& d) {
         d.write("acct.dbd", kOldDbd);
         fs::create_symlink("acct.dbd", d.file("acct.h"));
       }},
      {"the .dbd links to the .h",
       [](const TempDir& d) {
         d.write("acct.h", kOldHeader);
         fs::create_symlink("acct.h", d.file("acct.dbd"));
       }},
      {"a hard link",
       [](const TempDir& d) {
         d.write("acct.dbd", kOldDbd);
         ASSERT_EQ(::link(d.file("acct.dbd").c_str(), d.file("acct.h").c_str()), 0);
       }},
      {"the .h links to a .dbd not made yet",
       [](const TempDir& d) { fs::create_symlink("acct.dbd", d.file("acct.h")); }},
      {"both link to one missing name, spelled two ways",
       [](const TempDir& d) {
         fs::create_directory(d.file("sub"));
         fs::create_symlink("sub/target", d.file("acct.dbd"));
         fs::create_symlink("./sub/../sub/target", d.file("acct.h"));
       }},
      {"both link through a chain to one missing name",
       [](const TempDir& d) {
         fs::create_symlink("middle", d.file("acct.h"));
         fs::create_symlink("gone", d.file("middle"));
         fs::create_symlink("gone", d.file("acct.dbd"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("acct.ddl", kSource);
    c.prepare(dir);
    std::string before = listing(dir.path());
    auto contents = [&](const char* name) {
      return fs::exists(dir.file(name)) ? dir.read(name) : std::string("(none)");
    };
    std::string dbd_before = contents("acct.dbd"), header_before = contents("acct.h");
    Outcome outcome = compile(dir.file("acct"));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.printed, "Fatal Error : outputs [" + dir.file("acct.dbd") + "] and [" +
                                   dir.file("acct.h") + "] are the same file\n");
    EXPECT_EQ(listing(dir.path()), before);
    EXPECT_EQ(contents("acct.dbd"), dbd_before);
    EXPECT_EQ(contents("acct.h"), header_before);
  }
  // Links to two different names not made yet are two outputs, written as ever.
  TempDir dir;
  dir.write("acct.ddl", kSource);
  fs::create_directory(dir.file("sub"));
  fs::create_symlink("sub/target.dbd", dir.file("acct.dbd"));
  fs::create_symlink("sub/target.h", dir.file("acct.h"));
  Outcome outcome = compile(dir.file("acct"));
  EXPECT_EQ(outcome.status, 0) << outcome.printed;
  EXPECT_EQ(dir.read("sub/target.h"), kHeader);
  EXPECT_EQ(dir.read("sub/target.dbd").size(), 502u);
}

// A source beside outputs that are other files is compiled as ever.
TEST(OutputFiles, OutputsThatAreOtherFilesAreReplaced) {
  TempDir dir;
  dir.write("acct.ddl", kSource);
  dir.write("copy.ddl", kSource);
  fs::create_symlink("copy.ddl", dir.file("acct.h"));  // a link, but not to the source
  Outcome outcome = compile(dir.file("acct"));
  EXPECT_EQ(outcome.status, 0) << outcome.printed;
  EXPECT_EQ(dir.read("copy.ddl"), kHeader);
  EXPECT_EQ(dir.read("acct.ddl"), kSource);
}

// A file system that cannot hold modes or owners (FAT through FUSE, some network shares)
// refuses fchmod and fchown: the outputs are written with what it gives them. A mode change
// that fails for another reason still fails the run.
TEST(OutputFiles, ModesTheFileSystemCannotHoldAreNoFailure) {
  struct Case {
    int fchmod_errno;
    int fchown_errno;
    int status;
  };
  const Case cases[] = {
      {ENOSYS, ENOSYS, 0},
      {EOPNOTSUPP, EOPNOTSUPP, 0},
      {EPERM, EPERM, 0},
      {EIO, 0, 1},
  };
  for (const Case& c : cases) {
    for (bool older : {false, true}) {
      SCOPED_TRACE(std::string(std::strerror(c.fchmod_errno)) +
                   (older ? ", over an older pair" : ""));
      testing_support::MemoryFileSystem memory;
      memory.files["acct.ddl"] = kSource;
      if (older) {
        memory.files["acct.dbd"] = kOldDbd;
        memory.files["acct.h"] = kOldHeader;
      }
      memory.fchmod_errno = c.fchmod_errno;
      memory.fchown_errno = c.fchown_errno;
      Outcome outcome = compile("acct", memory);
      EXPECT_EQ(outcome.status, c.status);
      EXPECT_EQ(memory.open_count(), 0u);
      if (c.status == 0) {
        EXPECT_EQ(outcome.printed, "");
        EXPECT_EQ(memory.files["acct.dbd"].size(), 502u);
        EXPECT_EQ(memory.files["acct.h"], kHeader);
        EXPECT_EQ(memory.files.size(), 3u);
        continue;
      }
      EXPECT_EQ(outcome.printed, "Fatal Error (5) : writing [acct.dbd]\n");
      std::map<std::string, std::string> expected = {{"acct.ddl", kSource}};
      if (older) {
        expected["acct.dbd"] = kOldDbd;
        expected["acct.h"] = kOldHeader;
      }
      EXPECT_EQ(memory.files, expected);
    }
  }
}

// Records the mode every temporary is created with and the permissions it has while the
// outputs are written.
class WatchingFileSystem : public io::FileSystem {
 public:
  std::vector<mode_t> created_modes;
  std::vector<mode_t> modes_while_written;
  int open(const char* path, int flags, mode_t mode) override {
    int fd = io::FileSystem::open(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) && std::string(path).find(".tmp") != std::string::npos) {
      created_modes.push_back(mode);
      struct stat info {};
      ::fstat(fd, &info);
      modes_while_written.push_back(info.st_mode & 07777);
    }
    return fd;
  }
};

TEST(OutputFiles, TemporariesAreOwnerOnlyUntilTheirCommit) {
  UmaskGuard mask(0);
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "replacing an older pair" : "new files");
    TempDir dir;
    dir.write("acct.ddl", kSource);
    if (older) {
      dir.write("acct.dbd", kOldDbd);
      dir.write("acct.h", kOldHeader);
      ASSERT_EQ(::chmod(dir.file("acct.dbd").c_str(), 0644), 0);
      ASSERT_EQ(::chmod(dir.file("acct.h").c_str(), 0666), 0);
    }
    WatchingFileSystem watch;
    Outcome outcome = compile(dir.file("acct"), watch);
    ASSERT_EQ(outcome.status, 0) << outcome.printed;
    ASSERT_EQ(watch.created_modes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(watch.created_modes[i], 0600u);
      EXPECT_EQ(watch.modes_while_written[i], 0600u);
    }
    EXPECT_EQ(mode_of(dir.file("acct.dbd")) & 07777, older ? 0644u : 0666u);
    EXPECT_EQ(mode_of(dir.file("acct.h")) & 07777, 0666u);
  }
}

// The pid of a child that has ended and been reaped: no process has it for a while.
pid_t pid_of_an_ended_process() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(OutputFiles, TemporaryNamesTellTheirOwner) {
  struct Case {
    const char* name;
    pid_t owner;
  };
  const Case cases[] = {
      {".schemac-123-0.tmp", 123},       {".schemac-123-45.tmp.old", 123},
      {".schemac-7-100.tmp", 7},         {".schemac-123-0.tmpx", 0},
      {".schemac-123.tmp", 0},           {".schemac--1-0.tmp", 0},
      {".schemac-0-0.tmp", 0},           {".schemac-x-0.tmp", 0},
      {".schemac-123-.tmp", 0},          {"schemac-123-0.tmp", 0},
      {".schemac-99999999999-0.tmp", 0}, {"acct.dbd", 0},
      {".schemac-123-0.tmp.old.old", 0}, {".schemac-", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(io::temporary_owner(c.name), c.owner) << c.name;
}

// Holds a temporary the way a live run does: open, with an exclusive lock on it.
class HeldTemporary {
 public:
  explicit HeldTemporary(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT, 0600)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldTemporary() { ::close(fd_); }

 private:
  int fd_;
};

// Temporaries that runs killed outright left behind go with the next run into the directory,
// whatever process number their name holds (a dead one, a live one, this very process's);
// those a live run holds locked stay, and so do files that only look alike.
TEST(OutputFiles, TemporariesNoRunHoldsAreRemoved) {
  TempDir dir;
  dir.write("acct.ddl", kSource);
  const std::string gone = std::to_string(pid_of_an_ended_process());
  const std::string alive = std::to_string(::getppid());
  const std::string mine = std::to_string(::getpid());
  dir.write(".schemac-" + gone + "-0.tmp", "left by a killed run");
  dir.write(".schemac-" + gone + "-2.tmp.old", "left by a killed run");
  dir.write(".schemac-" + alive + "-0.tmp", "left by a killed run in another namespace");
  dir.write(".schemac-" + mine + "-7.tmp", "left by a killed run of this number");
  dir.write(".schemac-notes.tmp", "the user's own");
  HeldTemporary held(dir.file(".schemac-" + gone + "-5.tmp"));
  Outcome outcome = compile(dir.file("acct"));
  ASSERT_EQ(outcome.status, 0) << outcome.printed;
  EXPECT_EQ(listing(dir.path()),
            ".schemac-" + gone + "-5.tmp\n.schemac-notes.tmp\n" + "acct.dbd\nacct.ddl\nacct.h\n");
}

// The directory of each output is cleared of stale temporaries: once when both land in one
// directory, and each on its own when a link sends the header elsewhere.
class CountingListings : public io::FileSystem {
 public:
  int listings = 0;
  int list_directory(const char* path, std::vector<std::string>& names) override {
    ++listings;
    return FileSystem::list_directory(path, names);
  }
};

TEST(OutputFiles, EachOutputDirectoryIsClearedOfStaleTemporariesOnce) {
  struct Case {
    bool header_elsewhere;  // acct.h is a link to other/acct.h
    int listings;
  };
  for (Case c : {Case{false, 1}, Case{true, 2}}) {
    SCOPED_TRACE(c.header_elsewhere ? "header in another directory" : "one directory");
    TempDir dir;
    dir.write("acct.ddl", kSource);
    fs::create_directory(dir.file("other"));
    if (c.header_elsewhere) fs::create_symlink("other/acct.h", dir.file("acct.h"));
    const std::string stale = ".schemac-" + std::to_string(pid_of_an_ended_process()) + "-0.tmp";
    dir.write(stale, "left by a killed run");
    dir.write("other/" + stale, "left by a killed run");
    CountingListings counting;
    Outcome outcome = compile(dir.file("acct"), counting);
    ASSERT_EQ(outcome.status, 0) << outcome.printed;
    EXPECT_EQ(counting.listings, c.listings);
    EXPECT_FALSE(fs::exists(dir.file(stale)));
    EXPECT_EQ(fs::exists(dir.file("other/" + stale)), !c.header_elsewhere);
    EXPECT_EQ(listing(dir.file("other")), c.header_elsewhere ? "acct.h\n" : stale + "\n");
  }
}

// A temporary name already taken (a live run in another PID namespace with this process's
// number) is passed over for the next one, never written through, and stays its owner's.
TEST(OutputFiles, TakenTemporaryNamesArePassedOver) {
  TempDir dir;
  dir.write("acct.ddl", kSource);
  const std::string taken = ".schemac-" + std::to_string(::getpid()) + "-0.tmp";
  dir.write(taken, "another run's");
  HeldTemporary held(dir.file(taken));
  Outcome outcome = compile(dir.file("acct"));
  ASSERT_EQ(outcome.status, 0) << outcome.printed;
  EXPECT_EQ(dir.read(taken), "another run's");
  EXPECT_EQ(dir.read("acct.h"), kHeader);
  EXPECT_EQ(listing(dir.path()), taken + "\nacct.dbd\nacct.ddl\nacct.h\n");
}

// A file system that refuses hard links (as some do, and as protected links do for a file
// the user does not own): the older .dbd is kept by a copy instead. Optionally the .h's
// rename fails too, or the older .dbd cannot be read for its copy.
class NoLinks : public io::FileSystem {
 public:
  bool header_rename_fails = false;
  bool older_unreadable = false;
  bool no_room_for_copy = false;
  bool copy_keeps_no_mode = false;
  int link(const char*, const char*) override {
    errno = EPERM;
    return -1;
  }
  int open(const char* path, int flags, mode_t mode) override {
    if (older_unreadable && ends_with(path, "acct.dbd") && (flags & O_ACCMODE) == O_RDONLY) {
      errno = EACCES;
      return -1;
    }
    if (no_room_for_copy && ends_with(path, ".old")) {
      errno = ENOSPC;
      return -1;
    }
    int fd = io::FileSystem::open(path, flags, mode);
    if (ends_with(path, ".old")) copy_fd_ = fd;
    return fd;
  }
  int fchmod(int fd, mode_t mode) override {
    if (copy_keeps_no_mode && fd == copy_fd_) {
      errno = EROFS;
      return -1;
    }
    return io::FileSystem::fchmod(fd, mode);
  }
  int rename(const char* from, const char* to) override {
    if (header_rename_fails && ends_with(to, ".h")) {
      errno = EIO;
      return -1;
    }
    return io::FileSystem::rename(from, to);
  }

 private:
  int copy_fd_ = -1;
};

TEST(OutputFiles, WithoutHardLinksTheOlderDefinitionIsKeptByACopy) {
  struct Case {
    const char* what;
    bool header_rename_fails;
    bool older_unreadable;
    bool no_room_for_copy;
    bool copy_keeps_no_mode;
    int status;
    const char* printed;  // after the directory
  };
  const Case cases[] = {
      {"a clean run", false, false, false, false, 0, nullptr},
      {"the .h cannot follow", true, false, false, false, 1,
       "Fatal error (5) : writing header output file\n"},
      {"the older .dbd cannot be read", false, true, false, false, 1,
       "Fatal Error (13) : writing [%s]\n"},
      {"no room for the copy", false, false, true, false, 1, "Fatal Error (28) : writing [%s]\n"},
      {"the copy cannot take the mode", false, false, false, true, 1,
       "Fatal Error (30) : writing [%s]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("acct.ddl", kSource);
    dir.write("acct.dbd", kOldDbd);
    dir.write("acct.h", kOldHeader);
    ASSERT_EQ(::chmod(dir.file("acct.dbd").c_str(), 0640), 0);
    NoLinks no_links;
    no_links.header_rename_fails = c.header_rename_fails;
    no_links.older_unreadable = c.older_unreadable;
    no_links.no_room_for_copy = c.no_room_for_copy;
    no_links.copy_keeps_no_mode = c.copy_keeps_no_mode;
    Outcome outcome = compile(dir.file("acct"), no_links);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(listing(dir.path()), "acct.dbd\nacct.ddl\nacct.h\n");
    EXPECT_EQ(mode_of(dir.file("acct.dbd")) & 07777, 0640u);
    if (c.status == 0) {
      EXPECT_EQ(outcome.printed, "");
      EXPECT_EQ(dir.read("acct.dbd").size(), 502u);
      EXPECT_EQ(dir.read("acct.h"), kHeader);
      continue;
    }
    char expected[512];
    std::snprintf(expected, sizeof expected, c.printed, dir.file("acct.dbd").c_str());
    EXPECT_EQ(outcome.printed, expected);
    EXPECT_EQ(dir.read("acct.dbd"), kOldDbd);
    EXPECT_EQ(dir.read("acct.h"), kOldHeader);
  }
}

// ---------------------------------------------------------------------------------------
// Conditions that need an ordinary user: as root they are met in a child process that runs
// as "nobody", which also keeps a faulty compiler from replacing anything under /dev.

struct Unprivileged {
  bool ran = false;
  std::string why_not;
  Outcome outcome;
};

uid_t nobody_uid() {
  struct passwd* nobody = ::getpwnam("nobody");
  return nobody ? nobody->pw_uid : static_cast<uid_t>(-1);
}

// Lets the unprivileged user reach and change what the test prepared. A hand-over that fails
// would leave the run below testing root's files, so it fails the test.
void hand_over(const TempDir& dir) {
  EXPECT_EQ(::chmod(dir.path().c_str(), 0777), 0) << std::strerror(errno);
  if (::geteuid() != 0) return;
  uid_t uid = nobody_uid();
  for (auto& entry : fs::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(::lchown(entry.path().c_str(), uid, static_cast<gid_t>(-1)), 0)
        << entry.path() << ": " << std::strerror(errno);
}

// Compiles `argument` in a child process that is not root.
Unprivileged compile_unprivileged(const std::string& argument) {
  Unprivileged result;
  struct passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && !nobody) {
    result.why_not = "running as root and there is no user nobody to drop to";
    return result;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    result.why_not = "pipe failed";
    return result;
  }
  uid_t uid = nobody ? nobody->pw_uid : 0;
  gid_t gid = nobody ? nobody->pw_gid : 0;
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
      ::_exit(100);
    io::Console console;
    int status = schemac::run_schemac({argument}, console, io::real_file_system());
    std::string report = std::to_string(status) + "\n" + console.text();
    for (std::size_t done = 0; done < report.size();) {
      ssize_t put = ::write(fds[1], report.data() + done, report.size() - done);
      if (put <= 0) ::_exit(101);
      done += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  if (!WIFEXITED(wait_status) || WEXITSTATUS(wait_status) == 101) {
    result.why_not = "the child process failed";
    return result;
  }
  if (WEXITSTATUS(wait_status) == 100) {
    result.why_not = "cannot drop to user nobody";
    return result;
  }
  auto newline = report.find('\n');
  result.ran = newline != std::string::npos;
  if (!result.ran) {
    result.why_not = "the child reported nothing";
    return result;
  }
  result.outcome.status = std::stoi(report.substr(0, newline));
  result.outcome.printed = report.substr(newline + 1);
  if (result.outcome.printed.rfind(kBanner, 0) == 0)
    result.outcome.printed.erase(0, kBanner.size());
  return result;
}

// Declared before the test's TempDir, so that it looks last: neither the compiler nor the
// clean-up of links that name the device may change the device's mode.
class DeviceUntouched {
 public:
  explicit DeviceUntouched(const char* path) : path_(path), mode_(mode_of(path)) {}
  ~DeviceUntouched() {
    mode_t now = mode_of(path_);
    EXPECT_EQ(now, mode_) << path_ << " was changed";
    if (now != mode_) ::chmod(path_, mode_ & 07777);
  }

 private:
  const char* path_;
  mode_t mode_;
};

#define RUN_UNPRIVILEGED(var, argument)              \
  Unprivileged var = compile_unprivileged(argument); \
  if (!var.ran) GTEST_SKIP() << var.why_not;         \
  static_assert(true)

// An existing output the user may not write is refused when opening, even though the
// directory would let a new file be renamed over it.
TEST(OutputFilesUnprivileged, ReadOnlyOutputIsRefused) {
  for (const char* locked : {"acct.dbd", "acct.h"}) {
    SCOPED_TRACE(locked);
    TempDir dir;
    dir.write("acct.ddl", kSource);
    dir.write("acct.dbd", kOldDbd);
    dir.write("acct.h", kOldHeader);
    hand_over(dir);
    ASSERT_EQ(::chmod(dir.file(locked).c_str(), 0444), 0);
    RUN_UNPRIVILEGED(run, dir.file("acct"));
    EXPECT_EQ(run.outcome.status, 1);
    if (std::string(locked) == "acct.dbd")
      EXPECT_EQ(run.outcome.printed, "Fatal Error (13) : opening [" + dir.file("acct.dbd") + "]\n");
    else
      EXPECT_EQ(run.outcome.printed, "Fatal error (13) : opening header output file\n");
    EXPECT_EQ(dir.read("acct.dbd"), kOldDbd);
    EXPECT_EQ(dir.read("acct.h"), kOldHeader);
    EXPECT_EQ(listing(dir.path()), "acct.dbd\nacct.ddl\nacct.h\n");
  }
}

// The outputs go beside the source; a directory the user may not write takes no temporary
// file, so the .dbd cannot be opened and the older pair stays.
TEST(OutputFilesUnprivileged, UnwritableDirectoryFailsToOpen) {
  TempDir dir;
  fs::create_directory(dir.file("locked"));
  dir.write("locked/acct.ddl", kSource);
  dir.write("locked/acct.dbd", kOldDbd);
  dir.write("locked/acct.h", kOldHeader);
  hand_over(dir);
  ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0555), 0);
  RUN_UNPRIVILEGED(run, dir.file("locked/acct"));
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_EQ(run.outcome.printed,
            "Fatal Error (13) : opening [" + dir.file("locked/acct.dbd") + "]\n");
  EXPECT_EQ(dir.read("locked/acct.dbd"), kOldDbd);
  EXPECT_EQ(dir.read("locked/acct.h"), kOldHeader);
  EXPECT_EQ(listing(dir.file("locked")), "acct.dbd\nacct.ddl\nacct.h\n");
}

// A link named like the output that leads to /dev/full: the device is written in place and
// the write fails with "no space" (28). When it is the .h, the finished .dbd is dropped too.
TEST(OutputFilesUnprivileged, DeviceThatIsFullFailsTheWrite) {
  for (const char* linked : {"acct.dbd", "acct.h"}) {
    SCOPED_TRACE(linked);
    DeviceUntouched device("/dev/full");
    TempDir dir;
    dir.write("acct.ddl", kSource);
    for (const char* name : {"acct.dbd", "acct.h"})
      if (std::string(name) != linked)
        dir.write(name, name == std::string("acct.h") ? kOldHeader : kOldDbd);
    fs::create_symlink("/dev/full", dir.file(linked));
    hand_over(dir);
    RUN_UNPRIVILEGED(run, dir.file("acct"));
    EXPECT_EQ(run.outcome.status, 1);
    if (std::string(linked) == "acct.dbd") {
      EXPECT_EQ(run.outcome.printed, "Fatal Error (28) : writing [" + dir.file("acct.dbd") + "]\n");
      EXPECT_EQ(dir.read("acct.h"), kOldHeader);
    } else {
      EXPECT_EQ(run.outcome.printed, "Fatal error (28) : writing header output file\n");
      EXPECT_EQ(dir.read("acct.dbd"), kOldDbd);
    }
    EXPECT_EQ(fs::read_symlink(dir.file(linked)), "/dev/full");
    EXPECT_EQ(listing(dir.path()), "acct.dbd\nacct.ddl\nacct.h\n");
  }
}

bool hard_links_protected() {
  std::string setting = testing_support::read_file("/proc/sys/fs/protected_hardlinks");
  return !setting.empty() && setting[0] == '1';
}

// A sticky directory, as /tmp is: a user may replace only the files they own there, and with
// protected links may not link a file of another's that they cannot read. However the
// commit fails, the older pair stays and nothing is left behind.
TEST(OutputFilesUnprivileged, StickyDirectoryLeavesTheOlderPairWhenACommitFails) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to two different users";
  struct Case {
    const char* what;
    bool directory_is_the_users;  // else root's, as /tmp is
    const char* root_keeps;       // the output that stays root's
    mode_t root_mode;
    std::string printed;  // %s: the .dbd's path
  };
  const Case cases[] = {
      // The .dbd is the user's and replaced; root's .h cannot be, so the .dbd is put back.
      {"the .h is another's", false, "acct.h", 0666,
       "Fatal error (1) : writing header output file\n"},
      // Root's .dbd may be written but neither linked nor read: with no way back, nothing is
      // replaced. Without protected links the link is made and the pair replaced.
      {"the .dbd can be kept by no second name", true, "acct.dbd", 0622,
       hard_links_protected() ? "Fatal Error (13) : writing [%s]\n" : ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    fs::create_directory(dir.file("sticky"));
    dir.write("sticky/acct.ddl", kSource);
    dir.write("sticky/acct.dbd", kOldDbd);
    dir.write("sticky/acct.h", kOldHeader);
    hand_over(dir);
    ASSERT_EQ(::lchown(dir.file(std::string("sticky/") + c.root_keeps).c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(dir.file(std::string("sticky/") + c.root_keeps).c_str(), c.root_mode), 0);
    uid_t directory_owner = c.directory_is_the_users ? nobody_uid() : 0;
    ASSERT_EQ(::lchown(dir.file("sticky").c_str(), directory_owner, 0), 0);
    ASSERT_EQ(::chmod(dir.file("sticky").c_str(), 01777), 0);
    RUN_UNPRIVILEGED(run, dir.file("sticky/acct"));
    EXPECT_EQ(listing(dir.file("sticky")), "acct.dbd\nacct.ddl\nacct.h\n");
    if (c.printed.empty()) {
      EXPECT_EQ(run.outcome.status, 0) << run.outcome.printed;
      EXPECT_EQ(dir.read("sticky/acct.h"), kHeader);
      continue;
    }
    char expected[512];
    std::snprintf(expected, sizeof expected, c.printed.c_str(),
                  dir.file("sticky/acct.dbd").c_str());
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_EQ(run.outcome.printed, expected);
    EXPECT_EQ(dir.read("sticky/acct.dbd"), kOldDbd);
    EXPECT_EQ(dir.read("sticky/acct.h"), kOldHeader);
  }
}

TEST(OutputFilesUnprivileged, DeviceThatDiscardsIsWrittenInPlace) {
  DeviceUntouched device("/dev/null");
  TempDir dir;
  dir.write("acct.ddl", kSource);
  dir.write("acct.h", kOldHeader);
  fs::create_symlink("/dev/null", dir.file("acct.dbd"));
  hand_over(dir);
  RUN_UNPRIVILEGED(run, dir.file("acct"));
  EXPECT_EQ(run.outcome.status, 0);
  EXPECT_EQ(run.outcome.printed, "");
  EXPECT_EQ(fs::read_symlink(dir.file("acct.dbd")), "/dev/null");
  EXPECT_EQ(dir.read("acct.h"), kHeader);
  EXPECT_EQ(listing(dir.path()), "acct.dbd\nacct.ddl\nacct.h\n");
}

// ---------------------------------------------------------------------------------------
// A real, small file system (root only): mounted for one test and unmounted in every case.

class TmpfsMount {
 public:
  TmpfsMount(const std::string& directory, const char* options) : directory_(directory) {
    fs::create_directory(directory);
    if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, options) == 0)
      mounted_ = true;
    else
      error_ = errno;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::string why_not() const {
    return "cannot mount a tmpfs (" + std::string(std::strerror(error_)) + "); this needs root";
  }

 private:
  std::string directory_;
  bool mounted_ = false;
  int error_ = 0;
};

#define MOUNT_OR_SKIP(var, directory, options)       \
  TmpfsMount var(directory, options);                \
  if (!var.mounted()) GTEST_SKIP() << var.why_not(); \
  static_assert(true)

// Fills the file system at `directory` with page-sized files until it takes no more; returns
// their names.
std::vector<std::string> fill_up(const std::string& directory) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::string block(page, 'f');
  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) {
    std::string name = directory + "/fill" + std::to_string(i);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) break;
    ssize_t put = ::write(fd, block.data(), block.size());
    ::close(fd);
    if (put != static_cast<ssize_t>(block.size())) {
      ::unlink(name.c_str());
      break;
    }
    names.push_back(name);
  }
  return names;
}

TEST(OutputFilesFullDisk, DefinitionFileFailsAndOlderPairStays) {
  TempDir dir;
  MOUNT_OR_SKIP(disk, dir.file("disk"), "size=64k");
  const std::string at = dir.file("disk");
  testing_support::write_file(at + "/acct.ddl", kSource);
  testing_support::write_file(at + "/acct.dbd", kOldDbd);
  testing_support::write_file(at + "/acct.h", kOldHeader);
  std::vector<std::string> fillers = fill_up(at);
  ASSERT_FALSE(fillers.empty());
  std::string before = listing(at);

  Outcome outcome = compile(at + "/acct");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.printed, "Fatal Error (28) : writing [" + at + "/acct.dbd]\n");
  EXPECT_EQ(testing_support::read_file(at + "/acct.dbd"), kOldDbd);
  EXPECT_EQ(testing_support::read_file(at + "/acct.h"), kOldHeader);
  EXPECT_EQ(listing(at), before);
}

// Room for one page: the .dbd fits, the .h does not, and the finished .dbd is dropped.
TEST(OutputFilesFullDisk, HeaderFailsAndTheFinishedDefinitionIsDropped) {
  TempDir dir;
  MOUNT_OR_SKIP(disk, dir.file("disk"), "size=64k");
  const std::string at = dir.file("disk");
  testing_support::write_file(at + "/acct.ddl", kSource);
  testing_support::write_file(at + "/acct.dbd", kOldDbd);
  testing_support::write_file(at + "/acct.h", kOldHeader);
  std::vector<std::string> fillers = fill_up(at);
  ASSERT_FALSE(fillers.empty());
  ASSERT_EQ(::unlink(fillers.back().c_str()), 0);
  std::string before = listing(at);

  Outcome outcome = compile(at + "/acct");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.printed, "Fatal error (28) : writing header output file\n");
  EXPECT_EQ(testing_support::read_file(at + "/acct.dbd"), kOldDbd);
  EXPECT_EQ(testing_support::read_file(at + "/acct.h"), kOldHeader);
  EXPECT_EQ(listing(at), before);
}

// The temporary file is made in the target's own directory: a link into another file system
// is replaced there, which a rename from beside the link could not do.
TEST(OutputFilesFullDisk, LinkIntoAnotherFileSystemIsReplacedThere) {
  TempDir dir;
  MOUNT_OR_SKIP(disk, dir.file("disk"), "size=1m");
  dir.write("acct.ddl", kSource);
  dir.write("disk/acct.dbd", kOldDbd);
  fs::create_symlink("disk/acct.dbd", dir.file("acct.dbd"));
  Outcome outcome = compile(dir.file("acct"));
  EXPECT_EQ(outcome.status, 0) << outcome.printed;
  EXPECT_EQ(dir.read("disk/acct.dbd").size(), 502u);
  EXPECT_EQ(fs::read_symlink(dir.file("acct.dbd")), "disk/acct.dbd");
  EXPECT_EQ(listing(dir.file("disk")), "acct.dbd\n");
  EXPECT_EQ(listing(dir.path()), "acct.dbd\nacct.ddl\nacct.h\ndisk\n");
}

}  // namespace
