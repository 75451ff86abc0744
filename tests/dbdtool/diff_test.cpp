// DBDTOOL diff: one row per kind of change on a three-record schema, with the classification
// and the reason it gives; then the renumbering report on schemas of plainly named records.
#include "tests/dbdtool/tool_harness.h"

namespace {

using testing_support::TempDir;

// Records by number: customer 0, order 1, product 2. customer is 36 bytes (id 0, name 4,
// age 34), order 14 bytes (placed 0, total 4, items 12), product 12 bytes.
const std::string kCustomer = "key long id; char name[30]; int age;";
// customer owns both other records: order on a chain keyed by placed, product on an unkeyed one;
// the rows on connections each change one part of this line.
const std::string kConnects = "connect order key placed; connect product;";
const std::string kOrder = "long placed; double total; unsigned short items;";
// The key on code is key number 0; the key renumbered row declares another key ahead of it, which
// moves code to key number 1.
const std::string kProduct = "key char code[8]; float price;";

// Each argument defaults to the baseline, so schema() alone is the old source every row is
// compared against, and a row overrides only the part it changes. product_name renames the third
// struct but not the connect that names it, so a caller renaming it also passes a
// customer_connects that names the new name, as the rename rows do. extra goes after the three
// structs, yet in the expected reports records are numbered by name, not by declaration: dealer
// lands at 1, between customer and order, while zone lands at 3.
std::string schema(const std::string& customer = kCustomer,
                   const std::string& customer_connects = kConnects,
                   const std::string& order = kOrder, const std::string& product = kProduct,
                   const std::string& extra = "", const std::string& prefix = "shop",
                   const std::string& product_name = "product") {
  return "prefix " + prefix + ";\nstruct customer { " + customer + " " + customer_connects +
         " };\nstruct order { " + order + " };\nstruct " + product_name + " { " + product +
         " };\n" + extra;
}

// One change to the baseline and what diff must report for it.
struct Row {
  const char* what;
  std::string after;              // the new source; the old one is schema()
  int status;                     // 0 compatible, 1 breaking
  // Substrings searched for anywhere in the report, so neither their order nor the other lines are
  // checked here.
  std::vector<std::string> says;  // text the report must hold
};

// Every row is compared with the same baseline, one tool run per row.
TEST(Diff, EachKindOfChangeIsFoundAndClassified) {
  const std::vector<Row> rows = {
      {"nothing", schema(), 0, {"no changes\n"}},
      {"prefix",
       schema(kCustomer, kConnects, kOrder, kProduct, "", "store"),
       1,
       {"prefix: breaking: \"shop\" -> \"store\" -- existing database files were made under "
        "the old prefix\n"}},
      {"record added after every other",
       schema() + "struct zone { int z; };\n",
       0,
       {"record zone:\n  compatible: added as record 3 -- it sorts after every existing record, "
        "so no record is renumbered\n",
        "1 change: 0 breaking, 1 compatible\n"}},
      {"record added before others",
       schema() + "struct dealer { int z; };\n",
       1,
       {"renumbering:\n  breaking: records 1-2 -> 2-3 (+1): order, product -- database files "
        "hold records by number (1 added before them)\n",
        "record dealer:\n  breaking: added as record 1 -- it renumbers the records that sort after "
        "it\n"}},
      {"record removed",
       "prefix shop;\nstruct customer { key long id; char name[30]; int age; connect order key "
       "placed; };\nstruct order { long placed; double total; unsigned short items; };\n",
       1,
       {"record customer:\n  breaking: connection to product removed -- it leaves the member "
        "chain of customer and the owner chain of product\n",
        "record product:\n  breaking: removed (was record 2) -- database files hold records of "
        "it\n"}},
      {"record renamed in place",
       schema(kCustomer, "connect order key placed; connect quote;", kOrder, kProduct, "", "shop",
              "quote"),
       0,
       {"record quote:\n  compatible: renamed from product -- it keeps its record number 2 and "
        "its fields\n"}},
      {"record renamed before others",
       schema(kCustomer, "connect order key placed; connect album;", kOrder, kProduct, "", "shop",
              "album"),
       1,
       {"record album:\n  breaking: renamed from product, renumbered 2 -> 0 -- database files "
        "hold records by number\n",
        "renumbering:\n  breaking: records 0-1 -> 1-2 (+1): customer, order -- database files "
        "hold records by number (1 renamed to sort before them)\n"}},
      {"field added at the end",
       schema(kCustomer, kConnects,
              "long placed; double total; unsigned short items; "
              "char note[10];"),
       1,
       {"record order:\n  breaking: field note added -- the record length changes from 14 to "
        "24 bytes\n"}},
      {"field added in the middle",
       schema(kCustomer, kConnects,
              "long placed; char note[10]; double total; unsigned short items;"),
       1,
       {"  breaking: field note added -- the record length changes from 14 to 24 bytes; the "
        "offset of total, items changes\n"}},
      {"field removed",
       schema("key long id; char name[30];"),
       1,
       {"record customer:\n  breaking: field age removed -- the record length changes from 36 to "
        "34 bytes\n"}},
      {"field renamed",
       schema("key long id; char name[30]; int years;"),
       0,
       {"  compatible: field age renamed to years -- same offset and length\n"}},
      {"type of the same size and kind",
       schema("key long id; char name[30]; short age;"),
       0,
       {"  compatible: field age: type int -> short -- both are stored in the same bytes the same "
        "way\n"}},
      {"type of the same size, other kind",
       schema(kCustomer, kConnects, kOrder, "key char code[8]; long price;"),
       1,
       {"  breaking: field price: type float -> long -- the stored bytes are read as a different "
        "kind of value\n"}},
      {"signed to unsigned",
       schema("key long id; char name[30]; unsigned age;"),
       1,
       {"  breaking: field age: type int -> unsigned -- the stored bytes are read as a different "
        "kind of value\n"}},
      {"type of another size",
       schema("key long id; char name[30]; long age;"),
       1,
       {"  breaking: field age: type int -> long -- its length changes from 2 to 4 bytes; the "
        "record length changes from 36 to 38 bytes\n"}},
      {"dimension",
       schema("key long id; char name[40]; int age;"),
       1,
       {"  breaking: field name: dimension 30 -> 40 -- its length changes from 30 to 40 bytes; "
        "the record length changes from 36 to 46 bytes; the offset of age changes\n"}},
      {"field order",
       schema("key long id; int age; char name[30];"),
       1,
       {"  breaking: field order id, name, age -> id, age, name -- the offsets within the record "
        "change\n"}},
      {"key added",
       schema("key long id; char name[30]; key int age;"),
       1,
       {"  breaking: field age becomes a key -- existing database files hold no index for it\n"}},
      {"key dropped",
       schema("long id; char name[30]; int age;"),
       1,
       {"  breaking: field id is no longer a key -- the key numbers of the record change\n"}},
      {"key renumbered",
       schema(kCustomer, kConnects, kOrder, "key char sku[4]; key char code[8]; float price;"),
       1,
       {"  breaking: field sku added -- the record length changes from 12 to 16 bytes; the "
        "offset of code, price changes\n",
        "  breaking: field code: key number 0 -> 1 -- database files hold keys by key number\n"}},
      {"connection added",
       schema(kCustomer, kConnects, kOrder, "key char code[8]; float price; connect order;"),
       1,
       {"record product:\n  breaking: connection to order added -- it joins the member chain of "
        "product and the owner chain of order\n"}},
      {"connection removed",
       schema(kCustomer, "connect order key placed;"),
       1,
       {"record customer:\n  breaking: connection to product removed -- it leaves the member "
        "chain of customer and the owner chain of product\n"}},
      {"connection key changed",
       schema(kCustomer, "connect order key total; connect product;"),
       1,
       {"  breaking: connection to order: key placed -> total -- the members on the chain are "
        "kept in a different order\n"}},
      {"connection key dropped",
       schema(kCustomer, "connect order; connect product;"),
       1,
       {"  breaking: connection to order: key placed -> (none) --"}},
      {"connection order",
       schema(kCustomer, "connect product; connect order key placed;"),
       1,
       {"  breaking: connection order order, product -> product, order -- the positions on the "
        "member chain of customer change\n"}},
      {"several compatible changes",
       schema("key long id; char name[30]; short years;") + "struct zone { int z; };\n",
       0,
       {"3 changes: 0 breaking, 3 compatible\n"}},
  };
  // Compiled once and written once; each row only overwrites new.dbd in the same directory. Here
  // and below an empty result is treated as a failed compile.
  static const std::string before = tool_test::compile(schema());
  ASSERT_FALSE(before.empty());
  TempDir dir;
  dir.write("old.dbd", before);
  for (const Row& row : rows) {
    // All rows share one test, so this tags each failure with the row that caused it.
    SCOPED_TRACE(row.what);
    std::string after = tool_test::compile(row.after);
    ASSERT_FALSE(after.empty());
    dir.write("new.dbd", after);
    // The exit status is 0 for a compatible report and 1 for a breaking one.
    auto out = tool_test::run_tool({"diff", dir.file("old.dbd"), dir.file("new.dbd")});
    EXPECT_EQ(out.status, row.status) << out.text;
    for (const std::string& text : row.says)
      EXPECT_NE(out.text.find(text), std::string::npos) << "missing: " << text << "\nin:\n"
                                                        << out.text;
    // The tally agrees with the lines.
    std::size_t breaking = 0, compatible = 0;
    // Counts the classified lines. The prefix change is reported on a line of its own that is not
    // indented, so it needs the second test. Renumbering run lines also begin with two spaces and
    // breaking, so they count too: record added before others gives two breaking lines, the run
    // and the dealer line.
    for (const std::string& line : tool_test::lines_of(out.text)) {
      breaking += line.rfind("  breaking: ", 0) == 0 || line.rfind("prefix: breaking: ", 0) == 0;
      compatible += line.rfind("  compatible: ", 0) == 0;
    }
    // The status must be 1 exactly when at least one breaking line was printed.
    EXPECT_EQ(out.status, breaking ? 1 : 0);
    // The nothing row prints only no changes and has no tally, so the tally is checked only when
    // some line was counted. Example: several compatible changes gives the rename age to years,
    // the type change int to short and the added zone, three compatible lines, so the report must
    // hold 0 breaking, 3 compatible.
    if (breaking + compatible > 0) {
      EXPECT_NE(out.text.find(std::to_string(breaking) + " breaking, " +
                              std::to_string(compatible) + " compatible\n"),
                std::string::npos)
          << out.text;
    }
  }
}

// Records named `names`, each with a field of a name of its own, so that no record passes
// for a renamed other. `extra` adds declarations of the caller's.
std::string records_named(const std::vector<std::string>& names, const std::string& extra = "") {
  // extra is placed right after the prefix, ahead of the records built here.
  std::string source = "prefix shop;\n" + extra;
  for (const std::string& name : names)
    source += "struct " + name + " { int " + name + "_v; };\n";
  return source;
}

// Neither compile is checked here; each call gets a fresh directory, so cases cannot see each
// other's files.
tool_test::Outcome diff_sources(const std::string& before, const std::string& after) {
  TempDir dir;
  dir.write("old.dbd", tool_test::compile(before));
  dir.write("new.dbd", tool_test::compile(after));
  return tool_test::run_tool({"diff", dir.file("old.dbd"), dir.file("new.dbd")});
}

// A renumbering is told once, as runs of records whose old and new numbers are both
// consecutive, each with its shift, a few names, and what moved it; records that only moved
// get no lines of their own.
TEST(Diff, RenumberingIsToldOnceAsRunsOfRecordsThatShiftTogether) {
  // report is the whole expected output, compared exactly.
  struct Case {
    const char* what;
    std::string before, after, report;
  };
  const std::string alike_b1 = "struct b1 { int x; };\n", alike_b2 = "struct b2 { int x; };\n";
  // Trace of the first case: before, c1 to c5 are 0-4, m1 is 5, m2 is 6 and t1 is 7. After, a1 and
  // a2 are 0-1, c1 to c5 are 2-6, m2 is 7 and t1 is 8. So there are two runs, 0-4 to 2-6 (+2) and
  // 6-7 to 7-8 (+1), split where m1 was removed. The tally of 5 counts the two runs, the two
  // additions and the removal.
  const std::vector<Case> cases = {
      {"two added first and one removed between two runs",
       records_named({"c1", "c2", "c3", "c4", "c5", "m1", "m2", "t1"}),
       records_named({"a1", "a2", "c1", "c2", "c3", "c4", "c5", "m2", "t1"}),
       "renumbering:\n"
       "  breaking: records 0-4 -> 2-6 (+2): c1, c2, c3 and 2 more -- database files hold records "
       "by number (2 added before them)\n"
       "  breaking: records 6-7 -> 7-8 (+1): m2, t1 -- database files hold records by number (2 "
       "added before them, 1 removed before them)\n"
       "record a1:\n  breaking: added as record 0 -- it renumbers the records that sort after it\n"
       "record a2:\n  breaking: added as record 1 -- it renumbers the records that sort after it\n"
       "record m1:\n  breaking: removed (was record 5) -- database files hold records of it; the "
       "records after it are renumbered\n"
       "5 changes: 5 breaking, 0 compatible\n"},
      {"removed first: the others move down", records_named({"a1", "c1", "c2"}),
       records_named({"c1", "c2"}),
       "renumbering:\n"
       "  breaking: records 1-2 -> 0-1 (-1): c1, c2 -- database files hold records by number (1 "
       "removed before them)\n"
       "record a1:\n  breaking: removed (was record 0) -- database files hold records of it; the "
       "records after it are renumbered\n"
       "2 changes: 2 breaking, 0 compatible\n"},
      {"renamed records alike in fields pair in order and sort after the rest",
       records_named({"c1"}, alike_b1 + alike_b2),
       records_named({"c1"}, "struct y1 { int x; };\nstruct y2 { int x; };\n"),
       "renumbering:\n"
       "  breaking: record 2 -> 0 (-2): c1 -- database files hold records by number (2 renamed to "
       "sort after them)\n"
       "record y1:\n  breaking: renamed from b1, renumbered 0 -> 1 -- database files hold records "
       "by number\n"
       "record y2:\n  breaking: renamed from b2, renumbered 1 -> 2 -- database files hold records "
       "by number\n"
       "3 changes: 3 breaking, 0 compatible\n"},
  };
  // Every case here is breaking, and its report must match character for character.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = diff_sources(c.before, c.after);
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.text, c.report);
  }
}

