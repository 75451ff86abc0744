// check: each diagnostic as FILE:LINE:COLUMN, every error (also those after the point where
// SCHEMAC stops), the lint hazards, the JSON form and the exit statuses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ddltool/ddltool.h"
#include "tests/support/temp_dir.h"

namespace {

struct Outcome {
  int status;
  std::string out, err;
};

Outcome check(const std::vector<std::string>& args) {
  io::Console out, err;
  std::vector<std::string> all = {"check"};
  all.insert(all.end(), args.begin(), args.end());
  int status = ddltool::run_ddltool(all, out, err, io::real_file_system());
  return {status, out.text(), err.text()};
}

TEST(CheckCommand, DiagnosticsWithColumns) {
  testing_support::TempDir dir;
  struct Case {
    const char* what;
    std::string source;
    std::string expected;  // with F for the file's path
    int status;
  };
  const Case cases[] = {
      {"clean", "prefix p;\nstruct a { int b; };\n", "", 0},
      {"a warning alone is clean", "struct a { int b; };\n",
       "F:1:1: warning: \"prefix\" not defined, assuming \"test\" [100]\n", 0},
      {"columns count bytes from 1, also after non-ASCII bytes",
       "prefix p;\n/* é */ struct a { int 5; };\n", "F:2:25: error: unexpected token \"5\" [101]\n",
       1},
      {"errors after the one SCHEMAC stops on are all there",
       "prefix p;\nstruct a { char b[0]; };\nstruct a { };\nstruct c { connect zz; };\n",
       "F:2:19: error: invalid constant \"0\" [108]\n"
       "F:3:8: error: structure already defined \"a\" [107]\n"
       "F:4:20: error: record does not exist \"zz\" [113]\n",
       1},
      {"the end of the source inside a statement", "prefix p;\nstruct a { int",
       "F:2:15: error: unexpected end of file [100]\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("s.ddl", c.source);
    Outcome run = check({dir.file("s.ddl")});
    std::string expected = c.expected;
    for (std::size_t at; (at = expected.find("F:")) != std::string::npos;)
      expected.replace(at, 1, dir.file("s.ddl"));
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
  }
}

TEST(CheckCommand, LintJsonAndStatuses) {
  testing_support::TempDir dir;
  dir.write("lint.ddl", "prefix p;\nstruct int_ { long a; long a; };\nstruct e { };\n");
  dir.write("bad.ddl", "prefix p;\nstruct a { int };\n");
  Outcome plain = check({dir.file("lint.ddl")});
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.status, 0);
  Outcome lint = check({"--lint", dir.file("lint.ddl")});
  const std::string f = dir.file("lint.ddl");
  EXPECT_EQ(
      lint.out,
      f + ":2:28: warning: record \"int_\", field 1 \"a\": repeats the name of field 0 [lint]\n" +
          f +
          ":3:8: warning: record \"e\": no fields: SCHEMAC's header holds an empty "
          "struct, which ISO C rejects and C++ sizes at 1 byte, not 0 [lint]\n");
  EXPECT_EQ(lint.status, 0);

  Outcome json = check({"--format=json", "--lint", dir.file("bad.ddl"), dir.file("lint.ddl")});
  EXPECT_EQ(json.status, 1);
  nlohmann::json document = nlohmann::json::parse(json.out);
  ASSERT_EQ(document.size(), 2u);
  EXPECT_EQ(document[0]["file"], dir.file("bad.ddl"));
  EXPECT_EQ(document[0]["diagnostics"][0], nlohmann::json({{"severity", "error"},
                                                           {"code", 101},
                                                           {"text", "unexpected token \"}\""},
                                                           {"line", 2},
                                                           {"column", 16},
                                                           {"end_line", 2},
                                                           {"end_column", 17},
                                                           {"stops_compiler", false}}));
  EXPECT_EQ(document[1]["diagnostics"].size(), 2u);
  EXPECT_EQ(document[1]["diagnostics"][1]["code"], "lint");

  // A file that cannot be read gives status 2, also beside a file with errors.
  Outcome missing = check({dir.file("bad.ddl"), dir.file("none.ddl")});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, dir.file("none.ddl") + ": cannot open: No such file or directory\n");
}

}  // namespace
