// Running out of memory: the built SCHEMAC runs as a child process with a limited address
// space. A source file too large for any buffer stops the load with the error number 12; a
// source that loads but whose records do not fit stops with the node allocation message.
// Either way the exit status is 1 and no output file appears. The address sanitizer reserves
// far more address space than any such limit, so these tests are skipped in that build.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/compile.h"
#include "tests/support/run_program.h"
#include "tests/support/sanitizer.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::kSchemac;
using testing_support::limited;
using testing_support::run_program;
using testing_support::TempDir;

using testing_support::kBanner;
// Functions rather than globals: a global built from kBanner could be built before kBanner
// itself, which nothing orders across files (clang's link-time optimisation does so).
std::string load_failed() {
  return kBanner + "Fatal Error (12) Insufficient memory\n";
}
std::string nodes_failed() {
  return kBanner + "Fatal Error : insufficient memory\n";
}

constexpr unsigned long long kMiB = 1ull << 20;

constexpr const char* kAsanReason =
    "the address sanitizer reserves more address space than the limit";

// Sparse sources, whose lengths are taken without reading them. Under the size limit the
// buffer cannot be had in the address space allowed; over it the source is refused unread.
TEST(OutOfMemory, SourceTooLargeForAnyBufferStopsTheLoad) {
  SKIP_UNDER_ADDRESS_SANITIZER(kAsanReason);
  TempDir dir;
  struct Case {
    off_t size;
    std::string printed;
  };
  const std::string refused =
      kBanner + "Fatal Error : [huge.ddl] is larger than 2147483646 bytes\n";
  const Case cases[] = {
      {off_t{1} << 30, load_failed()},
      {off_t{2147483646}, load_failed()},
      {off_t{2147483647}, refused},
      {off_t{64} << 30, refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    int fd = ::open(dir.file("huge.ddl").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, c.size), 0);
    ::close(fd);
    auto result = run_program(kSchemac, {"huge"}, limited(dir.path(), 256 * kMiB));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.stdout_text, c.printed);
    EXPECT_EQ(dir.listing(), "huge.ddl\n");
  }
}

// 65000 records with names of 31 characters: about 2.7 MB of source, and several times that
// in records once they are parsed.
std::string many_records_source() {
  std::string source = "prefix big;\n";
  char line[64];
  for (int n = 0; n < 65000; ++n) {
    std::snprintf(line, sizeof line, "struct record_%017d { };\n", n);
    source += line;
  }
  return source;
}

enum class Outcome { compiled, nodes_failed, load_failed, other };

Outcome classify(const testing_support::ProgramResult& r) {
  if (r.status == 0) return Outcome::compiled;
  if (r.status == 1 && r.stdout_text == nodes_failed()) return Outcome::nodes_failed;
  if (r.status == 1 && r.stdout_text == load_failed()) return Outcome::load_failed;
  return Outcome::other;
}

// The smallest limit (to 256 KiB) under which `good` holds, given that it holds at `high`
// and, once it holds, at every larger limit.
template <typename Predicate>
unsigned long long smallest_limit(unsigned long long low, unsigned long long high, Predicate good) {
  while (high - low > 256 * 1024) {
    unsigned long long middle = low + (high - low) / 2;
    (good(middle) ? high : low) = middle;
  }
  return high;
}

TEST(OutOfMemory, RecordsThatDoNotFitStopWithTheNodeMessage) {
  SKIP_UNDER_ADDRESS_SANITIZER(kAsanReason);
  TempDir dir;
  dir.write("big.ddl", many_records_source());
  auto run = [&](unsigned long long limit) {
    auto result = run_program(kSchemac, {"big"}, limited(dir.path(), limit));
    return std::pair{classify(result), result};
  };
  ASSERT_EQ(run(256 * kMiB).first, Outcome::compiled) << run(256 * kMiB).second.stdout_text;
  ASSERT_TRUE(dir.exists("big.dbd"));
  ::unlink(dir.file("big.dbd").c_str());
  ::unlink(dir.file("big.h").c_str());

  // The least address space that compiles the source, and the least that loads it.
  unsigned long long compiles = smallest_limit(0, 256 * kMiB, [&](unsigned long long limit) {
    return run(limit).first == Outcome::compiled;
  });
  unsigned long long loads = smallest_limit(0, compiles, [&](unsigned long long limit) {
    Outcome o = run(limit).first;
    return o == Outcome::compiled || o == Outcome::nodes_failed;
  });
  ::unlink(dir.file("big.dbd").c_str());
  ::unlink(dir.file("big.h").c_str());
  // Parsing needs megabytes beyond the loaded source.
  ASSERT_GT(compiles, loads + 4 * kMiB) << "compiles at " << compiles << ", loads at " << loads;

  auto [outcome, result] = run(loads + (compiles - loads) / 2);
  EXPECT_EQ(outcome, Outcome::nodes_failed);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.stdout_text, nodes_failed());
  EXPECT_EQ(dir.listing(), "big.ddl\n");

  // Just below the least that loads, the load itself fails.
  auto [below, below_result] = run(loads - 256 * 1024);
  EXPECT_EQ(below, Outcome::load_failed) << below_result.stdout_text;
}

// Millions of errors: the compiler keeps what it prints (51 errors and the line after them),
// so a limit that the analysis of every one of them would not fit in prints the same as no
// limit: the errors, not "insufficient memory".
TEST(OutOfMemory, MillionsOfErrorsPrintTheFirstFiftyOneUnderALimit) {
  SKIP_UNDER_ADDRESS_SANITIZER(kAsanReason);
  TempDir dir;
  std::string source = "prefix p;\n";
  for (int i = 0; i < (4 << 20); ++i)
    source += "};";
  dir.write("errors.ddl", source);
  auto unlimited = run_program(kSchemac, {"errors"}, limited(dir.path(), 0));
  auto result = run_program(kSchemac, {"errors"}, limited(dir.path(), 512 * kMiB));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.stdout_text, unlimited.stdout_text);
  EXPECT_NE(result.stdout_text.find("Line (2) Error (103) : expecting \"struct\" key word\n"
                                    "Fatal Error : maximum number of errors exceeded, stop "
                                    "compilation\n"),
            std::string::npos)
      << result.stdout_text;
  EXPECT_EQ(dir.listing(), "errors.ddl\n");
}

}  // namespace