// Forty records added before forty others: one run line, and no added record lists the
// records it moves, so the report grows with the records, not with their square.
TEST(Diff, ManyRecordsAddedFirstGiveOneLinePerAddedRecord) {
  // A fixed three-digit suffix makes string order and numeric order agree. Every a name sorts
  // before every k name, so the forty additions take numbers 0-39 and push the kept records to
  // 40-79.
  std::vector<std::string> kept, all;
  for (int i = 0; i < 40; ++i) {
    kept.push_back("k" + std::to_string(100 + i));
    all.push_back("a" + std::to_string(100 + i));
  }
  // The added records come first, then the kept ones.
  all.insert(all.end(), kept.begin(), kept.end());
  auto out = diff_sources(records_named(kept), records_named(all));
  EXPECT_EQ(out.status, 1);
  const std::vector<std::string> lines = tool_test::lines_of(out.text);
  // Two lines for the renumbering heading and its single run, two for each added record (its
  // heading and its breaking line) and one for the tally: 83. Kept records only moved, so they get
  // no lines of their own.
  ASSERT_EQ(lines.size(), 2u + 2 * 40 + 1) << out.text;
  EXPECT_EQ(lines[1],
            "  breaking: records 0-39 -> 40-79 (+40): k100, k101, k102 and 37 more -- database "
            "files hold records by number (40 added before them)");
  // lines[2] is the heading record a100:, so lines[3] is the first added record's line, with no
  // list of the records it moves.
  EXPECT_EQ(lines[3],
            "  breaking: added as record 0 -- it renumbers the records that sort after it");
  // 41 changes: the one run plus the forty additions.
  EXPECT_EQ(lines.back(), "41 changes: 41 breaking, 0 compatible");
}

