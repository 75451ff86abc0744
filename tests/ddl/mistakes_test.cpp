// A person's diagnostics: the typical mistakes, alone and mixed, each reported once, where it
// was made, in words that name its cause, with its related places and its fix; every offered
// fix applied gives a source that compiles; and the person's errors and the compiler's agree
// on whether the source fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddl/analysis.h"
#include "ddl/diagnostics.h"

namespace {

// One diagnostic a row expects: its number and text, its first note's text (or empty) and
// its first fix's text (or none).
struct Expected {
  // Compared with the diagnostic's number field.
  int number;
  std::string text;
  // Empty means the diagnostic must carry no notes at all; otherwise only the first note's text is
  // compared, while every note's place is checked against the '#' markers.
  std::string note;
  // Empty means the diagnostic must offer no fix; otherwise it must offer exactly one, with this
  // text. A row with any empty fix is left out of the test that applies fixes.
  std::string fix;
};

// A source in which '@' marks where each expected diagnostic begins and '#' where each
// expected note begins, both in the order of the source; the markers are taken out.
struct Row {
  // Shown by SCOPED_TRACE, so a failure names its row.
  std::string name;
  // Fed to unmark; it never reaches the analysis with its markers in it.
  std::string marked;
  // In the order of the source, one entry for each '@' in marked.
  std::vector<Expected> expected;
  // Compared with the record count of both the person's analysis and the compiled fixed source.
  std::size_t records;  // the records the recovery reads
};

// The source with its markers removed, and where each marker stood in it.
struct Unmarked {
  std::string source;
  // Offsets into source, not into the marked text; each is the offset of the character that
  // followed the marker.
  std::vector<std::uint32_t> primaries, notes;
};

// Copies every character but '@' and '#'. A marker records the current length of the copy, so it
// is never counted itself. For example "a;@}" gives the source "a;}" and primaries {2}. Two
// markers in a row, as in "##orders", record the same offset twice, one for each diagnostic that
// places a note there.
Unmarked unmark(const std::string& marked) {
  Unmarked u;
  for (char c : marked) {
    // Taken before the character is appended, which is what makes the offset point at the next
    // kept character.
    auto here = static_cast<std::uint32_t>(u.source.size());
    if (c == '@')
      u.primaries.push_back(here);
    else if (c == '#')
      u.notes.push_back(here);
    else
      u.source += c;
  }
  return u;
}

// The errors and warnings of an analysis in the order of the source.
std::vector<const ddl::Diagnostic*> in_source_order(const ddl::Analysis& a) {
  // Pointers into a.diagnostics, so they are only good while that analysis lives and is not
  // changed. All diagnostics are listed, whatever their severity.
  std::vector<const ddl::Diagnostic*> list;
  for (const ddl::Diagnostic& d : a.diagnostics)
    list.push_back(&d);
  // A stable sort keeps the order of emission among diagnostics that begin at the same offset. A
  // comment left open at the top therefore comes before a misspelt record name further down, even
  // if resolution reported that name first.
  std::stable_sort(list.begin(), list.end(),
                   [](const auto* x, const auto* y) { return x->span.begin < y->span.begin; });
  return list;
}

// The source with every fix of every diagnostic applied, from the last to the first.
std::string with_fixes(const std::string& source, const ddl::Analysis& a) {
  // Gathers the fixes of all diagnostics, so every fix is applied in a single pass.
  std::vector<ddl::Fix> fixes;
  for (const ddl::Diagnostic& d : a.diagnostics)
    fixes.insert(fixes.end(), d.fixes.begin(), d.fixes.end());
  // Applied from the highest begin down, so each replacement only moves text after every span
  // still to be applied. For example, inserting ";" at 10 and "}" at 30: doing 30 first leaves
  // offset 10 where it was, while doing 10 first would push the second insertion one character
  // early.
  std::sort(fixes.begin(), fixes.end(),
            [](const ddl::Fix& x, const ddl::Fix& y) { return x.span.begin > y.span.begin; });
  std::string fixed = source;
  // A fix with an empty span (end equal to begin) is an insertion, since replace then removes
  // nothing.
  for (const ddl::Fix& f : fixes)
    fixed.replace(f.span.begin, f.span.end - f.span.begin, f.text);
  return fixed;
}

// The member record most rows connect to: its key field "number" is what their connections and
// misspellings resolve against.
const std::string ORDERS = "struct orders {\n  key long number;\n  double total;\n};\n";

// Twenty fields, f0 to f19: more than a member's fields are searched one by one.
const std::string MANY_FIELDS = [] {
  // Each field begins with a blank, so the text can follow "{" directly. It defines f0 to f19 and
  // no f20, which the rows keyed on f19 and f20 depend on.
  std::string fields;
  for (int i = 0; i < 20; ++i)
    fields += " char f" + std::to_string(i) + ";";
  return fields;
}();

// Each row's records count is what the recovery reads, counting a record defined twice as two.
const std::vector<Row> ROWS = {
    {"semicolon after a field, before a connection",
     "prefix shop;\nstruct customer {\n  key long id;\n  char phone[16]@\n  connect orders key "
     "number;\n};\n" +
         ORDERS,
     {{102, "expected ';' after \"]\"", "", ";"}},
     2},
    {"semicolon after a connection, before the record's end",
     "prefix shop;\nstruct customer {\n  key long id;\n  connect orders key number@\n};\n" + ORDERS,
     {{102, "expected ';' after \"number\"", "", ";"}},
     2},
    {"semicolon after a field, before the next field on its line",
     "prefix shop;\nstruct customer { key long id@ int age; };\n",
     {{102, "expected ';' after \"id\"", "", ";"}},
     1},
    {"comment never closed, ending at another comment's end",
     "prefix shop;\n@/* the customers\nstruct customer {\n  key long id;  /* their number */\n  "
     "connect orders;\n};\n" +
         ORDERS,
     {{100, "this comment is never closed", "", " */"}},
     2},
    {"comment never closed, running to the end",
     "prefix shop;\nstruct customer { key long id; connect orders; };\n@/* the orders\n" + ORDERS,
     {{100, "this comment is never closed", "", " */"}},
     2},
    {"comment never closed on the last line",
     "prefix shop;\nstruct customer { key long id; };\n@/* the end",
     {{100, "this comment is never closed", "", " */"}},
     1},
    {"the record's '}' left out before its ';'",
     "prefix shop;\nstruct #customer {\n  key long id;\n@;\n" + ORDERS,
     {{101, "expected '}' before ';' to close record \"customer\"",
       "record \"customer\" begins here", "}"}},
     2},
    {"the record's '}' left out before its ';' and a comment",
     "prefix shop;\nstruct #customer {\n  key long id;\n@; /* the customers */\n" + ORDERS,
     {{101, "expected '}' before ';' to close record \"customer\"",
       "record \"customer\" begins here", "}"}},
     2},
    {"the record's \"};\" left out",
     "prefix shop;\nstruct #customer {\n  key long id;\n\n@" + ORDERS,
     {{101, "expected \"};\" to close record \"customer\" before \"struct\"",
       "record \"customer\" begins here", "\n};"}},
     2},
    {"the ';' after a record's '}' left out",
     "prefix shop;\nstruct customer {\n  key long id;\n}@\n" + ORDERS,
     {{102, "expected ';' after \"}\"", "", ";"}},
     2},
    {"the prefix statement's ';' left out",
     "prefix shop@\n" + ORDERS,
     {{102, "expected ';' after \"shop\"", "", ";"}},
     1},
    {"a record's '{' left out",
     "prefix shop;\nstruct customer@\n  key long id;\n};\n" + ORDERS,
     {{105, "expected '{' after \"customer\"", "", " {"}},
     2},
    {"a record defined twice",
     "prefix shop;\nstruct #orders { key long id; };\nstruct @orders { key long number; };\n",
     {{107, "structure already defined \"orders\"", "first defined here", ""}},
     2},
    // A key field of either definition of a record defined twice is no mistake of its own;
    // one that neither has is, with the first definition named.
    {"a record defined twice, keyed on a field of its second definition",
     "prefix shop;\nstruct customer { connect orders key number; };\nstruct #orders { key long "
     "id; };\nstruct @orders { key long number; };\n",
     {{107, "structure already defined \"orders\"", "first defined here", ""}},
     3},
    {"a record of many fields defined twice, keyed on a field of its second definition",
     "prefix shop;\nstruct customer { connect orders key f19; };\nstruct invoice { connect "
     "orders key f20; };\nstruct ##orders { key long id; };\nstruct @orders {" +
         MANY_FIELDS + " };\nstruct @orders { char f20; };\n",
     {{107, "structure already defined \"orders\"", "first defined here", ""},
      {107, "structure already defined \"orders\"", "first defined here", ""}},
     5},
    {"a record defined twice, keyed on a field that neither definition has",
     "prefix shop;\nstruct customer { connect orders key @nubmer; };\nstruct ##orders { key long "
     "number; };\nstruct @orders {" +
         MANY_FIELDS + " };\n",
     {{115, "connect key field not found \"nubmer\" (did you mean \"number\"?)",
       "record \"orders\" has no field of that name", "number"},
      {107, "structure already defined \"orders\"", "first defined here", ""}},
     3},
    {"a record copied and not renamed: its connections to the name it was meant to have",
     "prefix shop;\nstruct #customer { key long id; connect #orders; };\nstruct @customer {\n  key "
     "long number;\n};\nstruct invoice { connect #orders; };\n",
     {{107, "structure already defined \"customer\"", "first defined here", ""}},
     3},
    {"a record copied and not renamed that connects to its own name",
     "prefix shop;\nstruct #customer { key long id; };\nstruct @customer {\n  key long number;\n  "
     "connect #customer;\n};\n",
     {{107, "structure already defined \"customer\"", "first defined here", ""}},
     2},
    {"a key field that the other definition of a record defined twice has",
     "prefix shop;\nstruct customer { connect orders key number; };\nstruct #orders { key long id; "
     "};\nstruct @orders { key long number; };\n",
     {{107, "structure already defined \"orders\"", "first defined here", ""}},
     3},
    {"a record named only inside a longer word of a comment never closed",
     "prefix shop;\nstruct customer { connect @orders; };\n@/* the reorders\n",
     {{113, "record does not exist \"orders\"", "", ""},
      {100, "this comment is never closed", "", " */"}},
     1},
    {"\"struct\" left out",
     "prefix shop;\n@orders {\n  key long number;\n};\n",
     {{103, "expected \"struct\" before \"orders\"", "", "struct "}},
     1},
    {"an array's ']' left out",
     "prefix shop;\nstruct customer {\n  char phone[16@;\n};\n",
     {{101, "expected ']' after \"16\"", "", "]"}},
     1},
    {"a misspelt type keyword",
     "prefix shop;\nstruct customer {\n  @itn age;\n  key long id;\n};\n",
     {{101, "\"itn\" is not a keyword (did you mean \"int\"?)", "", "int"}},
     1},
    {"a misspelt second type keyword",
     "prefix shop;\nstruct customer {\n  unsigned @shrot age;\n};\n",
     {{101, "\"shrot\" is not a keyword (did you mean \"short\"?)", "", "short"}},
     1},
    {"a misspelt record name",
     "prefix shop;\nstruct customer { connect @ordres; };\nstruct #orders { key long id; };\n",
     {{113, "record does not exist \"ordres\" (did you mean \"orders\"?)", "declared here",
       "orders"}},
     2},
    {"a record name in another case",
     "prefix shop;\nstruct customer { connect @Orders; };\nstruct #orders { key long id; };\n",
     {{113, "record does not exist \"Orders\" (did you mean \"orders\"?)", "declared here",
       "orders"}},
     2},
    {"a misspelt key field",
     "prefix shop;\nstruct customer { connect orders key @nubmer; };\nstruct #orders {\n  key "
     "long number;\n};\n",
     {{115, "connect key field not found \"nubmer\" (did you mean \"number\"?)",
       "record \"orders\" has no field of that name", "number"}},
     2},
    {"a connection made twice",
     "prefix shop;\nstruct customer {\n  connect #orders;\n  connect @orders;\n};\n" + ORDERS,
     {{112, "connection already made to \"orders\"", "first made here", ""}},
     2},
    {"a record name close to none",
     "prefix shop;\nstruct customer { connect @supplier; };\n",
     {{113, "record does not exist \"supplier\"", "", ""}},
     1},
    // Several independent mistakes: every one, and nothing else.
    {"a key field missing from a member that has its own mistake",
     "prefix shop;\nstruct customer { connect orders key @nubmer; };\nstruct #orders {\n  key "
     "long number@\n};\n",
     {{115, "connect key field not found \"nubmer\" (did you mean \"number\"?)",
       "record \"orders\" has no field of that name", "number"},
      {102, "expected ';' after \"number\"", "", ";"}},
     2},
    {"a semicolon, a brace and a type in three records",
     "prefix shop;\nstruct a {\n  int x@\n  connect b;\n};\nstruct #b {\n  int y;\n@;\nstruct c "
     "{\n  @lnog z;\n};\n",
     {{102, "expected ';' after \"x\"", "", ";"},
      {101, "expected '}' before ';' to close record \"b\"", "record \"b\" begins here", "}"},
      {101, "\"lnog\" is not a keyword (did you mean \"long\"?)", "", "long"}},
     3},
    {"a comment never closed and a misspelt record after it",
     "prefix shop;\n@/* the customers\nstruct customer {\n  key long id;  /* their number */\n  "
     "connect @ordrs;\n};\nstruct #orders { key long number; };\n",
     {{100, "this comment is never closed", "", " */"},
      {113, "record does not exist \"ordrs\" (did you mean \"orders\"?)", "declared here",
       "orders"}},
     2},
};

// Every row is checked for each diagnostic's number, text, place, notes and fix, and for the
// number of records read.
TEST(PersonDiagnostics, TypicalMistakes) {
  for (const Row& row : ROWS) {
    SCOPED_TRACE(row.name);
    const Unmarked u = unmark(row.marked);
    // Guards the table itself: each expected diagnostic needs exactly one '@'.
    ASSERT_EQ(u.primaries.size(), row.expected.size());
    const ddl::Analysis a = ddl::analyze(u.source, ddl::Audience::person);
    const auto got = in_source_order(a);
    // An exact count, so any extra diagnostic, including a second report of one mistake, fails the
    // row.
    ASSERT_EQ(got.size(), row.expected.size());
    // Runs across all diagnostics of the row, so '#' markers are used up in the order of the
    // diagnostics in source order, then of the notes within each.
    std::size_t note = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const ddl::Diagnostic& d = *got[i];
      const Expected& e = row.expected[i];
      EXPECT_EQ(d.severity, ddl::Severity::error);
      EXPECT_EQ(d.number, e.number);
      EXPECT_EQ(d.text, e.text);
      EXPECT_EQ(d.span.begin, u.primaries[i]);
      // The line and column must agree with what the analysis's position gives for the same
      // offset.
      EXPECT_EQ(d.begin, a.position(d.span.begin));
      if (e.note.empty()) {
        // The streamed text is evaluated only when the expectation fails, that is when a note
        // exists, so indexing the first note is reached only then.
        EXPECT_TRUE(d.notes.empty()) << d.notes[0].text;
      } else {
        ASSERT_FALSE(d.notes.empty());
        EXPECT_EQ(d.notes[0].text, e.note);
        // Every note is placed, not only the first whose text is compared.
        for (const ddl::Note& n : d.notes) {
          ASSERT_LT(note, u.notes.size());
          EXPECT_EQ(n.span.begin, u.notes[note++]);
        }
      }
      if (e.fix.empty()) {
        EXPECT_TRUE(d.fixes.empty());
      } else {
        ASSERT_EQ(d.fixes.size(), 1u);
        EXPECT_EQ(d.fixes[0].text, e.fix);
      }
    }
    // Every '#' in the row must have been matched by some note.
    EXPECT_EQ(note, u.notes.size());
    EXPECT_EQ(a.records.size(), row.records);
    // The compiler rejects the source too.
    const ddl::Analysis compiler = ddl::analyze(u.source);
    EXPECT_GT(compiler.error_count, 0);
  }
}

