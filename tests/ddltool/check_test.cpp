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

// Prepends the "check" command to `args` and runs the tool on the real file system, capturing both
// streams. `terminal` tells the tool its output goes to a terminal; TerminalForm shows that this
// makes the caret form the default.
Outcome check(const std::vector<std::string>& args, bool terminal = false) {
  io::Console out, err;
  std::vector<std::string> all = {"check"};
  all.insert(all.end(), args.begin(), args.end());
  int status = ddltool::run_ddltool(all, out, err, io::real_file_system(), 0, terminal);
  return {status, out.text(), err.text()};
}

// The text with every "F:" made the path of the file.
std::string with_path(std::string text, const std::string& path) {
  // Only the 'F' is replaced, so the ':' stays. `at` then skips past the inserted path, so an "F:"
  // inside the path is never replaced again. For example, "F:2:8" with path "/t/s.ddl" becomes
  // "/t/s.ddl:2:8", and the next search starts at offset 8, on the ':'.
  for (std::size_t at = 0; (at = text.find("F:", at)) != std::string::npos; at += path.size())
    text.replace(at, 1, path);
  return text;
}

// Runs the default text form on one source per case and compares its whole output, its exit
// status, and an empty error stream. A warning alone leaves the status at 0; any error makes it 1.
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
       "F:2:8: note: first defined here\n"
       "F:4:20: note: no record is named \"zz\": was the record defined twice meant to be it?\n",
       1},
      {"the end of the source inside a statement", "prefix p;\nstruct a { int",
       "F:2:15: error: unexpected end of file [100]\nF:2:8: note: record \"a\" is not closed\n", 1},
      {"a mistake's consequences are not errors of their own",
       "prefix p;\nstruct a {\n  char b[4]\n  connect c;\n};\nstruct c { int d; };\n",
       "F:3:12: error: expected ';' after \"]\" [102]\n", 1},
      {"a comment that ends at another's: a warning where SCHEMAC accepts the source",
       "prefix p;\nstruct a { /* one\n int b; /* two */ int c; };\n",
       "F:2:12: warning: this comment holds another \"/*\" and ends with that one: is it closed "
       "where it should be?\n",
       0},
  };
  // Every case rewrites the same "s.ddl", so each run sees only its own case's source.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("s.ddl", c.source);
    Outcome run = check({dir.file("s.ddl")});
    EXPECT_EQ(run.out, with_path(c.expected, dir.file("s.ddl")));
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, "");
  }
}

// Lint hazards are shown only with --lint, and even then they leave the status at 0. The JSON form
// gives one entry per file, in argument order. An unreadable file turns the status to 2.
TEST(CheckCommand, LintJsonAndStatuses) {
  testing_support::TempDir dir;
  dir.write("lint.ddl", "prefix p;\nstruct int_ { long a; long a; };\nstruct e { };\n");
  dir.write("bad.ddl", "prefix p;\nstruct a { int };\n");
  Outcome plain = check({dir.file("lint.ddl")});
  EXPECT_EQ(plain.out, "");
  EXPECT_EQ(plain.status, 0);
  // Field 1 repeats field 0's name, and the empty record e is flagged. Both warnings carry the
  // code "[lint]" instead of a number.
  Outcome lint = check({"--lint", dir.file("lint.ddl")});
  const std::string f = dir.file("lint.ddl");
  EXPECT_EQ(
      lint.out,
      f + ":2:28: warning: record \"int_\", field 1 \"a\": repeats the name of field 0 [lint]\n" +
          f +
          ":3:8: warning: record \"e\": no fields: SCHEMAC's header holds an empty "
          "struct, which ISO C rejects and C++ sizes at 1 byte, not 0 [lint]\n");
  EXPECT_EQ(lint.status, 0);

  // The status is 1 because bad.ddl has an error, even though lint.ddl only holds warnings.
  Outcome json = check({"--format=json", "--lint", dir.file("bad.ddl"), dir.file("lint.ddl")});
  EXPECT_EQ(json.status, 1);
  nlohmann::json document = nlohmann::json::parse(json.out);
  ASSERT_EQ(document.size(), 2u);
  EXPECT_EQ(document[0]["file"], dir.file("bad.ddl"));
  // Columns are byte columns, and the end column is one past the span: the '}' at column 16 ends
  // at 17.
  EXPECT_EQ(document[0]["diagnostics"][0], nlohmann::json({{"severity", "error"},
                                                           {"code", 101},
                                                           {"text", "unexpected token \"}\""},
                                                           {"line", 2},
                                                           {"column", 16},
                                                           {"end_line", 2},
                                                           {"end_column", 17},
                                                           {"stops_compiler", false},
                                                           {"notes", nlohmann::json::array()},
                                                           {"fixes", nlohmann::json::array()}}));
  EXPECT_EQ(document[1]["diagnostics"].size(), 2u);
  // A lint hazard's code is the string "lint", where the compiler's diagnostics have numbers.
  EXPECT_EQ(document[1]["diagnostics"][1]["code"], "lint");

  // A file that cannot be read gives status 2, also beside a file with errors.
  Outcome missing = check({dir.file("bad.ddl"), dir.file("none.ddl")});
  // The unreadable file wins: the status is 2, not the 1 that bad.ddl alone gives.
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, dir.file("none.ddl") + ": cannot open: No such file or directory\n");
}

