// DDLTOOL doc as a user runs it: the site of a source in a folder, a source with errors
// refused with its diagnostics, and wrong command lines.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ddltool/ddltool.h"
#include "tests/support/child.h"
#include "tests/support/compile.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

struct Outcome {
  int status = -1;
  std::string out;   // standard output
  std::string text;  // standard error
};

Outcome run(const std::vector<std::string>& args) {
  io::Console console, errors;
  Outcome outcome;
  outcome.status = ddltool::run_ddltool(args, console, errors, io::real_file_system());
  outcome.out = console.text();
  outcome.text = errors.text();
  return outcome;
}

TEST(DocCommand, WritesTheSiteOfASource) {
  TempDir dir;
  dir.write("shop.ddl",
            "prefix shop;\n/* An order. */\nstruct order { key long number; connect item; };\n"
            "struct item { int line; };\n");
  Outcome outcome = run({"doc", dir.file("shop.ddl"), "-o", dir.file("site")});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.text, "");
  std::string order = dir.read("site/records/0/1.html");
  EXPECT_NE(order.find("<h1><span class=\"kind\">Record</span> order</h1>"), std::string::npos);
  EXPECT_NE(order.find("<p>An order.</p>"), std::string::npos);
  EXPECT_TRUE(dir.exists("site/index.html"));

  // Again, the options first: the earlier site is replaced.
  dir.write("shop.ddl", "prefix shop;\nstruct order { key long number; };\n");
  EXPECT_EQ(run({"doc", "-o", dir.file("site"), dir.file("shop.ddl")}).status, 0);
  EXPECT_FALSE(dir.exists("site/records/0/1.html"));
}

// --format=markdown writes the Markdown files; either form of site replaces an earlier site
// of the other (only what a site has is removed), and an index.md this program did not write
// is not taken for a site.
TEST(DocCommand, MarkdownSiteInTheSameFolderRules) {
  TempDir dir;
  dir.write("shop.ddl",
            "prefix shop;\n/* An order | a sale. */\nstruct order { key long number; connect "
            "item; };\nstruct item { int line; };\n");
  const std::string docs = dir.file("docs");
  Outcome outcome = run({"doc", "--format=markdown", dir.file("shop.ddl"), "-o", docs});
  EXPECT_EQ(outcome.status, 0) << outcome.text;
  EXPECT_EQ(outcome.text, "");
  EXPECT_EQ(testing_support::files_below(docs).size(), 7u)  // index, connections, a drawing
      << dir.listing();                                     // and two records' pages and drawings
  EXPECT_NE(dir.read("docs/records/0/1.md").find("# Record order\n"), std::string::npos);
  EXPECT_NE(dir.read("docs/records/0/1.md").find("An order \\| a sale.\n"), std::string::npos);
  EXPECT_TRUE(dir.exists("docs/records/0/1.svg"));

  ASSERT_EQ(run({"doc", dir.file("shop.ddl"), "-o", docs, "--format=html"}).status, 0);
  EXPECT_TRUE(dir.exists("docs/index.html"));
  EXPECT_FALSE(dir.exists("docs/index.md"));
  EXPECT_FALSE(dir.exists("docs/records/0/1.svg"));
  ASSERT_EQ(run({"doc", dir.file("shop.ddl"), "-o", docs, "--format=markdown"}).status, 0);
  EXPECT_FALSE(dir.exists("docs/index.html"));
  EXPECT_TRUE(dir.exists("docs/index.md"));

  std::filesystem::create_directory(dir.file("notes"));
  dir.write("notes/index.md", "# My notes\n");
  outcome = run({"doc", "--format=markdown", dir.file("shop.ddl"), "-o", dir.file("notes")});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.text, "DDLTOOL doc: " + dir.file("notes") +
                              " holds index.md, which is not part of a site DDLTOOL doc wrote; "
                              "nothing was changed; name a new or empty folder, or an earlier "
                              "site\n");
  EXPECT_EQ(dir.read("notes/index.md"), "# My notes\n");
}