// Swapping the two files turns an addition into a removal; both directions see the change.
// Each added field repeats which offsets change: a few names and a count, so that fields added
// to a wide record do not print the square of its width.
TEST(Diff, FieldsAddedBeforeManyNameAFewOffsetsAndCountTheRest) {
  // Forty one-byte char fields make a 40-byte record; adding n0 and n1 ahead of them makes 42 and
  // shifts every f field.
  std::string wide;
  for (int i = 0; i < 40; ++i)
    wide += "char f" + std::to_string(i) + "; ";
  auto out = diff_sources("prefix w;\nstruct r { " + wide + "};\n",
                          "prefix w;\nstruct r { char n0; char n1; " + wide + "};\n");
  EXPECT_EQ(out.status, 1);
  // Both added fields print this same effect; the offset list stops at three names and gives a
  // count for the other 37.
  const std::string effect =
      "the record length changes from 40 to 42 bytes; the offset of f0, f1, f2 and 37 more "
      "changes\n";
  EXPECT_NE(out.text.find("  breaking: field n0 added -- " + effect), std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find("  breaking: field n1 added -- " + effect), std::string::npos);
  // A size cap on the whole report, so the effect line stays short however wide the record is.
  EXPECT_LT(out.text.size(), 600u) << out.text;
}

// Runs one pair of files in both directions.
TEST(Diff, ReversedComparisonSeesTheOppositeChange) {
  TempDir dir;
  dir.write("a.dbd", tool_test::compile(schema()));
  dir.write("b.dbd", tool_test::compile(schema() + "struct zone { int z; };\n"));
  auto forward = tool_test::run_tool({"diff", dir.file("a.dbd"), dir.file("b.dbd")});
  auto backward = tool_test::run_tool({"diff", dir.file("b.dbd"), dir.file("a.dbd")});
  // zone sorts after every existing record, so adding it is compatible, while taking it away again
  // is a breaking removal of record 3.
  EXPECT_EQ(forward.status, 0) << forward.text;
  EXPECT_EQ(backward.status, 1) << backward.text;
  EXPECT_NE(backward.text.find("record zone:\n  breaking: removed (was record 3)"),
            std::string::npos)
      << backward.text;
}

}  // namespace
