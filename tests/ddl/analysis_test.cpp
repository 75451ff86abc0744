// The front-end library: diagnostics as values with their positions (also those the
// compiler stops on, and what comes after them), half-typed sources, the spans of the model,
// descriptions from comments, and analyses that share nothing.
#include "ddl/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::literals;

// A diagnostic in one line: "E101@2:5-2:8 'text' stops", the span's text quoted.
std::string describe(const ddl::Analysis& a, const ddl::Diagnostic& d) {
  // Any severity other than error or warning, as the fatal line that ends a compilation, is
  // written as F.
  std::string out = d.severity == ddl::Severity::error     ? "E"
                    : d.severity == ddl::Severity::warning ? "W"
                                                           : "F";
  out += std::to_string(d.number) + "@" + std::to_string(d.begin.line) + ":" +
         std::to_string(d.begin.column) + "-" + std::to_string(d.end.line) + ":" +
         std::to_string(d.end.column) + " '" + std::string(a.text(d.span)) + "'";
  if (d.line != d.begin.line) out += " line " + std::to_string(d.line);
  // Marks a diagnostic after which the compiler stops, such as a record defined twice or the end
  // of the source inside a statement.
  if (d.stops) out += " stops";
  return out;
}

// Keeps the analysis's recorded order, so comparing these vectors checks both which diagnostics
// there are and the order in which they come.
std::vector<std::string> diagnostics_of(const ddl::Analysis& a) {
  std::vector<std::string> out;
  for (const ddl::Diagnostic& d : a.diagnostics)
    out.push_back(describe(a, d));
  return out;
}

// An empty `expected` means the source must analyze without any diagnostic; `name` only labels a
// failing case through SCOPED_TRACE.
struct DiagnosticCase {
  std::string name;
  std::string source;
  std::vector<std::string> expected;
};