// A published site with a file a user added, and the source kept beside its site: the run
// is refused, names what is in the way, and changes nothing.
TEST(DocCommand, NeverRemovesWhatItDidNotWrite) {
  TempDir dir;
  const std::string source = "prefix shop;\nstruct order { key long number; };\n";
  dir.write("shop.ddl", source);
  const std::string docs = dir.file("docs");
  ASSERT_EQ(run({"doc", dir.file("shop.ddl"), "-o", docs}).status, 0);
  dir.write("docs/CNAME", "x\n");
  dir.write("docs/shop.ddl", source);
  const auto before = testing_support::files_below(docs);
  struct Case {
    std::string source;
    std::string said;
  } cases[] = {
      {docs + "/shop.ddl",
       "DDLTOOL doc: " + docs +
           " holds the source shop.ddl, which the site would replace; nothing was changed; "
           "name another folder\n"},
      {dir.file("shop.ddl"),
       "DDLTOOL doc: " + docs +
           " holds CNAME, which is not part of a site DDLTOOL doc wrote; nothing was changed; "
           "name a new or empty folder, or an earlier site\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Outcome outcome = run({"doc", c.source, "-o", docs});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.text, c.said);
    EXPECT_EQ(testing_support::files_below(docs), before);
    EXPECT_EQ(dir.listing(), "docs\nshop.ddl\n");
  }
}

// An earlier site its user cannot empty is refused before the new one is written, as that
// user sees it.
TEST(DocCommand, RefusesAnEarlierSiteItCannotRemove) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  dir.write("shop.ddl", "prefix shop;\nstruct order { key long number; };\n");
  const std::string docs = dir.file("docs");
  std::string said = testing_support::as_an_ordinary_user([&] {
    if (run({"doc", dir.file("shop.ddl"), "-o", docs}).status != 0) return std::string("none");
    if (::chmod((docs + "/records/0").c_str(), 0555) != 0) return std::string("no chmod");
    Outcome outcome = run({"doc", dir.file("shop.ddl"), "-o", docs});
    return std::to_string(outcome.status) + " " + outcome.text;
  });
  if (said == "no user") GTEST_SKIP() << "running as root and there is no user nobody";
  EXPECT_EQ(said, "2 DDLTOOL doc: the earlier site in " + docs + " cannot be removed: " + docs +
                      "/records/0: Permission denied; nothing was changed\n");
  EXPECT_EQ(dir.listing(), "docs\nshop.ddl\n");
}

// Runs into one folder not made yet, at once, in processes of their own: each finishes with
// status 0, the later replacing the earlier's site, and one whole site is left with nothing
// beside it.
TEST(DocCommand, RunsIntoOneNewFolderAtOnceEachLeaveAWholeSite) {
  TempDir dir;
  std::string source = "prefix many;\n";
  for (int i = 0; i < 3000; ++i)
    source += "struct r" + std::to_string(i) + " { long x; };\n";
  dir.write("many.ddl", source);
  const std::string docs = dir.file("docs");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<pid_t> children;
    for (int run_number = 0; run_number < 3; ++run_number) {
      pid_t child = ::fork();
      if (child == 0) ::_exit(run({"doc", dir.file("many.ddl"), "-o", docs}).status);
      children.push_back(child);
    }
    for (pid_t child : children) {
      int status = -1;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(dir.listing(), "docs\nmany.ddl\n");
    // The record pages, six parts of the list, the connections, two parts of the source (3,001
    // lines), 125 drawings of the overview (24 records each), the stylesheet and two scripts.
    EXPECT_EQ(testing_support::files_below(docs).size(), 3000u + 12u + 125u);
    std::filesystem::remove_all(docs);
  }
}