// Only rows in which every expected diagnostic offers a fix; a row with a record defined twice or
// a name close to none is skipped.
TEST(PersonDiagnostics, EveryFixAppliedGivesASourceThatCompiles) {
  for (const Row& row : ROWS) {
    bool all_fixed = std::all_of(row.expected.begin(), row.expected.end(),
                                 [](const Expected& e) { return !e.fix.empty(); });
    if (!all_fixed) continue;
    SCOPED_TRACE(row.name);
    const Unmarked u = unmark(row.marked);
    const ddl::Analysis a = ddl::analyze(u.source, ddl::Audience::person);
    // All fixes together, so fixes for several mistakes in one row must not get in each other's
    // way.
    const std::string fixed = with_fixes(u.source, a);
    const ddl::Analysis compiled = ddl::analyze(fixed);
    EXPECT_EQ(compiled.error_count, 0) << fixed;
    EXPECT_FALSE(compiled.stops()) << fixed;
    // The fixed source keeps exactly the records the recovery read from the broken one.
    EXPECT_EQ(compiled.records.size(), row.records) << fixed;
  }
}

// A comment that ends at a later comment's end leaves a source the compiler may accept: then
// the person is warned, and nothing is an error.
TEST(PersonDiagnostics, CommentEndingAtAnotherIsAWarningWhereTheSourceCompiles) {
  const std::string source =
      "prefix shop;\nstruct customer {\n  key long id;  /* their number\n  int age;  /* in years "
      "*/\n};\n";
  const ddl::Analysis a = ddl::analyze(source, ddl::Audience::person);
  ASSERT_EQ(a.diagnostics.size(), 1u);
  const ddl::Diagnostic& d = a.diagnostics[0];
  EXPECT_EQ(d.severity, ddl::Severity::warning);
  EXPECT_EQ(a.error_count, 0);
  EXPECT_EQ(d.begin, (ddl::Position{3, 17}));
  ASSERT_EQ(d.fixes.size(), 1u);
  EXPECT_EQ(with_fixes(source, a),
            "prefix shop;\nstruct customer {\n  key long id;  /* their number */\n  int age;  /* "
            "in years */\n};\n");
  // The compiler's audience sees no error in the same text either.
  EXPECT_EQ(ddl::analyze(source).error_count, 0);
}