TEST(Analysis, DiagnosticsCarryTheirSpans) {
  // Thirty-two bytes draw W102; the expected quote is the span's text, so it shows all 32 bytes,
  // from column 26 to 58.
  const std::string id32(32, 'n');
  const std::vector<DiagnosticCase> cases = {
      {"clean source", "prefix p;\nstruct a { int x; };", {}},
      {"no prefix: warned at the first token, which is read again",
       "\n  struct a { int x; };",
       {"W100@2:3-2:9 'struct'"}},
      {"long prefix cut to five", "prefix abcdefg;", {"W101@1:8-1:15 'abcdefg'"}},
      {"identifier of 32 bytes cut, quoted as kept",
       "prefix p; struct a { int " + id32 + "; };",
       {"W102@1:26-1:58 '" + id32 + "'"}},
      {"constant of 11 digits",
       "prefix p; struct a { char c[12345678901]; };",
       {"E106@1:29-1:40 '12345678901'", "E109@1:29-1:40 '12345678901'"}},
      {"unexpected token, then the statement after it is read",
       "prefix p;\nstruct a {\n  int [3];\n  char ok;\n};",
       {"E101@3:7-3:8 '['"}},
      {"missing semicolon after the body",
       "prefix p; struct a { } struct b { };",
       {"E102@1:24-1:30 'struct'", "E103@1:31-1:32 'b'"}},
      {"expecting identifier and brace",
       "prefix p;\nstruct { };\nstruct c int x; };",
       {"E104@2:8-2:9 '{'", "E105@3:10-3:13 'int'"}},
      {"dimension errors at the constant, printed at the ';' line",
       "prefix p; struct a {\n char z[0\n];\n long big[20000]; char r[70000]; };",
       {"E108@2:9-2:10 '0' line 3", "E110@4:11-4:16 '20000'", "E109@4:26-4:31 '70000'"}},
      {"record too long",
       "prefix p; struct a { char x[65535]; char y; };",
       {"E111@1:37-1:44 'char y;'"}},
      {"connection errors",
       "prefix p; struct a { connect a; connect b; connect b; };",
       {"E114@1:30-1:31 'a'", "E112@1:52-1:53 'b'", "E113@1:41-1:42 'b'"}},
      {"unknown member at its name, printed at the statement's ';' line",
       "prefix p; struct a {\n connect\n ghost\n ; };",
       {"E113@3:2-3:7 'ghost' line 4"}},
      {"duplicate record stops; the analysis goes on",
       "prefix p; struct a { }; struct a { int [; }; struct b { connect zz; };",
       {"E107@1:32-1:33 'a' stops", "E101@1:40-1:41 '['", "E113@1:65-1:67 'zz'"}},
      {"missing key field stops after resolution",
       "prefix p; struct a { connect b key k; connect c key m; }; struct b { }; struct c { int m; "
       "};",
       {"E115@1:36-1:37 'k' stops"}},
      {"end of the source inside a statement stops at the end",
       "prefix p;\nstruct a {\n int x",
       {"E100@3:7-3:7 '' stops"}},
      {"comment without end stops at the end, whatever follows",
       "prefix p; struct a { };\n/* open\n",
       {"E100@2:1-3:1 '/* open\n' line 3 stops"}},
      {"end marker in the middle ends the source",
       "prefix p; struct a {\x1A int x; };",
       {"E100@1:21-1:21 '' stops"}},
      {"record and field names that C reads otherwise, each at its name; connect and key "
       "names are not declarations",
       "prefix p;\nstruct 2x { int *p; char a:3;\n long b,c; double (d); int _ok9; };\n"
       "struct y { connect 2x key *p; };",
       {"W103@2:8-2:10 '2x'", "W103@2:17-2:19 '*p'", "W103@2:26-2:29 'a:3'", "W103@3:7-3:10 'b,c'",
        "W103@3:19-3:22 '(d)'"}},
      {"name warned after its cut and before the declaration's errors, also one that stops",
       "prefix p; struct a { char $" + std::string(31, 'n') +
           "[0]; };\nstruct a { };\n"
           "struct a-b { };",
       {"W102@1:27-1:59 '$" + std::string(31, 'n') + "'",
        "W103@1:27-1:59 '$" + std::string(31, 'n') + "'", "E108@1:60-1:61 '0'",
        "E107@2:8-2:9 'a' stops", "W103@3:8-3:11 'a-b'"}},
      {"stray bytes are unexpected tokens",
       "prefix p; struct a { / int x; a*b; };",
       {"E101@1:22-1:23 '/'", "E101@1:31-1:32 'a'"}},
  };
  // Each source is analyzed on its own, and a mismatch prints the whole list of diagnostics next
  // to the expected one.
  for (const DiagnosticCase& c : cases) {
    SCOPED_TRACE(c.name);
    ddl::Analysis a = ddl::analyze(c.source);
    EXPECT_EQ(diagnostics_of(a), c.expected);
  }
}

// The 51st error is followed by the fatal line the compiler stops on; every error after it
// is still recorded and counted.
TEST(Analysis, FiftyFirstErrorStopsButAllAreKept) {
  // Each "char x[0];" draws E108 for the constant 0, one error per line, so error i (from 0) sits
  // on line i + 2.
  std::string source = "prefix p; struct a {\n";
  for (int i = 0; i < 60; ++i)
    source += "char x[0];\n";
  source += "};";
  ddl::Analysis a = ddl::analyze(source);
  // Sixty E108 errors plus the one fatal line that follows the 51st.
  ASSERT_EQ(a.diagnostics.size(), 61u);
  EXPECT_EQ(a.error_count, 60);
  for (std::size_t i = 0; i < 51; ++i)
    EXPECT_FALSE(a.diagnostics[i].stops) << i;
  EXPECT_EQ(ddl::printed_line(a.diagnostics[50]),
            "Line (52) Error (108) : invalid constant \"0\"\n");
  EXPECT_EQ(ddl::printed_line(a.diagnostics[51]),
            "Fatal Error : maximum number of errors exceeded, stop compilation\n");
  EXPECT_TRUE(a.diagnostics[51].stops);
  EXPECT_EQ(describe(a, a.diagnostics[60]), "E108@61:8-61:9 '0'");
  EXPECT_TRUE(a.stops());
  // All 60 fields still enter the model past the stop.
  EXPECT_EQ(a.fields.size(), 60u);
}

