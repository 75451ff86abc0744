// Whether two outputs are one file when neither exists yet and both are links that lead
// nowhere: one target name in a directory that does not exist either is one file, two
// directories are two, and a cycle of links ends the walk instead of running forever.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "io/output_file.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SameOutputFile, DanglingLinksIntoDirectoriesThatDoNotExist) {
  struct Case {
    const char* what;
    const char* first_link;   // where first.dbd leads
    const char* second_link;  // where first.h leads
    bool same;
  };
  const Case cases[] = {
      {"one name in one missing directory", "missing/t", "missing/t", true},
      {"one name in two missing directories", "missing/t", "other/t", false},
      {"two names in one missing directory", "missing/t", "missing/u", false},
      {"links that lead to each other", "first.h", "first.dbd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    ASSERT_EQ(::symlink(c.first_link, dir.file("first.dbd").c_str()), 0);
    ASSERT_EQ(::symlink(c.second_link, dir.file("first.h").c_str()), 0);
    EXPECT_EQ(
        io::same_output_file(io::real_file_system(), dir.file("first.dbd"), dir.file("first.h")),
        c.same);
  }
}

}  // namespace