// An unclosed comment's fix closes it where the words of its first line end, before the blanks
// after them, whatever comes next.
TEST(PersonDiagnostics, UnclosedCommentIsClosedAfterItsFirstLinesWords) {
  const std::string record = "struct a { int b; };\n";
  // Each case pairs a source with the text expected once its single fix is applied.
  const struct {
    const char* what;
    std::string source, fixed;
  } cases[] = {
      {"nothing after the words", "prefix p;\n/* the end\n" + record,
       "prefix p;\n/* the end */\n" + record},
      {"blanks after the words", "prefix p;\n/* the end \t \r\n" + record,
       "prefix p;\n/* the end */ \t \r\n" + record},
      {"the opening alone, then blanks", "prefix p;\n/*   \n" + record,
       "prefix p;\n/* */   \n" + record},
      {"the last line", "prefix p;\n" + record + "/* the end  ",
       "prefix p;\n" + record + "/* the end */  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ddl::Analysis a = ddl::analyze(c.source, ddl::Audience::person);
    ASSERT_EQ(a.diagnostics.size(), 1u);
    EXPECT_EQ(a.diagnostics[0].text, "this comment is never closed");
    EXPECT_EQ(with_fixes(c.source, a), c.fixed);
  }
}

// A source without a mistake: the person sees what the compiler prints, which is nothing.
TEST(PersonDiagnostics, CleanSourceHasNone) {
  // The connection's key "number" is the key field of ORDERS, so resolution finds everything it
  // looks for.
  const std::string source =
      "prefix shop;\nstruct customer {\n  key long id;\n  connect orders "
      "key number;\n};\n" +
      ORDERS;
  EXPECT_TRUE(ddl::analyze(source, ddl::Audience::person).diagnostics.empty());
  EXPECT_TRUE(ddl::analyze(source).diagnostics.empty());
}

// Each case gives a word, the candidates offered to it in order, and the one best should return,
// empty when there is none.
TEST(PersonDiagnostics, Suggestion) {
  struct Case {
    std::string word;
    std::vector<std::string> candidates;
    std::string best;
  };
  // Ties give no suggestion ("abcx"), and neither does the word itself. A difference of case alone
  // wins over a nearer spelling: "CUSTOMER" takes "customer" over "custom", and "c" takes only
  // "C".
  const std::vector<Case> cases = {
      {"custmer", {"customer", "orders"}, "customer"},   // a letter left out
      {"cusotmer", {"customer", "orders"}, "customer"},  // two swapped
      {"CUSTOMER", {"custom", "customer"}, "customer"},  // case alone
      {"ordrs", {"orders", "ordinal"}, "orders"},        // the closer one
      {"itn", {"int", "key"}, "int"},                    // a swap in a short word
      {"lng", {"long", "int"}, "long"},                  // one letter off in a short word
      {"ab", {"xy"}, ""},                                // too far
      {"c", {"a", "C"}, "C"},                            // a short word: its case alone
      {"abcx", {"abcy", "abcz"}, ""},                    // two equally close
      {"order", {"order"}, ""},                          // itself is no suggestion
      {"suplier", {"customer", "orders"}, ""},           // nothing close
  };
  for (const Case& c : cases) {
    ddl::Suggestion s(c.word);
    for (const std::string& candidate : c.candidates)
      s.consider(candidate);
    // The word is streamed, so a failure names the case.
    EXPECT_EQ(s.best(), c.best) << c.word;
  }
}

}  // namespace