// What a limit keeps is the front of what an analysis without one keeps, and the rest is
// counted: the compiler's limit keeps up to the first diagnostic that stops (the 51st error's
// fatal line, a record defined twice, the end inside a statement) and nothing after it, a
// checker's its number; the count of errors, whether the compiler stops and the model do not
// change with the limit.
TEST(Analysis, ALimitKeepsTheFrontAndCountsTheRest) {
  // The trailing "struct b { char 7; }" adds diagnostics after the fatal line, so a limit that
  // cuts at the stop has something to leave out.
  std::string many = "prefix p; struct a {\n";
  for (int i = 0; i < 60; ++i)
    many += "char x[0];\n";
  many += "};\nstruct b { char 7; };\n";
  // The first three sources reach the three stops named above: the fatal line, a record defined
  // twice, and the end inside a statement. The last source is clean, so every limit keeps nothing
  // from it.
  const std::string sources[] = {
      many,
      "prefix p;\nstruct a { char x[0]; };\nstruct a { };\nstruct c { connect zz; };\n"
      "struct toolongtoolongtoolongtoolongtoolong { char y; };\n",
      "struct a { char x[0]; };\nstruct b { int",
      "prefix p;\nstruct a { char x; };\n",
  };
  // `most` caps how many diagnostics are kept; `after_stop` says whether any past the first
  // stopping one may be kept. {SIZE_MAX, false} is the compiler's limit, and {0, true} keeps none.
  struct Limit {
    ddl::DiagnosticLimit limit;
    const char* what;
  } limits[] = {{{SIZE_MAX, false}, "the compiler's"},
                {{3, true}, "three"},
                {{0, true}, "none"},
                {{2, false}, "two up to the stop"}};
  for (const std::string& source : sources) {
    const ddl::Analysis whole = ddl::analyze(source);
    const std::vector<std::string> every = diagnostics_of(whole);
    // With no stopping diagnostic, the bound is the whole list. Otherwise it is the stop's index
    // plus one, so the stop itself is kept.
    std::size_t through_stop = every.size();
    for (std::size_t i = 0; i < whole.diagnostics.size(); ++i)
      if (whole.diagnostics[i].stops) {
        through_stop = i + 1;
        break;
      }
    for (const Limit& l : limits) {
      SCOPED_TRACE(testing::Message() << l.what << " of " << source.substr(0, 40));
      const ddl::Analysis a = ddl::analyze(source, ddl::Audience::compiler, l.limit);
      // For `many`, errors fill indexes 0 to 50 and the fatal line is at 51, so through_stop is
      // 52. The compiler's limit then keeps min(SIZE_MAX, 52) = 52, and {3, true} keeps 3.
      const std::size_t kept =
          std::min(l.limit.most, l.limit.after_stop ? every.size() : through_stop);
      const std::vector<std::string> front(every.begin(), every.begin() + kept);
      EXPECT_EQ(diagnostics_of(a), front);
      // Whatever the limit drops is counted in `left_out`, so kept plus left out is always the
      // unlimited total.
      EXPECT_EQ(a.left_out, every.size() - kept);
      // The limit changes only the list held. The error count, the stop and the sizes of the model
      // come out as without it.
      EXPECT_EQ(a.error_count, whole.error_count);
      EXPECT_EQ(a.stops(), whole.stops());
      EXPECT_EQ(a.records.size(), whole.records.size());
      EXPECT_EQ(a.fields.size(), whole.fields.size());
    }
  }
}

// A source of half a million errors: the compiler's analysis holds the 51 it prints and
// the fatal line, whatever the number after them.
TEST(Analysis, TheCompilersLimitHoldsWhatItPrints) {
  // 2^20 copies of "};" with no prefix statement: a warning for the missing prefix, then errors
  // far beyond what is printed.
  std::string source;
  for (int i = 0; i < (1 << 20); ++i)
    source += "};";
  // Only `after_stop` is set, and `most` keeps its default; the count held below must come out the
  // same whatever that default is.
  const ddl::Analysis a = ddl::analyze(source, ddl::Audience::compiler, {.after_stop = false});
  ASSERT_EQ(a.diagnostics.size(), 53u);  // the missing prefix's warning, 51 errors, the fatal
  EXPECT_EQ(a.diagnostics.back().severity, ddl::Severity::fatal);
  EXPECT_TRUE(a.stops());
  // Errors go on being counted past the stop: at least 2^19 of them.
  EXPECT_GE(a.error_count, 1 << 19);
  // Only errors are left out, which is every error but the 51 held; the warning and the fatal line
  // are both among the 53 held.
  EXPECT_EQ(a.left_out, static_cast<std::size_t>(a.error_count) - 51);
}