// The caret form: the line, a caret under the span (tabs kept, a character of several bytes
// one column), the fix under the caret, and each note with its own line.
TEST(CheckCommand, TerminalForm) {
  testing_support::TempDir dir;
  dir.write("s.ddl",
            "prefix p;\nstruct a {\n\tchar b[4]\n  connect c;\n};\n/* é */ struct a { };\n"
            "struct c { int d; };\n");
  Outcome run = check({"--format=terminal", dir.file("s.ddl")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, with_path("F:3:11: error: expected ';' after \"]\" [102]\n"
                               "     3 | \tchar b[4]\n"
                               "       | \t         ^\n"
                               "       | \t         ;\n"
                               "F:6:17: error: structure already defined \"a\" [107]\n"
                               "     6 | /* é */ struct a { };\n"
                               "       |                ^\n"
                               "F:2:8: note: first defined here\n"
                               "     2 | struct a {\n"
                               "       |        ^\n",
                               dir.file("s.ddl")));
  // With a format given and no terminal, the output holds no escape bytes at all.
  EXPECT_EQ(run.out.find('\033'), std::string::npos);

  // On a terminal the caret form is the default, in colour unless NO_COLOR is set.
  ::unsetenv("NO_COLOR");
  // On a terminal with no --format, the tool uses the caret form in colour: bold red for "error:"
  // and bold cyan for "note:".
  Outcome coloured = check({dir.file("s.ddl")}, true);
  EXPECT_NE(coloured.out.find("\033[1;31merror:\033[0m"), std::string::npos);
  EXPECT_NE(coloured.out.find("\033[1;36mnote:\033[0m"), std::string::npos);
  ::setenv("NO_COLOR", "1", 1);
  Outcome plain = check({dir.file("s.ddl")}, true);
  ::unsetenv("NO_COLOR");
  EXPECT_EQ(plain.out, run.out);
  // --color=always colours even off a terminal, and --color=never removes colour even on one.
  EXPECT_EQ(check({"--color=always", "--format=terminal", dir.file("s.ddl")}).out, coloured.out);
  EXPECT_EQ(check({"--color=never", dir.file("s.ddl")}, true).out, run.out);
}

// A fix that opens a line of its own is shown under the caret without its line feed where it
// belongs to the diagnostic's line, and not at all where it goes on another line.
TEST(CheckCommand, TerminalFormOfAFixOnANewLine) {
  // In both cases the '}' of record a is missing before the next "struct". The span covers the six
  // bytes of "struct", hence the "^~~~~~" under it.
  testing_support::TempDir dir;
  const struct {
    const char* what;
    std::string source, out;
  } cases[] = {
      {"on the diagnostic's line", "prefix p;\nstruct a { int b; struct c { int d; };\n",
       "F:2:19: error: expected \"};\" to close record \"a\" before \"struct\" [101]\n"
       "     2 | struct a { int b; struct c { int d; };\n"
       "       |                   ^~~~~~\n"
       "       |                   };\n"
       "F:2:8: note: record \"a\" begins here\n"
       "     2 | struct a { int b; struct c { int d; };\n"
       "       |        ^\n"},
      {"on the line before", "prefix p;\nstruct a { int b;\nstruct c { int d; };\n",
       "F:3:1: error: expected \"};\" to close record \"a\" before \"struct\" [101]\n"
       "     3 | struct c { int d; };\n"
       "       | ^~~~~~\n"
       "F:2:8: note: record \"a\" begins here\n"
       "     2 | struct a { int b;\n"
       "       |        ^\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("s.ddl", c.source);
    Outcome run = check({"--format=terminal", dir.file("s.ddl")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, with_path(c.out, dir.file("s.ddl")));
  }
}

// A missing ';' yields a fix that only inserts text: its start equals its end, just after "b" at
// byte column 17. The redefinition carries a note but an empty fix list.
TEST(CheckCommand, JsonNotesAndFixes) {
  testing_support::TempDir dir;
  dir.write("s.ddl", "prefix p;\nstruct a { int b };\nstruct a { };\n");
  Outcome run = check({"--format=json", dir.file("s.ddl")});
  EXPECT_EQ(run.status, 1);
  const nlohmann::json list = nlohmann::json::parse(run.out)[0]["diagnostics"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["text"], "expected ';' after \"b\"");
  EXPECT_EQ(list[0]["fixes"], nlohmann::json::parse(R"([{"text": ";", "line": 2, "column": 17,
      "end_line": 2, "end_column": 17}])"));
  // The note spans the name "a": column 8, with an end column of 9 that is exclusive.
  EXPECT_EQ(list[1]["notes"], nlohmann::json::parse(R"([{"text": "first defined here",
      "line": 2, "column": 8, "end_line": 2, "end_column": 9}])"));
  EXPECT_EQ(list[1]["fixes"], nlohmann::json::array());
}

// The file name holds a space so that the artifact URI must percent-encode it. The source holds
// 'é' so that SARIF's character columns differ from the byte columns.
TEST(CheckCommand, Sarif) {
  testing_support::TempDir dir;
  dir.write("a b.ddl", "prefix p;\n/* é */ struct a { int b };\nstruct a { };\n");
  Outcome run = check({"--format=sarif", dir.file("a b.ddl")});
  EXPECT_EQ(run.status, 1);
  const nlohmann::json log = nlohmann::json::parse(run.out);
  EXPECT_EQ(log["version"], "2.1.0");
  EXPECT_EQ(log["$schema"], "https://json.schemastore.org/sarif-2.1.0.json");
  ASSERT_EQ(log["runs"].size(), 1u);
  const nlohmann::json& sarif_run = log["runs"][0];
  EXPECT_EQ(sarif_run["tool"]["driver"]["name"], "DDLTOOL");
  EXPECT_EQ(sarif_run["columnKind"], "unicodeCodePoints");
  const nlohmann::json& results = sarif_run["results"];
  ASSERT_EQ(results.size(), 2u);
  const nlohmann::json& first = results[0];
  // A SARIF rule id is "E" followed by the diagnostic code.
  EXPECT_EQ(first["ruleId"], "E102");
  EXPECT_EQ(first["level"], "error");
  EXPECT_EQ(first["message"]["text"], "expected ';' after \"b\"");
  const nlohmann::json& location = first["locations"][0]["physicalLocation"];
  std::string uri = "file://" + dir.file("a b.ddl");
  // Only the one space in the file name is encoded, which is enough for this path.
  uri.replace(uri.find(' '), 1, "%20");
  EXPECT_EQ(location["artifactLocation"]["uri"], uri);
  // "é" is two bytes and one character: byte column 26, character column 25.
  const nlohmann::json at = nlohmann::json::parse(
      R"({"startLine": 2, "startColumn": 25, "endLine": 2, "endColumn": 25})");
  EXPECT_EQ(location["region"], at);
  const nlohmann::json& replacement = first["fixes"][0]["artifactChanges"][0]["replacements"][0];
  // The fix is an insertion, so its deleted region is the empty region the result itself points
  // at.
  EXPECT_EQ(replacement["deletedRegion"], at);
  EXPECT_EQ(replacement["insertedContent"]["text"], ";");
  const nlohmann::json& second = results[1];
  EXPECT_EQ(second["ruleId"], "E107");
  EXPECT_EQ(second["relatedLocations"][0]["message"]["text"], "first defined here");
  EXPECT_EQ(second["relatedLocations"][0]["physicalLocation"]["region"]["startColumn"], 16);
  // Unlike the JSON form's empty array, a SARIF result without fixes has no "fixes" key at all.
  EXPECT_FALSE(second.contains("fixes"));
}

// SCHEMAC's own diagnostics, as it prints them: its numbers, texts and lines, in its order,
// up to the one it stops on.
TEST(CheckCommand, CompilerDiagnosticsExactly) {
  // --compiler-diagnostics prints only SCHEMAC's own list. That list ends at the diagnostic
  // SCHEMAC stops on, so the notes and the later findings of the default form are missing. The
  // status is still 1.
  testing_support::TempDir dir;
  struct Case {
    const char* what;
    std::string source;
    std::string expected;
  };
  // For a missing ';', SCHEMAC reports the next token's line (4). When its line is not the span's
  // line, the column is 1.
  const Case cases[] = {
      {"up to the stop",
       "prefix p;\nstruct a { char b[0]; };\nstruct a { };\nstruct c { connect zz; };\n",
       "F:2:19: error: invalid constant \"0\" [108]\n"
       "F:3:8: error: structure already defined \"a\" [107]\n"},
      {"the line SCHEMAC prints for a ';' left out is the next token's",
       "prefix p;\nstruct a {\n  int b\n  int c;\n};\n",
       "F:4:3: error: unexpected token \"int\" [101]\n"},
      {"a line other than the span's: column 1", "prefix p;\nstruct c { connect zz\n; };\n",
       "F:3:1: error: record does not exist \"zz\" [113]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("s.ddl", c.source);
    Outcome run = check({"--compiler-diagnostics", dir.file("s.ddl")});
    EXPECT_EQ(run.out, with_path(c.expected, dir.file("s.ddl")));
    EXPECT_EQ(run.status, 1);
  }
}

// Every way SCHEMAC fails (an error, each stop) gives status 1 in every form of output, and
// every way it succeeds status 0.
TEST(CheckCommand, FailsExactlyWhenTheCompilerWould) {
  // The status must agree, in every output form, with ddl::analyze's own verdict: failure when it
  // counts errors or stops.
  testing_support::TempDir dir;
  // Returns "prefix p;\n" followed by n lines, each made by `line(i)`.
  auto many = [](std::size_t n, auto line) {
    std::string text = "prefix p;\n";
    for (std::size_t i = 0; i < n; ++i)
      text += line(i);
    return text;
  };
  const std::string records =
      many(65536, [](std::size_t i) { return "struct r" + std::to_string(i) + " { };\n"; });
  // substr(10) drops the 10 bytes of "prefix p;\n" that `many` adds, because this text already
  // begins with them.
  const std::string fields =
      "prefix p;\nstruct a {\n" +
      many(65536, [](std::size_t i) { return "char f" + std::to_string(i) + ";\n"; }).substr(10) +
      "};\n";
  // 257 records each connected to the 256 others: 65,792 connections.
  std::string connections = "prefix p;\n";
  // 257 records times 256 members each gives 65,792 connections, more than 65,535.
  for (int owner = 0; owner < 257; ++owner) {
    connections += "struct r" + std::to_string(owner) + " {\n";
    for (int member = 0; member < 257; ++member)
      if (member != owner) connections += "connect r" + std::to_string(member) + ";\n";
    connections += "};\n";
  }
  struct Case {
    const char* what;
    std::string source;
    bool fails;
  };
  // The comment that SCHEMAC reads to another comment's end is only a warning, so it passes. Each
  // limit of 65,535 is passed by a single item.
  const Case cases[] = {
      {"clean", "prefix p;\nstruct a { int b; };\n", false},
      {"warnings only", "struct a { int b_b_b_b_b_b_b_b_b_b_b_b_b_b_b_b_b; };\n", false},
      {"a comment SCHEMAC reads to another's end", "prefix p;\nstruct a { /* x\n /* y */ };\n",
       false},
      {"one error", "prefix p;\nstruct a { int };\n", true},
      {"the end of the source", "prefix p;\nstruct a {", true},
      {"a record defined twice", "prefix p;\nstruct a { };\nstruct a { };\n", true},
      {"a key field the member lacks",
       "prefix p;\nstruct a { connect b key c; };\nstruct b { int d; };\n", true},
      {"the 51st error",
       many(51, [](std::size_t i) { return "struct s" + std::to_string(i) + " { int };\n"; }),
       true},
      {"more than 65,535 records", records, true},
      {"more than 65,535 fields", fields, true},
      {"more than 65,535 connections", connections, true},
  };
  const std::vector<std::vector<std::string>> forms = {
      {"--format=text"},  {"--format=terminal"},      {"--format=json"},
      {"--format=sarif"}, {"--compiler-diagnostics"}, {"--lint"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("s.ddl", c.source);
    // Checks the case's expectation against the library directly, so a wrong `fails` in the table
    // is caught here and not only in the status.
    const ddl::Analysis compiler = ddl::analyze(c.source);
    EXPECT_EQ(compiler.error_count > 0 || compiler.stops(), c.fails);
    // `form` is a copy, so appending the path leaves `forms` unchanged for the next case.
    for (std::vector<std::string> form : forms) {
      SCOPED_TRACE(form[0]);
      form.push_back(dir.file("s.ddl"));
      EXPECT_EQ(check(form).status, c.fails ? 1 : 0);
    }
  }
}

// Past kMostFindings a file's diagnostics are counted, not shown, in every form (lint hazards
// among them); the JSON and the SARIF log, written file by file, are the one document that the
// library writes of all the files together.
TEST(CheckCommand, DiagnosticsPastTheMostAreCounted) {
  // Three files: one past the limit with errors, one past it with lint hazards only, and one
  // clean.
  testing_support::TempDir dir;
  // An error a line, and the fatal line after the 51st.
  std::string errors = "prefix p;\n";
  // With kMostFindings + 233 error lines, the run is expected to report 234 findings beyond the
  // shown ones, one more than the extra lines alone give.
  for (std::size_t i = 0; i < ddltool::kMostFindings + 233; ++i)
    errors += "struct a" + std::to_string(i) + " { char x[0]; };\n";
  // Each empty record is a lint hazard, so this file has five findings beyond the limit.
  std::string hazards = "prefix p;\n";
  for (std::size_t i = 0; i < ddltool::kMostFindings + 5; ++i)
    hazards += "struct e" + std::to_string(i) + " { };\n";
  dir.write("errors.ddl", errors);
  dir.write("hazards.ddl", hazards);
  dir.write("clean.ddl", "prefix p;\nstruct a { int b; };\n");
  struct Case {
    std::string file;
    std::size_t more;
  } cases[] = {{"errors.ddl", 234}, {"hazards.ddl", 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.file(c.file);
    Outcome text = check({"--lint", path});
    // Each shown finding takes one line, and the closing count note adds one more.
    std::size_t lines = 0;
    for (char ch : text.out)
      lines += ch == '\n';
    EXPECT_EQ(lines, ddltool::kMostFindings + 1);
    const std::string note =
        path + ": note: " + std::to_string(c.more) + " more diagnostics not shown\n";
    ASSERT_GE(text.out.size(), note.size());
    EXPECT_EQ(text.out.substr(text.out.size() - note.size()), note);
  }

  Outcome json = check({"--format=json", "--lint", dir.file("errors.ddl"), dir.file("clean.ddl"),
                        dir.file("hazards.ddl")});
  EXPECT_EQ(json.status, 1);
  const nlohmann::json document = nlohmann::json::parse(json.out);
  // The JSON is written file by file, yet its text is byte for byte the library's two-space dump
  // of the whole document.
  EXPECT_EQ(json.out, document.dump(2) + "\n");
  ASSERT_EQ(document.size(), 3u);
  EXPECT_EQ(document[0]["diagnostics"].size(), ddltool::kMostFindings);
  EXPECT_EQ(document[0]["more_diagnostics"], 234);
  // A clean file still gets an entry, with an empty list and no "more_diagnostics" key.
  EXPECT_EQ(document[1], nlohmann::json({{"file", dir.file("clean.ddl")},
                                         {"diagnostics", nlohmann::json::array()}}));
  EXPECT_EQ(document[2]["more_diagnostics"], 5);
  // A SARIF log likewise, its results written file by file; and either with nothing in it.
  Outcome sarif = check({"--format=sarif", "--lint", dir.file("errors.ddl"), dir.file("clean.ddl"),
                         dir.file("hazards.ddl")});
  const nlohmann::json log = nlohmann::json::parse(sarif.out);
  EXPECT_EQ(sarif.out, log.dump(2) + "\n");
  // Each capped file adds kMostFindings results, and the clean file adds none.
  EXPECT_EQ(log["runs"][0]["results"].size(), 2 * ddltool::kMostFindings);
  // With only a clean file, both forms still write a complete document, formatted the same way.
  for (const char* form : {"--format=json", "--format=sarif"}) {
    Outcome one = check({form, dir.file("clean.ddl")});
    EXPECT_EQ(one.out, nlohmann::json::parse(one.out).dump(2) + "\n") << form;
  }
}

}  // namespace
