// check when memory runs out. This test program's operator new can be told to fail the Nth
// allocation of the calling thread; for every N up to the number of allocations a whole check
// makes, the check, run as the program runs it, must never pass a source with an error, must
// pass a clean source only with the very findings it shows when memory suffices, and must
// name memory when it fails one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ddltool/ddltool.h"
#include "shell/program.h"
#include "tests/support/temp_dir.h"

namespace {

// Allocations of this thread still allowed before one fails; below zero there is no limit.
// Only the test below sets it, around the run it measures; other threads allocate as usual.
thread_local long t_allocations_left = -1;
thread_local long t_allocations_made = 0;

// Every form of allocation goes through malloc and free, so that a block taken by one form and
// given back by another still pairs up.
void* allocate(std::size_t size) {
  if (t_allocations_left == 0) {
    t_allocations_left = -1;
    return nullptr;
  }
  if (t_allocations_left > 0) --t_allocations_left;
  ++t_allocations_made;
  return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* block = allocate(size)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete[](void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  std::free(block);
}

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

// `DDLTOOL check path` as the program runs it (memory that runs out past the check's own
// handling is the program's "out of memory"), with the `fail_at`th allocation failing; below
// zero none fails.
Outcome check_failing(const std::string& path, long fail_at) {
  const std::vector<std::string> args = {"check", path};
  io::Console out, err;
  t_allocations_left = fail_at;
  int status = shell::guarded(out, "DDLTOOL: out of memory\n", [&] {
    return ddltool::run_ddltool(args, out, err, io::real_file_system());
  });
  t_allocations_left = -1;
  return {status, out.text(), err.text()};
}

long allocations_of_check(const std::string& path) {
  t_allocations_made = 0;
  (void)check_failing(path, -1);
  return t_allocations_made;
}

TEST(CheckOutOfMemory, NeverPassesAnErrorAndPassesOnlyWithTheFindingsItWouldShow) {
  testing_support::TempDir dir;
  struct Case {
    const char* what;
    std::string source;
    int status;  // when memory suffices
  };
  const Case cases[] = {
      {"an error", "prefix p;\nstruct a { int 5; };\nstruct b { connect a; };\n", 1},
      {"a warning alone", "struct a { int b; };\nstruct c { connect a; };\n", 0},
      {"clean", "prefix p;\nstruct a { key int b; };\nstruct c { connect a key b; };\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("s.ddl", c.source);
    const std::string path = dir.file("s.ddl");
    const Outcome enough = check_failing(path, -1);
    ASSERT_EQ(enough.status, c.status) << enough.out;
    const long total = allocations_of_check(path);
    ASSERT_GT(total, 10);
    int said_insufficient = 0;
    for (long n = 0; n <= total; ++n) {
      const Outcome o = check_failing(path, n);
      if (o.status == 0) {
        EXPECT_EQ(c.status, 0) << "allocation " << n << ": an error passed";
        EXPECT_EQ(o.out, enough.out) << "allocation " << n;
      } else {
        // 1 for what the check found or the program's own memory out, 2 for a source it
        // could not load; either way memory is named.
        EXPECT_TRUE(o.status == 1 || o.status == 2) << "allocation " << n << ": " << o.status;
        if (c.status == 0) {
          EXPECT_TRUE(o.out.find("insufficient memory") != std::string::npos ||
                      o.out.find("DDLTOOL: out of memory") != std::string::npos ||
                      o.err.find("not enough memory") != std::string::npos)
              << "allocation " << n << ":\n"
              << o.out << o.err;
        }
      }
      said_insufficient += o.out.find("error: insufficient memory") != std::string::npos;
    }
    // The analysis's own mark of memory out is shown as an error, not only the program's.
    EXPECT_GT(said_insufficient, 0);
  }
}

}  // namespace