// Half-typed sources, as in an editor: each gives diagnostics and what parsed of the model.
TEST(Analysis, HalfTypedSourcesGiveAModel) {
  // `records` is compared as one string. `prefix` defaults to "p", and the empty source, which has
  // no prefix statement, expects "test".
  struct Case {
    std::string source;
    std::vector<std::string> diagnostics;
    std::string records;  // "name:fields:connections" each
    std::string prefix = "p";
  };
  const std::vector<Case> cases = {
      {"", {"E100@1:1-1:1 '' stops"}, "", "test"},
      {"prefix p; struct a {", {"E100@1:21-1:21 '' stops"}, "a:0:0"},
      {"prefix p; struct a { int x; connect", {"E100@1:36-1:36 '' stops"}, "a:1:0"},
      {"prefix p; struct a { int x; connect b key", {"E100@1:42-1:42 '' stops"}, "a:1:0"},
      {"prefix p; struct a { /* note", {"E100@1:22-1:29 '/* note' stops"}, "a:0:0"},
      {"prefix p; key", {"E103@1:11-1:14 'key'", "E100@1:14-1:14 '' stops"}, ""},
      {"prefix p; struct a { key", {"E100@1:25-1:25 '' stops"}, "a:0:0"},
      {"prefix p; struct a { int x; }; struct b { connect a; }; struct",
       {"E100@1:63-1:63 '' stops"},
       "a:1:0 b:0:1"},
  };
  // Each case also checks that the token list ends with TK_EOF at an offset equal to the source's
  // size, however early the text breaks off.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ddl::Analysis a = ddl::analyze(c.source);
    EXPECT_EQ(diagnostics_of(a), c.diagnostics);
    std::string records;
    for (const ddl::Record& r : a.records)
      records += (records.empty() ? "" : " ") + std::string(r.name) + ":" +
                 std::to_string(r.field_count) + ":" + std::to_string(r.connection_count);
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(a.prefix, c.prefix);
    EXPECT_EQ(a.tokens.back().kind, ddl::TK_EOF);
    EXPECT_EQ(a.tokens.back().offset, c.source.size());
  }
}