// The diagnostics are check's, line for line, on standard error; standard output stays empty.
TEST(DocCommand, ASourceWithErrorsGetsItsDiagnosticsAndNoSite) {
  TempDir dir;
  const std::string sources[] = {
      "prefix bad;\nstruct a { int x; connect nowhere; };\nstruct b { char; };\n",
      "prefix bad;\nstruct a { int x; };\n/* never closed\n",  // ends inside a comment
  };
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    dir.write("bad.ddl", source);
    const std::string path = dir.file("bad.ddl");
    Outcome outcome = run({"doc", path, "-o", dir.file("site")});
    Outcome check = run({"check", path});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.text, check.out);
    EXPECT_EQ(outcome.text.rfind(path + ":", 0), 0u) << outcome.text;
    EXPECT_FALSE(dir.exists("site"));
  }
  dir.write("bad.ddl", sources[0]);
  Outcome outcome = run({"doc", dir.file("bad.ddl"), "-o", dir.file("site")});
  EXPECT_NE(outcome.text.find(dir.file("bad.ddl") +
                              ":2:27: error: record does not exist \"nowhere\" [113]\n"),
            std::string::npos)
      << outcome.text;
}

// The older version of a shop: product's price grows from float to double, zone is added
// after every other record.
const char* const kOlderShop =
    "prefix shop;\nstruct order { key long number; connect product; };\n"
    "struct product { char code[8]; float price; };\n";
const char* const kNewerShop =
    "prefix shop;\nstruct order { key long number; connect product; };\n"
    "struct product { char code[8]; double price; };\nstruct zone { int z; };\n";

// The older version as a source or as its definition file gives the same site, but for the
// name it goes by; the changes page, the record's own changes and the index's marks hold the
// change.
TEST(DocCommand, ComparesWithAnOlderSourceOrDefinitionFile) {
  TempDir dir;
  dir.write("old.ddl", kOlderShop);
  dir.write("old.dbd", testing_support::compile(kOlderShop));
  dir.write("shop.ddl", kNewerShop);
  std::map<std::string, std::string> sites[2];
  const char* const olders[] = {"old.ddl", "old.dbd"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(olders[i]);
    const std::string site = dir.file(std::string("site-") + olders[i]);
    Outcome outcome =
        run({"doc", dir.file("shop.ddl"), "--compare", dir.file(olders[i]), "-o", site});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.text, "");
    sites[i] = testing_support::files_below(site);
    for (auto& [name, bytes] : sites[i])
      for (std::size_t at; (at = bytes.find(olders[i])) != std::string::npos;)
        bytes.replace(at, 7, "OLDER");
  }
  EXPECT_TRUE(sites[0] == sites[1]);
  const std::string& changes = sites[0]["changes.html"];
  EXPECT_NE(changes.find("<p class=\"facts\">2 changes since <code>OLDER</code>: 1 breaking, 1 "
                         "compatible</p>"),
            std::string::npos)
      << changes;
  EXPECT_NE(changes.find("<td>field price: type float -&gt; double</td>"), std::string::npos);
  EXPECT_LT(changes.find("Breaking changes"), changes.find("Compatible changes"));
  // product is record 1: its page shows its change, and the index marks it and zone.
  EXPECT_NE(sites[0]["records/0/1.html"].find("<h2 id=\"changes\">Changes</h2>"),
            std::string::npos);
  const std::string& index = sites[0]["index.html"];
  EXPECT_NE(index.find(">product</a> <a class=\"mark breaking\" href=\"records/0/1.html#changes\">"
                       "changed</a>"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find(">zone</a> <a class=\"mark compatible\""), std::string::npos);
  EXPECT_EQ(index.find(">order</a> <a class=\"mark"), std::string::npos);
}

