// Connection resolution: the owner and member entries and chains it builds, the key field
// positions, and the errors it reports (113 for every unknown record, 115 for a key field
// the member lacks), run in process on small sources.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/dbd_writer.h"
#include "compiler/driver.h"
#include "dbd/checker.h"
#include "ddl/analysis.h"
#include "io/console.h"
#include "tests/ddl/front_harness.h"
#include "tests/support/temp_dir.h"

namespace {

// Analyses a text as the driver does, stopping before the writers.
struct Resolved {
  explicit Resolved(std::string_view text) : analysis(ddl::analyze(text)) {
    front_test::Printed shown = front_test::printed(analysis);
    printed_text = shown.text;
    stopped = shown.stopped;
    errors = shown.errors;
  }
  Resolved(const Resolved&) = delete;

  ddl::Analysis analysis;
  std::string printed_text;
  bool stopped = false;
  int errors = 0;

  const std::string& printed() const { return printed_text; }

  // Record number -> record.
  const ddl::Record& record(std::size_t number) const {
    return analysis.records.at(analysis.name_order.at(number));
  }
  std::string name_of(std::size_t number) const { return std::string(record(number).name); }
  std::size_t number_of(std::string_view name) const {
    const auto& order = analysis.name_order;
    for (std::size_t n = 0; n < order.size(); ++n)
      if (analysis.records[order[n]].name == name) return n;
    ADD_FAILURE() << "no record " << name;
    return 0;
  }

  // "next/owner" for every owner entry, "-" for NO_ENTRY. The pieces are appended one by one,
  // as GCC 12 with -O3 -flto warns of an impossible copy when a literal precedes a temporary.
  std::string owners() const {
    std::string out;
    for (const dbd::DbdOwner& o : analysis.owners) {
      if (!out.empty()) out += ' ';
      out += link(o.next_owner) + "/" + std::to_string(o.owner_record);
    }
    return out;
  }
  // "next>member" for every member entry, then " key N" when keyed (or " k0" for a non-keyed
  // entry whose key_field is not 0, which would be wrong).
  std::string members() const {
    std::string out;
    for (const dbd::DbdMember& m : analysis.members) {
      if (!out.empty()) out += ' ';
      out += link(m.next_member) + ">" + std::to_string(m.member_record);
      if (m.flags == dbd::MEMBER_KEYED)
        out += "k" + std::to_string(m.key_field);
      else if (m.flags != 0 || m.key_field != 0)
        out += "?" + std::to_string(m.key_field);
      if (m.reserved != 0) out += "!reserved";
    }
    return out;
  }
  // One record's four chain fields: "first_owner owner_total first_member member_total".
  std::string chains_of(std::string_view name) const {
    const ddl::Record& r = record(number_of(name));
    return std::to_string(r.first_owner) + " " + std::to_string(r.owner_total) + " " +
           std::to_string(r.first_member) + " " + std::to_string(r.member_total);
  }
  // The owners of a record by name, walking its owner chain; then its members likewise.
  std::string relations_of(std::string_view name) const {
    const ddl::Record& r = record(number_of(name));
    std::string out = "owners:";
    std::size_t at = r.first_owner;
    for (std::size_t i = 0; i < r.owner_total; ++i) {
      const dbd::DbdOwner& o = analysis.owners.at(at);
      out += " " + name_of(o.owner_record);
      if (i + 1 < r.owner_total && o.next_owner == dbd::NO_ENTRY)
        return out + " (chain ends early)";
      at = o.next_owner;
    }
    if (r.owner_total && at != dbd::NO_ENTRY) out += " (chain runs on)";
    out += "; members:";
    at = r.first_member;
    for (std::size_t i = 0; i < r.member_total; ++i) {
      const dbd::DbdMember& m = analysis.members.at(at);
      out += " " + name_of(m.member_record);
      if (i + 1 < r.member_total && m.next_member != at + 1) return out + " (not adjacent)";
      at = m.next_member;
    }
    if (r.member_total && at != dbd::NO_ENTRY) out += " (chain runs on)";
    return out;
  }