// Checks a clean two-record schema: the spans, the layout of records and fields, the connection,
// and the owner and member chains built from it.
TEST(Analysis, ModelHoldsSpansLayoutAndRelations) {
  const std::string source =
      "prefix shop;\n"
      "struct order {\n"
      "    key long number;\n"
      "    char note[40];\n"
      "    connect item key line;\n"
      "    };\n"
      "struct item { int line; double price; key unsigned qty; };\n";
  ddl::Analysis a = ddl::analyze(source);
  ASSERT_TRUE(a.diagnostics.empty());
  EXPECT_EQ(a.prefix, "shop");
  EXPECT_EQ(a.text(a.prefix_span), "shop");
  ASSERT_EQ(a.records.size(), 2u);
  const ddl::Record& order = a.records[0];
  const ddl::Record& item = a.records[1];
  EXPECT_EQ(a.text(order.name_span), "order");
  // The declaration runs from "struct" through the closing "};", including the indentation before
  // that brace.
  EXPECT_EQ(a.text(order.declaration).substr(0, 14), "struct order {");
  EXPECT_EQ(a.text(order.declaration).substr(a.text(order.declaration).size() - 6), "    };");
  EXPECT_EQ(a.text(item.declaration), source.substr(source.find("struct item"), 58));
  // Records are numbered by name: item before order.
  EXPECT_EQ(item.number, 0u);
  EXPECT_EQ(order.number, 1u);
  EXPECT_EQ(a.name_order, (std::vector<std::uint32_t>{1, 0}));
  // order is long (4) + char[40] = 44 bytes; item is int (2) + double (8) + unsigned (2) = 12
  // bytes.
  EXPECT_EQ(order.size, 44u);
  EXPECT_EQ(item.size, 12u);

  struct FieldRow {
    std::string_view declaration;
    std::uint32_t offset;
    std::uint16_t size, dimension;
    bool key;
    std::uint16_t key_number;
  };
  // Rows follow declaration order across records, and offsets start again at 0 in each record:
  // item's fields sit at 0, 2 and 2 + 8 = 10.
  const FieldRow rows[] = {{"key long number;", 0, 4, 1, true, 0},
                           {"char note[40];", 4, 40, 40, false, 0},
                           {"int line;", 0, 2, 1, false, 0},
                           {"double price;", 2, 8, 1, false, 0},
                           {"key unsigned qty;", 10, 2, 1, true, 0}};
  ASSERT_EQ(a.fields.size(), std::size(rows));
  for (std::size_t i = 0; i < a.fields.size(); ++i) {
    const ddl::Field& f = a.fields[i];
    SCOPED_TRACE(rows[i].declaration);
    EXPECT_EQ(a.text(f.declaration), rows[i].declaration);
    EXPECT_EQ(a.text(f.name_span), f.name);
    EXPECT_EQ(f.offset, rows[i].offset);
    EXPECT_EQ(f.size, rows[i].size);
    EXPECT_EQ(f.dimension, rows[i].dimension);
    EXPECT_EQ(f.key, rows[i].key);
    EXPECT_EQ(f.key_number, rows[i].key_number);
  }
  // `fields_of` gives a record's own fields in declaration order.
  EXPECT_EQ(a.fields_of(item).size(), 3u);
  EXPECT_EQ(a.fields_of(item)[0].name, "line");

  ASSERT_EQ(a.connections.size(), 1u);
  const ddl::Connection& c = a.connections[0];
  EXPECT_EQ(a.text(c.statement), "connect item key line;");
  EXPECT_EQ(a.text(c.member_span), "item");
  EXPECT_EQ(a.text(c.key_span), "line");
  EXPECT_EQ(a.position(c.key_span.begin), (ddl::Position{5, 22}));
  // `owner` and `member` index records in declaration order (order 0, item 1), and `key_field` is
  // 0 because "line" is item's first field.
  EXPECT_EQ(c.owner, 0u);
  EXPECT_EQ(c.member, 1);
  EXPECT_EQ(c.key_field, 0);
  EXPECT_EQ(a.find_record("item"), 1);
  EXPECT_EQ(a.find_record("nothing"), -1);

  ASSERT_TRUE(a.chains_built);
  ASSERT_EQ(a.owners.size(), 1u);
  ASSERT_EQ(a.members.size(), 1u);
  // The chains refer to records by number, not declaration index: order is number 1 and item is
  // number 0. A connection with a key makes the member entry MEMBER_KEYED.
  EXPECT_EQ(a.owners[0].owner_record, 1);  // order is record 1
  EXPECT_EQ(a.members[0].member_record, 0);
  EXPECT_EQ(a.members[0].flags, dbd::MEMBER_KEYED);
  EXPECT_EQ(item.owner_total, 1);
  EXPECT_EQ(order.member_total, 1);
}

// A name longer than the language keeps: the span covers the word as written, the name is
// what the file stores, and a connection to it finds the record by the kept name.
// Records are numbered by name in byte order whatever their count: the sort takes the names'
// first eight bytes a byte a pass below 32,768 records and two bytes a pass from there on, and
// names that tie in those bytes (a quarter here share their first eight) by the whole name.
TEST(Analysis, RecordsAreNumberedInNameOrderAtEveryCount) {
  // 1,000 records stay below 32,768 and 40,000 go past it, so both ways of sorting described above
  // are exercised.
  for (std::size_t count : {1000u, 40000u}) {
    // A linear congruential generator seeded by the count makes every run build the same names.
    std::uint64_t state = count;
    auto next = [&state] {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      // Returns the high bits of the state, which vary more than its low ones.
      return static_cast<std::size_t>(state >> 33);
    };
    const std::string_view alphabet = "ABZ_abyz019";
    std::set<std::string> unique;
    while (unique.size() < count) {
      // About a quarter of the names start with the same eight bytes, so they tie in the sort key
      // and must be ordered by the rest of the name.
      std::string name = next() % 4 == 0 ? "abyz_ABZ" : "";
      for (std::size_t n = 1 + next() % 12; n > 0; --n)
        name += alphabet[next() % alphabet.size()];
      // A leading digit would make the name not a C identifier and draw W103, so it is replaced.
      if (name[0] >= '0' && name[0] <= '9') name[0] = 'b';
      // The set drops duplicates and orders the names bytewise, which is the order the record
      // numbers must follow.
      unique.insert(name);
    }
    const std::vector<std::string> in_order(unique.begin(), unique.end());
    std::vector<std::string> declared = in_order;
    // A Fisher-Yates shuffle declares the records in an order unrelated to their names.
    for (std::size_t i = declared.size() - 1; i > 0; --i)
      std::swap(declared[i], declared[next() % (i + 1)]);
    std::string source = "prefix p;\n";
    for (const std::string& name : declared)
      source += "struct " + name + " { };\n";

    const ddl::Analysis a = ddl::analyze(source);
    // On failure, prints the first diagnostic; names are at most 8 + 12 = 20 bytes, so none is
    // cut.
    ASSERT_TRUE(a.diagnostics.empty()) << describe(a, a.diagnostics[0]);
    ASSERT_EQ(a.records.size(), count);
    std::size_t misplaced = 0;
    for (const ddl::Record& r : a.records) {
      // The name's rank in the sorted list is the number the record must carry.
      auto at = std::lower_bound(in_order.begin(), in_order.end(), r.name);
      if (r.number != static_cast<std::uint32_t>(at - in_order.begin())) ++misplaced;
    }
    EXPECT_EQ(misplaced, 0u) << count << " records";
  }
}

