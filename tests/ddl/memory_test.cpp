// Running out of memory at every point of an analysis. This test program's operator new can
// be told to fail the Nth allocation, alone or with every one after it; for every N up to the
// number of allocations a whole analysis makes, analyze must return (never throw) with either
// its whole result, or its diagnostics so far ending in the memory diagnostic the compiler
// stops on, or the mark that even that one could not be recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ddl/analysis.h"
#include "ddl/diagnostics.h"
#include "tests/ddl/printed_lines.h"
#include "tests/support/sanitizer.h"

#ifndef TESTING_UNDER_ADDRESS_SANITIZER

namespace {

// Allocations still allowed before one fails; below zero there is no limit. Only the test
// below sets it, and only around the call it measures, so the rest of the program allocates as
// usual.
long g_allocations_left = -1;
bool g_fail_after_first_failure = false;  // every allocation after the failed one fails too
long g_allocations_made = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (g_allocations_left == 0) {
    if (!g_fail_after_first_failure) g_allocations_left = -1;
    throw std::bad_alloc();
  }
  if (g_allocations_left > 0) --g_allocations_left;
  ++g_allocations_made;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using ddl_test::printed;

// Comments (descriptions), warnings, errors after a stop, connections and keys: every phase
// allocates something.
const std::string kSource =
    "/* about a */\n"
    "struct a { key int k; char n[4]; /* its name */ connect b key k; connect c; };\n"
    "struct b { int k; long 9x; };\n"
    "struct a { };\n";

TEST(AnalysisOutOfMemory, EveryAllocationThatFailsEndsInAResultNotAThrow) {
  struct Entry {
    const char* what;
    ddl::Analysis (*run)(const std::string&);
    std::string source = kSource;
  };
  const Entry entries[] = {
      {"analyze", [](const std::string& s) { return ddl::analyze(s); }},
      {"analyze_in_place",
       [](const std::string& s) {
         return ddl::analyze_in_place({s.data(), s.size()});
       }},
      // A person's diagnostics: their own texts, notes and suggestions allocate too.
      {"analyze for a person",
       [](const std::string& s) { return ddl::analyze(s, ddl::Audience::person); },
       kSource + "struct d { int x\n  connect e; };\n"},
  };
  for (const Entry& entry : entries)
    for (bool fail_after : {false, true}) {
      SCOPED_TRACE(entry.what);
      SCOPED_TRACE(fail_after ? "every allocation from one on fails" : "one allocation fails");
      std::string source = entry.source;
      if (entry.run != entries[0].run) source += ddl::END_MARKER;
      g_allocations_made = 0;
      const ddl::Analysis whole = entry.run(source);
      const long needed = g_allocations_made;
      const std::vector<std::string> expected = printed(whole);
      ASSERT_GT(expected.size(), 3u);
      ASSERT_GT(needed, 10);
      int partial = 0, marked = 0;
      for (long n = 0; n <= needed; ++n) {
        SCOPED_TRACE("allocation number " + std::to_string(n) + " fails");
        bool threw = false;
        ddl::Analysis a;
        g_fail_after_first_failure = fail_after;
        g_allocations_left = n;
        try {
          a = entry.run(source);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        g_allocations_left = -1;
        ASSERT_FALSE(threw);
        std::vector<std::string> lines = printed(a);
        if (a.out_of_memory) {
          ++marked;
          continue;
        }
        if (n == needed) {
          EXPECT_EQ(lines, expected) << "enough memory, yet not the whole result";
          continue;
        }
        // The memory diagnostic comes last and stops; what came before it is the start of the
        // whole result's diagnostics.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Fatal Error : insufficient memory\n");
        EXPECT_TRUE(a.diagnostics.back().stops);
        lines.pop_back();
        ASSERT_LE(lines.size(), expected.size());
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), expected.begin()))
            << testing::PrintToString(lines) << "\nnot the start of\n"
            << testing::PrintToString(expected);
        ++partial;
      }
      // A single failure mostly leaves room for the memory diagnostic; when memory stays
      // short, even that one cannot be recorded.
      EXPECT_GT(fail_after ? marked : partial, 0);
    }
}

}  // namespace

#else

TEST(AnalysisOutOfMemory, EveryAllocationThatFailsEndsInAResultNotAThrow) {
  GTEST_SKIP() << "the address sanitizer keeps its own operator new";
}

#endif