  static std::string link(std::uint16_t next) {
    return next == dbd::NO_ENTRY ? "-" : std::to_string(next);
  }
};

// A resolved schema must also make a file that keeps every rule of the format.
void expect_valid_file(const Resolved& r) {
  const std::string image = schemac::build_dbd_image(r.analysis);
  for (const dbd::Violation& v : dbd::check_definition(image))
    ADD_FAILURE() << v.text();
  dbd::DbdHeader header = dbd::decode_header(reinterpret_cast<const std::uint8_t*>(image.data()));
  EXPECT_EQ(header.owner_count, r.analysis.owners.size());
  EXPECT_EQ(header.member_count, r.analysis.members.size());
  EXPECT_EQ(r.analysis.owners.size(), r.analysis.connections.size());
}

// Sources whose chains are worked out by hand: the owner and member entries ("next/owner",
// "next>member" with "kN" when keyed on field N), each named record's four chain fields, and
// the records its chains lead to.
TEST(Resolve, ChainsOfConnectedRecords) {
  using Named = std::vector<std::pair<const char*, const char*>>;
  struct Case {
    const char* what;
    const char* source;
    const char* owners;
    const char* members;
    Named chains;     // record -> "first_owner owner_total first_member member_total"
    Named relations;  // record -> its owners and members along the chains
  };
  const Case cases[] = {
      // Records are numbered by name, not by declaration: other 0, owner_a 1, owner_b 2,
      // owner_c 3, target 4. The owners of target are found in three different owner records,
      // so its chain skips the entries that belong to other's chain.
      {"an owner chain of three runs across other entries",
       "prefix chain;\n"
       "struct owner_c { connect target; connect other; };\n"
       "struct target { int k; };\n"
       "struct owner_a { int x; connect target; connect other; };\n"
       "struct other { int k; };\n"
       "struct owner_b { connect other; connect target; };\n",
       "3/1 2/1 5/2 4/2 -/3 -/3",
       "1>4 ->0 3>0 ->4 5>4 ->0",
       {{"target", "0 3 0 0"},
        {"other", "1 3 0 0"},
        {"owner_a", "0 0 0 2"},
        {"owner_b", "0 0 2 2"},
        {"owner_c", "0 0 4 2"}},
       {{"target", "owners: owner_a owner_b owner_c; members:"},
        {"other", "owners: owner_a owner_b owner_c; members:"},
        {"owner_b", "owners:; members: other target"}}},
      // hub's three connect statements give member entries 0, 1, 2 in statement order. The key
      // field is the position among all the member's fields (c2 is field 2 of c though it is
      // the second key field), the first of two fields of the same name wins (b1 is field 1,
      // not 2), and a connection keyed on field 0 differs from an unkeyed one only in its
      // flags. Records: a 0, b 1, c 2, hub 3, spoke 4.
      {"three connect statements give adjacent member entries",
       "prefix m;\n"
       "struct hub { connect c key c2; connect a key a0; connect b key b1; };\n"
       "struct spoke { connect a; };\n"
       "struct a { int a0; };\n"
       "struct b { int b0; key int b1; key char b1[2]; };\n"
       "struct c { int c0; key int c1; key int c2; };\n",
       "-/3 3/3 -/3 -/4",
       "1>2k2 2>0k0 ->1k1 ->0",
       {{"hub", "0 0 0 3"}, {"spoke", "0 0 3 1"}, {"a", "1 2 0 0"}},
       {{"hub", "owners:; members: c a b"}, {"a", "owners: hub spoke; members:"}}},
      // mid is owned by top and owns leaf and top: its owner chain names only its owners and
      // its member chain only its members. Records: leaf 0, mid 1, top 2.
      {"a record that owns and is owned keeps both chains apart",
       "prefix o;\n"
       "struct top { connect mid; connect leaf; };\n"
       "struct mid { int m; connect leaf; connect top; };\n"
       "struct leaf { int l; };\n",
       "3/1 -/1 -/2 -/2",
       "1>0 ->2 3>1 ->0",
       {{"leaf", "0 2 0 0"}, {"mid", "2 1 0 2"}, {"top", "1 1 2 2"}},
       {{"mid", "owners: top; members: leaf top"},
        {"top", "owners: mid; members: mid leaf"},
        {"leaf", "owners: mid top; members:"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Resolved r(c.source);
    ASSERT_FALSE(r.stopped) << r.printed();
    EXPECT_EQ(r.printed(), "");
    EXPECT_EQ(r.owners(), c.owners);
    EXPECT_EQ(r.members(), c.members);
    for (const auto& [name, chains] : c.chains)
      EXPECT_EQ(r.chains_of(name), chains) << name;
    for (const auto& [name, relations] : c.relations)
      EXPECT_EQ(r.relations_of(name), relations) << name;
    expect_valid_file(r);
  }
}

// A key field keeps its key number; the member entry holds its position among the fields.
TEST(Resolve, MemberEntryHoldsTheKeyFieldsPositionNotItsKeyNumber) {
  Resolved r(
      "prefix m;\n"
      "struct hub { connect c key c2; };\n"
      "struct c { int c0; key int c1; key int c2; };\n");
  ASSERT_FALSE(r.stopped) << r.printed();
  EXPECT_EQ(r.members(), "->0k2");
  const ddl::Record& c = r.record(r.number_of("c"));
  EXPECT_EQ(r.analysis.fields.at(c.first_field + 2).key_number, 1);
}

// Unknown names are all reported, in declaration order, each at the line of its own closing
// ';' (a name that matches only when case is ignored is unknown too); nothing is built.
TEST(Resolve, EveryUnknownRecordIsError113AtItsOwnLineAndNothingIsBuilt) {
  Resolved r(
      "prefix x;\n"                 // 1
      "struct b { int k;\n"         // 2
      "  connect a;\n"              // 3
      "  connect Missing\n"         // 4
      "  ;\n"                       // 5
      "};\n"                        // 6
      "struct a { connect B; };\n"  // 7
      "struct c { connect b; connect a; };\n");
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.printed(),
            "Line (5) Error (113) : record does not exist \"Missing\"\n"
            "Line (7) Error (113) : record does not exist \"B\"\n");
  EXPECT_EQ(r.errors, 2);
  EXPECT_TRUE(r.analysis.owners.empty());
  EXPECT_TRUE(r.analysis.members.empty());
  EXPECT_FALSE(r.analysis.chains_built);
  for (const char* name : {"a", "b", "c"})
    EXPECT_EQ(r.chains_of(name), "0 0 0 0") << name;
}

// A key field that only the owner has stops the compilation at once with error 115 at the
// connect statement's line: exit status 1, no output written, older outputs untouched.
TEST(Resolve, KeyFieldOnlyInTheOwnerIsFatalError115) {
  const std::string source =
      "prefix k;\n"
      "struct order { key long number;\n"
      "  connect item key number; };\n"
      "struct item { int line; };\n";
  Resolved r(source);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.printed(), "Line (3) Error (115) : connect key field not found \"number\"\n");

  testing_support::TempDir dir;
  dir.write("k.ddl", source);
  dir.write("k.dbd", "older definition");
  dir.write("k.h", "older header");
  io::Console console;
  EXPECT_EQ(schemac::run_schemac({dir.file("k")}, console, io::real_file_system()), 1);
  EXPECT_NE(console.text().find("\n\nLine (3) Error (115) : connect key field not found "
                                "\"number\"\n"),
            std::string::npos)
      << console.text();
  EXPECT_EQ(dir.read("k.dbd"), "older definition");
  EXPECT_EQ(dir.read("k.h"), "older header");
  EXPECT_EQ(dir.listing(), "k.dbd\nk.ddl\nk.h\n");
}

// Pass 2 walks the owners in record-number order, so of two bad key fields the one in the
// owner with the lower name is the one reported, and it is the only one.
TEST(Resolve, OnlyTheFirstBadKeyFieldInRecordOrderIsReported) {
  Resolved r(
      "prefix k;\n"
      "struct zz { connect m key nope_z; };\n"
      "struct aa { connect m key nope_a; };\n"
      "struct m { int f; };\n");
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.printed(), "Line (3) Error (115) : connect key field not found \"nope_a\"\n");
  EXPECT_EQ(r.errors, 1);
}

// Errors counted while parsing keep pass 2 from running, so a bad key field goes unnoticed;
// pass 1 still runs and reports unknown records after the syntax error.
TEST(Resolve, AfterASyntaxErrorOnlyUnknownRecordsAreReported) {
  struct Case {
    const char* source;
    const char* printed;
  } cases[] = {
      {"prefix s;\n"
       "struct a { int x connect b key x; };\n"
       "struct b { int y; };\n"
       "struct c { connect b key nothing; };\n",
       "Line (2) Error (101) : unexpected token \"connect\"\n"},
      {"prefix s;\n"
       "struct a { int x connect b; };\n"
       "struct b { int y; };\n"
       "struct c { connect nobody; connect b key nothing; };\n",
       "Line (2) Error (101) : unexpected token \"connect\"\n"
       "Line (4) Error (113) : record does not exist \"nobody\"\n"},
  };
  for (const Case& c : cases) {
    Resolved r(c.source);
    EXPECT_FALSE(r.stopped) << c.source;
    EXPECT_EQ(r.printed(), c.printed) << c.source;
    EXPECT_TRUE(r.analysis.owners.empty()) << c.source;
    EXPECT_TRUE(r.analysis.members.empty()) << c.source;
  }
}

// The error limit applies to error 113 like any other: the 51st stops the compilation.
TEST(Resolve, FiftyFirstUnknownRecordStopsTheCompilation) {
  std::string source = "prefix many;\nstruct a {\n";
  for (int i = 0; i < 60; ++i)
    source += "connect m" + std::to_string(i) + ";\n";
  source += "};\n";
  Resolved r(source);
  EXPECT_TRUE(r.stopped);
  std::string expected;
  for (int i = 0; i <= 50; ++i)
    expected += "Line (" + std::to_string(i + 3) + ") Error (113) : record does not exist \"m" +
                std::to_string(i) + "\"\n";
  expected += "Fatal Error : maximum number of errors exceeded, stop compilation\n";
  EXPECT_EQ(r.printed(), expected);
}

// Members of many fields, where a key is looked up among more fields than a glance takes:
// every key field is the first field of its name in its own member (names shared with other
// members, a name given twice, names that differ only in their last byte, names longer than
// a name keeps), and a key that only another member has stops the compilation with 115.
TEST(Resolve, KeyFieldsAmongManyFields) {
  std::string fields_a, fields_b;
  for (int i = 0; i < 40; ++i) {
    fields_a += " char f" + std::to_string(i) + ";";
    fields_b += " char f" + std::to_string(39 - i) + ";";
  }
  const std::string long_name(32, 'n');  // one byte more than a name keeps
  const std::string members = "struct ma {" + fields_a +
                              " char dup; char dup; char same_x; char same_y; char " + long_name +
                              "a; char " + long_name + "b; };\n" + "struct mb {" + fields_b +
                              " key char only_b; };\n";
  const std::string too_long =
      "Warning (102) : identifier too long \"" + long_name.substr(0, 31) + "\"\n";
  const std::string cut = "Line (2) " + too_long + "Line (2) " + too_long;
  struct Case {
    const char* what;
    std::vector<std::string> connections;  // each the body of an owner record, o0, o1, ...
    const char* members;                   // the member entries, empty where it stops
    std::string printed;
  };
  // Records: ma 0, mb 1, then the owners. ma: f0..f39 are fields 0..39, dup 40 (and 41),
  // same_x 42, same_y 43, the first long name 44; mb: f39..f0 are fields 0..39, only_b 40.
  // Both long names are kept as their first 31 bytes, so they are one name.
  const Case cases[] = {
      {"first, middle and last field of each member",
       {"connect ma key f0;", "connect mb key f0;", "connect ma key f39;", "connect mb key f20;"},
       "->0k0 ->1k39 ->0k39 ->1k19",
       cut},
      {"the first of two fields of one name; names that differ in their last byte",
       {"connect ma key dup;", "connect mb key only_b;", "connect ma key same_y;"},
       "->0k40 ->1k40 ->0k43",
       cut},
      {"a name longer than a name keeps finds the first field it is kept as",
       {"connect ma key " + long_name + "zzz;"},
       "->0k44",
       cut + "Line (4) " + too_long},
      {"a key only the other member has",
       {"connect mb key f7;", "connect ma key only_b;"},
       "",
       cut + "Line (4) Error (115) : connect key field not found \"only_b\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string owners;
    for (std::size_t i = 0; i < c.connections.size(); ++i)
      owners += "struct o" + std::to_string(i) + " { " + c.connections[i] + " }; ";
    Resolved r("prefix w;\n" + members + owners + "\n");
    EXPECT_EQ(r.printed(), c.printed);
    EXPECT_EQ(r.stopped, std::string_view(c.members).empty());
    if (!r.stopped) {
      EXPECT_EQ(r.members(), c.members);
    }
  }
}

// Generated sources whose members hold from one to a hundred fields named from a small
// alphabet, so that names repeat within a member and across members: every connection's key
// field is the first field of that name among its member's fields, as a plain search finds it.
TEST(Resolve, KeyFieldsAgreeWithAPlainSearch) {
  std::mt19937 random(28);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const char* words[] = {"a", "bb", "ccc", "dddddddd", "eeeeeeeee", "k_0123456789abcdef", "x"};
  for (int round = 0; round < 200; ++round) {
    const int records = 2 + pick(6);
    std::string source = "prefix g;\n";
    for (int r = 0; r < records; ++r) {
      source += "struct r" + std::to_string(r) + " {";
      for (int f = pick(100) + 1; f > 0; --f)
        source += std::string(" char ") + words[pick(7)] + std::to_string(pick(20)) + ";";
      for (int m = 0; m < records; ++m)
        if (m != r && pick(2))
          source += " connect r" + std::to_string(m) + " key " + words[pick(7)] +
                    std::to_string(pick(20)) + ";";
      source += " };\n";
    }
    ddl::Analysis a = ddl::analyze(source, ddl::Audience::person);
    bool any_missing = false;
    for (const ddl::Connection& c : a.connections) {
      ASSERT_GE(c.member, 0) << source;
      std::int32_t expected = -1;
      const auto fields = a.fields_of(a.records[static_cast<std::size_t>(c.member)]);
      for (std::size_t q = 0; q < fields.size() && expected < 0; ++q)
        if (fields[q].name == c.key_name) expected = static_cast<std::int32_t>(q);
      ASSERT_EQ(c.key_field, expected) << c.key_name << " in " << source;
      any_missing |= expected < 0;
    }
    // A person is told of every key field that is missing, and of nothing else.
    int reported = 0;
    for (const ddl::Diagnostic& d : a.diagnostics)
      reported += d.number == ddl::ERR_KEY_FIELD_NOT_FOUND;
    int missing = 0;
    for (const ddl::Connection& c : a.connections)
      missing += c.key_field < 0;
    EXPECT_EQ(reported, missing) << source;
    EXPECT_EQ(any_missing, a.error_count > 0) << source;
  }
}

}  // namespace