// Checks that a cut name keeps its whole word as its span and that a connection finds the record
// by the kept name.
TEST(Analysis, CutNamesKeepTheirWholeSpan) {
  // Forty bytes exceed MAX_NAME_LENGTH, so the record's name is cut.
  const std::string long_name(40, 'r');
  ddl::Analysis a = ddl::analyze("prefix p; struct " + long_name + " { }; struct b { connect " +
                                 long_name + "x; };");
  ASSERT_EQ(a.records.size(), 2u);
  EXPECT_EQ(a.records[0].name, long_name.substr(0, ddl::MAX_NAME_LENGTH));
  EXPECT_EQ(a.text(a.records[0].name_span), long_name);
  // "rrr...rx" is 41 bytes but is cut to the same kept name as the record, so the connection
  // resolves to record 0.
  EXPECT_EQ(a.connections[0].member, 0);
  // A cut name draws only a warning, not an error.
  EXPECT_EQ(a.error_count, 0);
}

// Checks which comments describe which declarations: those above, at the start of a body, and on
// the same line after a field.
TEST(Analysis, CommentsDescribeTheDeclarationsTheyTouch) {
  const std::string source =
      "prefix p;\n"
      "/* An order.\n"
      " * Placed by a customer. */\n"
      "struct order { /* header note */\n"
      "    /* the order's number */\n"
      "    long number;\n"
      "\n"
      "    /* a blank line below */\n"
      "\n"
      "    char note[40]; /* free text */\n"
      "    int a; int b; /* after b */\n"
      "    int c; /* after c */ int d;\n"
      "    };\n"
      "/* first */ /* second */\n"
      "struct other { };\n";
  ddl::Analysis a = ddl::analyze(source);
  ASSERT_TRUE(a.diagnostics.empty());
  ASSERT_EQ(a.records.size(), 2u);
  // A comment above the record and one right after its opening brace join, a line each, with the
  // leading " * " and the comment marks gone.
  EXPECT_EQ(a.description(a.records[0]), "An order.\nPlaced by a customer.\nheader note");
  EXPECT_EQ(a.description(a.records[1]), "first\nsecond");
  // "a" gets nothing because "after b" follows b on their shared line. "d" gets nothing because
  // "after c" sits before d and is c's. "a blank line below" is cut off by blank lines on both
  // sides and describes no field.
  const std::vector<std::pair<std::string_view, std::string_view>> expected = {
      {"number", "the order's number"},
      {"note", "free text"},
      {"a", ""},
      {"b", "after b"},
      {"c", "after c"},
      {"d", ""}};
  ASSERT_EQ(a.fields.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(a.fields[i].name, expected[i].first);
    EXPECT_EQ(a.description(a.fields[i]), expected[i].second) << a.fields[i].name;
  }
  std::size_t comments = 0;
  for (const ddl::Lexeme& t : a.tokens)
    comments += t.kind == ddl::TK_COMMENT;
  // Each of the nine comments stays in the token list as its own TK_COMMENT token.
  EXPECT_EQ(comments, 9u);
}