// An older version that cannot be compared is named, with why, and nothing is written: the
// earlier site stays as it was.
TEST(DocCommand, RefusesAnOlderVersionItCannotCompare) {
  TempDir dir;
  dir.write("shop.ddl", kNewerShop);
  std::string damaged = testing_support::compile(kOlderShop);
  damaged[damaged.size() / 2] ^= 0x7f;
  dir.write("damaged.dbd", damaged);
  dir.write("text.dbd", kOlderShop);
  dir.write("bad.ddl", "prefix shop;\nstruct order { connect nowhere; };\n");
  const std::string site = dir.file("site");
  ASSERT_EQ(run({"doc", dir.file("shop.ddl"), "-o", site}).status, 0);
  const auto before = testing_support::files_below(site);
  struct Case {
    std::string older;
    std::string says;  // the first line of what is said
  } cases[] = {
      {dir.file("missing.ddl"),
       dir.file("missing.ddl") + ": cannot open: No such file or directory"},
      {dir.file("damaged.dbd"), dir.file("damaged.dbd") + ": offset "},
      {dir.file("text.dbd"), dir.file("text.dbd") + ": offset "},
      {dir.file("bad.ddl"),
       dir.file("bad.ddl") + ":2:24: error: record does not exist \"nowhere\""},
      {dir.file(""), dir.file("") + ": cannot "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.older);
    Outcome outcome = run({"doc", dir.file("shop.ddl"), "--compare", c.older, "-o", site});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.text.rfind(c.says, 0), 0u) << outcome.text;
    const std::string last =
        "DDLTOOL doc: the older version " + c.older + " cannot be compared; nothing was written\n";
    EXPECT_TRUE(outcome.text.ends_with(last)) << outcome.text;
    EXPECT_TRUE(testing_support::files_below(site) == before);
  }
}

TEST(DocCommand, WrongCommandLinesAndFolders) {
  TempDir dir;
  dir.write("s.ddl", "prefix s;\nstruct a { int x; };\n");
  dir.write("file", "not a folder");
  std::filesystem::create_directory(dir.file("mine"));
  dir.write("mine/notes.txt", "kept");
  const std::string s = dir.file("s.ddl");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string begins;
  } cases[] = {
      {{"doc"},
       2,
       "DDLTOOL doc: no source given\nusage: DDLTOOL doc [--format=FORM] [--compare OLD] FILE.ddl "
       "-o "
       "DIR\n"},
      {{"doc", s}, 2, "DDLTOOL doc: no output folder given (-o DIR)\n"},
      {{"doc", s, "-o"}, 2, "DDLTOOL doc: -o needs a folder\n"},
      {{"doc", s, "-o", dir.file("a"), "-o", dir.file("b")}, 2, "DDLTOOL doc: one -o only\n"},
      {{"doc", s, s, "-o", dir.file("a")}, 2, "DDLTOOL doc: one source only\n"},
      {{"doc", s, "--out", dir.file("a")}, 2, "DDLTOOL doc: unknown option \"--out\"\n"},
      // After "--" a source may begin with '-'; the options stand before it.
      {{"doc", "-o", dir.file("a"), "--", "-s.ddl"},
       2,
       "-s.ddl: cannot open: No such file or directory\n"},
      {{"doc", "--", s, "-o", dir.file("a")}, 2, "DDLTOOL doc: one source only\n"},
      {{"doc", dir.file("missing.ddl"), "-o", dir.file("a")},
       2,
       dir.file("missing.ddl") + ": cannot open: No such file or directory\n"},
      {{"doc", s, "-o", dir.file("file")},
       2,
       "DDLTOOL doc: writing " + dir.file("file") + ": Not a directory\n"},
      {{"doc", s, "-o", dir.file("mine")},
       2,
       "DDLTOOL doc: " + dir.file("mine") +
           " holds notes.txt, which is not part of a site DDLTOOL doc wrote; nothing was "
           "changed; name a new or empty folder, or an earlier site\n"},
      {{"doc", s, "-o", dir.file("a"), "--format=pdf"},
       2,
       "DDLTOOL doc: unknown option \"--format=pdf\"\n"},
      {{"doc", "--help"},
       0,
       "usage: DDLTOOL doc [--format=FORM] [--compare OLD] FILE.ddl -o DIR\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, c.status);
    // Help that was asked for is the result; everything else is a complaint.
    const std::string& said = c.status == 0 ? outcome.out : outcome.text;
    const std::string& silent = c.status == 0 ? outcome.text : outcome.out;
    EXPECT_EQ(said.rfind(c.begins, 0), 0u) << said;
    EXPECT_EQ(silent, "");
  }
  EXPECT_FALSE(dir.exists("a"));
  EXPECT_EQ(dir.read("file"), "not a folder");
  EXPECT_EQ(dir.listing(), "file\nmine\ns.ddl\n");
  EXPECT_EQ(dir.read("mine/notes.txt"), "kept");
}

}  // namespace