// The blank lines inside a comment stay in its description; those at either end go.
TEST(Analysis, DescriptionsKeepTheirParagraphs) {
  // Checks which blank lines inside a comment stay in its description.
  ddl::Analysis a =
      ddl::analyze("prefix p;\n/*\n * Title.\n *\n *\n * Body.\n *\n */\nstruct r { int f; };\n");
  ASSERT_TRUE(a.diagnostics.empty());
  ASSERT_EQ(a.records.size(), 1u);
  // The two empty " *" lines between the paragraphs stay, giving three newlines. The empty lines
  // at the start and end of the comment are dropped.
  EXPECT_EQ(a.description(a.records[0]), "Title.\n\n\nBody.");
}

// The comments that open a source describe the schema, but not those directly above a first
// record (they are the record's).
TEST(Analysis, TheOpeningCommentDescribesTheSchema) {
  // Each case lists a source, the schema's description expected from it, and its first record's; a
  // null `first_record` means there is no record to check.
  const struct {
    const char* source;
    const char* schema;
    const char* first_record;
  } cases[] = {
      {"/* A shop.\n * Orders and their lines. */\nprefix p;\nstruct r { int f; };\n",
       "A shop.\nOrders and their lines.", ""},
      {"/* one */ /* two */\n\nprefix p;\n/* r's */\nstruct r { int f; };\n", "one\ntwo", "r's"},
      {"/* the schema */\n\n/* the record */\nstruct r { int f; };\n", "the schema", "the record"},
      {"/* the record */\nstruct r { int f; };\n", "", "the record"},
      {"prefix p; /* after the prefix */\nstruct r { int f; };\n", "", ""},
      {"/* only a comment */\n", "only a comment", nullptr},
      {"", "", nullptr},
  };
  // Each source is analyzed on its own. Its opening description is compared, and the first
  // record's description too when one is expected.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    ddl::Analysis a = ddl::analyze(c.source);
    EXPECT_EQ(a.opening_description(), c.schema);
    if (c.first_record) {
      ASSERT_EQ(a.records.size(), 1u);
      EXPECT_EQ(a.description(a.records[0]), c.first_record);
    }
  }
}

// A record defined twice makes the analysis index names as they are declared; a repeat far
// down, after hundreds of records, is still found.
TEST(Analysis, RepeatsAreFoundFarDown) {
  std::string source = "prefix p;\nstruct r0 { int f; };\nstruct r0 { int f; };\n";
  for (int i = 1; i < 200; ++i)
    source += "struct r" + std::to_string(i) + " { int f; };\n";
  source += "struct r7 { int f; };\n";
  ddl::Analysis a = ddl::analyze(source);
  std::vector<std::string> repeats;
  for (const ddl::Diagnostic& d : a.diagnostics)
    if (d.number == 107) repeats.push_back(describe(a, d));
  EXPECT_EQ(repeats,
            (std::vector<std::string>{"E107@3:8-3:10 'r0' stops", "E107@203:8-203:10 'r7' stops"}));
}

// Two analyses in one process share nothing, and analyze_in_place reads the same as analyze.
TEST(Analysis, AnalysesAreIndependent) {
  // `first` stops on its repeated x. `second` ends in the end marker 0x1A, and is analyzed without
  // a copy.
  std::string first = "prefix a; struct x { int i; }; struct x { };";
  std::string second = "prefix b; struct x { int i; };\x1A";
  ddl::Analysis one = ddl::analyze(first);
  ddl::Analysis two = ddl::analyze_in_place(second);
  ddl::Analysis again = ddl::analyze(first);
  EXPECT_EQ(diagnostics_of(one), diagnostics_of(again));
  EXPECT_TRUE(one.stops());
  EXPECT_FALSE(two.stops());
  EXPECT_EQ(two.source.data(), second.data());  // in place: no copy
  EXPECT_EQ(two.find_record("x"), 0);
  EXPECT_EQ(two.prefix, "b");
  EXPECT_EQ(one.prefix, "a");
  // The copy moves with its analysis.
  ddl::Analysis moved = std::move(one);
  EXPECT_EQ(moved.text(moved.records[0].name_span), "x");
  first.assign(first.size(), '?');
  EXPECT_EQ(moved.text(moved.records[1].name_span), "x");
}

}  // namespace
