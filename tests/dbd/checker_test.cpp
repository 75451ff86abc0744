// The definition file checker: every file the compiler writes passes it, and each kind of
// damage is reported under its rule at the byte where it lies. The damaged files start from
// the compiled four-line example, whose layout is known byte by byte:
//   header 0; records at 128 (account 128, bill 174, charge 220); owners at 266 (270, 274);
//   members at 278 (286, 294); fields at 302 (amount 302, charge_no 342, holder 382,
//   branch 422, total 462); 502 bytes in all.
#include "dbd/checker.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/compile.h"

namespace {

using testing_support::compile;

// Joins every finding's text, one per line, so a failed expectation lists all that the checker
// reported; an empty list prints "(none)" instead of nothing, and the shared-chain test compares
// this whole text exactly.
std::string describe(const std::vector<dbd::Violation>& found) {
  std::string text;
  for (const auto& v : found)
    text += v.text() + "\n";
  return text.empty() ? "(none)\n" : text;
}

// True when any single finding has both the named rule and the offset; other findings are ignored,
// so one damage may set off several rules and still pass.
bool has(const std::vector<dbd::Violation>& found, const std::string& rule, std::size_t offset) {
  for (const auto& v : found)
    if (dbd::rule_name(v.rule) == rule && v.offset == offset) return true;
  return false;
}

// string::at throws std::out_of_range for an offset past the image, so a damage aimed beyond a
// shortened image fails that case instead of writing outside it.
void put8(std::string& image, std::size_t at, unsigned value) {
  image.at(at) = static_cast<char>(value);
}
// Two-byte values are stored low byte first: 6 becomes 06 00 and 0xFFFF becomes FF FF.
void put16(std::string& image, std::size_t at, unsigned value) {
  image.at(at) = static_cast<char>(value & 0xFF);
  image.at(at + 1) = static_cast<char>(value >> 8);
}

// Compiled once, on the first call, as a function-local static; every test copies the returned
// string before damaging it, so the shared image stays the clean 502 bytes.
const std::string& worked_example() {
  static const std::string image = compile(testing_support::kWorkedExample);
  return image;
}

// Names in byte order sort "Zeta" before "_u" before "alpha", since uppercase letters come before
// '_' and '_' before lowercase; 65535 is the largest value a two-byte length can hold.
TEST(CheckDefinition, CompiledFilesKeepEveryRule) {
  const std::vector<std::pair<std::string, std::string>> sources = {
      {"worked example", testing_support::kWorkedExample},
      {"library example", testing_support::library_source()},
      {"prefix alone", "prefix p;\n"},
      {"no prefix, one empty record", "struct only { };\n"},
      {"empty bodies among others",
       "prefix abcde; struct m { }; struct a { int x; }; struct z { }; struct b { char c[3]; };"},
      {"every type",
       "struct t { unsigned u; unsigned char a; unsigned int b; unsigned short c; "
       "unsigned long d; char e; int f; short g; long h; float i; double j[3]; };"},
      {"names in byte order", "struct alpha { connect Zeta; }; struct Zeta { }; struct _u { };"},
      {"owner and member at once, chains that skip",
       "struct a { key int k1; int x; key int k2; connect b key y; connect c; connect d; };"
       "struct b { connect c key n; connect d; key long y; };"
       "struct c { key char n[4]; connect d key q; };"
       "struct d { int q; connect a key k1; };"},
      {"keyed on the first field",
       "struct o { connect m key f; connect n; }; "
       "struct m { key int f; }; struct n { int f; };"},
      {"largest record", "struct big { char a[65535]; };"},
  };
  // A readable image gives an empty optional from check_readable; the full check must then find
  // nothing, and on failure describe lists what it did find.
  for (const auto& [what, source] : sources) {
    std::string image = compile(source);
    ASSERT_FALSE(image.empty()) << what;
    EXPECT_FALSE(dbd::check_readable(image).has_value()) << what;
    auto found = dbd::check_definition(image);
    EXPECT_TRUE(found.empty()) << what << "\n" << describe(found);
  }
}

// apply damages a fresh copy of the good image; rule and offset are the one finding that must be
// among those reported.
struct Damage {
  const char* what;
  std::function<void(std::string&)> apply;
  const char* rule;
  std::size_t offset;
};

// Offsets follow the layout: records are 46 bytes (first_owner +0, owner_total +2, first_member
// +4, member_total +6, first_field +8, field_total +10, length +12, name +14), owner entries 4
// bytes (link, record), member entries 8 bytes (link +0, record +2, key field +4, flags +6,
// reserved +7), fields 40 bytes (type +0, length +1, dimension +3, name +5, key number +37, key
// flags +39), and the header holds owner, member and field counts at 98, 100 and 102.
TEST(CheckDefinition, EachDamageIsReportedUnderItsRuleWhereItLies) {
  // Length findings lie at the smaller of the length the image has and the length its counts give:
  // 503 bytes against 502 gives 502, 501 gives 501, and six fields asking for 542 gives 502.
  const std::vector<Damage> damages = {
      // The length the counts give.
      {"one byte more", [](std::string& f) { f.push_back('\0'); }, "length", 502},
      {"one byte less", [](std::string& f) { f.pop_back(); }, "length", 501},
      {"header cut short", [](std::string& f) { f.resize(100); }, "length", 100},
      {"field count one too many", [](std::string& f) { put16(f, 102, 6); }, "length", 502},
      // Owner and member counts, with the file length kept right.
      {"member count below owner count",
       [](std::string& f) {
         // Erasing member entry 2 and lowering member_count to 2 keeps the file's length equal to
         // what the counts give, so only the mismatch with owner_count 3 remains.
         f.erase(294, 8);
         put16(f, 100, 2);
       },
       "counts", 98},
      // Banner.
      {"title changed", [](std::string& f) { put8(f, 0, 'd'); }, "banner", 0},
      {"version changed", [](std::string& f) { put8(f, 24, '4'); }, "banner", 0},
      {"control byte in the notice", [](std::string& f) { put8(f, 40, 0x07); }, "banner", 27},
      {"end of text byte missing", [](std::string& f) { put8(f, 82, 0x00); }, "banner", 27},
      {"nonzero byte after the text", [](std::string& f) { put8(f, 90, 'x'); }, "banner", 90},
      // Prefix and the header's reserved bytes.
      {"empty prefix", [](std::string& f) { put8(f, 104, 0); }, "prefix", 104},
      {"blank in the prefix", [](std::string& f) { put8(f, 105, ' '); }, "prefix", 104},
      {"six prefix characters",
       [](std::string& f) {
         // Writing both bytes leaves no zero after the prefix's characters up to 109, so the
         // prefix runs to six characters.
         put8(f, 108, 'x');
         put8(f, 109, 'y');
       },
       "prefix", 104},
      {"byte after the prefix's end", [](std::string& f) { put8(f, 109, 'y'); }, "prefix", 104},
      {"header reserved byte", [](std::string& f) { put8(f, 127, 1); }, "reserved", 127},
      // Names.
      {"record name not zero padded", [](std::string& f) { put8(f, 160, 'x'); }, "name", 142},
      {"field name empty", [](std::string& f) { put8(f, 307, 0); }, "name", 307},
      {"field name without its zero",
       [](std::string& f) { f.replace(307, 32, std::string(32, 'n')); }, "name", 307},
      {"blank in a record name", [](std::string& f) { put8(f, 144, ' '); }, "name", 142},
      {"control byte in a field name", [](std::string& f) { put8(f, 308, 0x01); }, "name", 307},
      {"byte above 0x7F in a field name", [](std::string& f) { put8(f, 308, 0xE9); }, "name", 307},
      {"brace in a field name", [](std::string& f) { put8(f, 308, '{'); }, "name", 307},
      {"slash in a record name", [](std::string& f) { put8(f, 143, '/'); }, "name", 142},
      // Records in name order.
      {"bill renamed aaaa", [](std::string& f) { f.replace(188, 4, "aaaa"); }, "record-order", 188},
      {"two records named charge", [](std::string& f) { f.replace(188, 6, "charge"); },
       "record-order", 234},
      // First entries of empty chains and runs.
      {"first_owner without owners", [](std::string& f) { put16(f, 128, 1); }, "first-entry", 128},
      {"first_member without members", [](std::string& f) { put16(f, 224, 2); }, "first-entry",
       224},
      {"first_field without fields",
       [](std::string& f) {
         // bill keeps no fields, and its field moves to account.
         put16(f, 184, 0);
         // Account takes bill's field, with its total raised to 3 and its length to 26, so totals
         // and lengths stay right and only bill's stale first_field at 182 is left wrong.
         put16(f, 128 + 10, 3);
         put16(f, 128 + 12, 26);
       },
       "first-entry", 182},
      // Totals.
      {"owner total one more", [](std::string& f) { put16(f, 176, 2); }, "totals", 98},
      {"member total one less", [](std::string& f) { put16(f, 180, 0); }, "totals", 100},
      {"field total one less", [](std::string& f) { put16(f, 230, 1); }, "totals", 102},
      // Field runs.
      {"fields run past the section", [](std::string& f) { put16(f, 182, 5); }, "field-range", 182},
      {"two records share a field", [](std::string& f) { put16(f, 136, 1); }, "field-range", 342},
      // Record length.
      {"record length off by one", [](std::string& f) { put16(f, 140, 23); }, "record-length", 140},
      {"record without fields with a length",
       [](std::string& f) {
         // As above, but bill's first_field is also set to 0, so the first-entry rule holds and
         // only bill's nonzero length at 186 breaks a rule.
         put16(f, 182, 0);
         put16(f, 184, 0);
         put16(f, 128 + 10, 3);
         put16(f, 128 + 12, 26);
       },
       "record-length", 186},
      // Key numbers.
      {"second key of a record numbered 1 too high",
       [](std::string& f) {
         // Setting the key flags byte at +39 and the key number at +37 leaves charge_no's key
         // number at 379 out of step with its place among the record's keys.
         put8(f, 302 + 39, 1);  // amount becomes charge's first key
         put16(f, 342 + 37, 0);
       },
       "key-number", 379},
      {"first key numbered 1", [](std::string& f) { put16(f, 382 + 37, 1); }, "key-number", 419},
      {"non-key field with a key number", [](std::string& f) { put16(f, 422 + 37, 2); },
       "key-number", 459},
      // Type bits.
      {"bit 0x40", [](std::string& f) { put8(f, 422, 0x40); }, "type", 422},
      {"two base types", [](std::string& f) { put8(f, 422, 0x03); }, "type", 422},
      {"unsigned float", [](std::string& f) { put8(f, 422, 0x90); }, "type", 422},
      {"no bits at all", [](std::string& f) { put8(f, 422, 0x00); }, "type", 422},
      // Dimension and field length.
      {"dimension 0", [](std::string& f) { put16(f, 465, 0); }, "dimension", 465},
      {"length not dimension times size", [](std::string& f) { put16(f, 463, 8); }, "field-length",
       463},
      {"dimension changed, length kept", [](std::string& f) { put16(f, 385, 21); }, "field-length",
       383},
      // Owner chains.
      {"owner chain breaks off early", [](std::string& f) { put16(f, 266, 0xFFFF); }, "owner-chain",
       220},
      {"owner chain runs on past its total", [](std::string& f) { put16(f, 270, 2); },
       "owner-chain", 270},
      {"owner chain leaves the section", [](std::string& f) { put16(f, 274, 3); }, "owner-chain",
       274},
      {"owner chain leaves the section at once", [](std::string& f) { put16(f, 174, 7); },
       "owner-chain", 174},
      {"owner chain steps back",
       [](std::string& f) {
         // The chain visits entry 2 and then entry 0; the finding lies at 266, the entry reached
         // by stepping back.
         put16(f, 220, 2);       // charge's chain starts at entry 2
         put16(f, 274, 0);       // and goes on to entry 0
         put16(f, 266, 0xFFFF);  // which ends it
       },
       "owner-chain", 266},
      {"owner records do not ascend", [](std::string& f) { put16(f, 266, 1); }, "owner-chain", 270},
      // Member chains.
      {"member chain not adjacent", [](std::string& f) { put16(f, 278, 2); }, "member-chain", 278},
      {"member chain not ended", [](std::string& f) { put16(f, 286, 2); }, "member-chain", 286},
      {"member chain out of record order", [](std::string& f) { put16(f, 178, 1); }, "member-chain",
       178},
      {"member chain past the section",
       [](std::string& f) {
         // Bill's first_member becomes 3, one past the three member entries, with a total of 1, so
         // its chain would start outside the section.
         put16(f, 178, 3);
         put16(f, 180, 1);
       },
       "member-chain", 178},
      // Owner entry k and member entry k are one connection.
      {"member names another record than its owner entry's chain",
       [](std::string& f) { put16(f, 288, 2); }, "pairing", 270},
      {"owner names another record than its member entry's chain",
       [](std::string& f) { put16(f, 276, 2); }, "pairing", 294},
      {"connection of a record to itself", [](std::string& f) { put16(f, 276, 2); },
       "self-connection", 294},
      {"the same connection twice", [](std::string& f) { put16(f, 288, 2); },
       "duplicate-connection", 286},
      // Key fields of keyed connections.
      {"key field beyond the member's fields", [](std::string& f) { put16(f, 282, 2); },
       "key-field", 282},
      {"unkeyed connection with a key field", [](std::string& f) { put16(f, 290, 1); }, "key-field",
       290},
      // Flags and reserved bytes of entries.
      {"unknown member flag", [](std::string& f) { put8(f, 284, 0x03); }, "member-flags", 284},
      {"member reserved byte", [](std::string& f) { put8(f, 293, 1); }, "reserved", 293},
      {"unknown field key flag", [](std::string& f) { put8(f, 461, 0x80); }, "key-flags", 461},
      // Record numbers that name no record: the file cannot be walked at all.
      {"owner record out of range", [](std::string& f) { put16(f, 268, 3); }, "record-number", 268},
      {"member record out of range", [](std::string& f) { put16(f, 296, 0xFFFF); }, "record-number",
       296},
  };
  // The good image must be exactly 502 bytes and clean, or every offset below would point at the
  // wrong bytes.
  const std::string& good = worked_example();
  ASSERT_EQ(good.size(), 502u);
  ASSERT_TRUE(dbd::check_definition(good).empty()) << describe(dbd::check_definition(good));
  // Each damage starts again from the good image, so no case inherits another case's changes.
  for (const Damage& d : damages) {
    std::string image = good;
    d.apply(image);
    auto found = dbd::check_definition(image);
    EXPECT_TRUE(has(found, d.rule, d.offset))
        << d.what << ": expected " << d.rule << " at " << d.offset << ", found\n"
        << describe(found);
  }
}

// check_readable reports only damage that keeps the file from being walked; a rule broken inside a
// walkable file passes it and is left to check_definition.
TEST(CheckDefinition, ReadableImagesMayStillBreakRulesButUnreadableOnesStopTheCheck) {
  std::string image = worked_example();
  put16(image, 465, 0);  // a dimension of 0 does not keep the file from being walked
  EXPECT_FALSE(dbd::check_readable(image).has_value());
  EXPECT_FALSE(dbd::check_definition(image).empty());

  image = worked_example();
  put16(image, 268, 3);  // an owner naming record 3 of 3
  auto readable = dbd::check_readable(image);
  ASSERT_TRUE(readable.has_value());
  EXPECT_EQ(dbd::rule_name(readable->rule), "record-number");
  EXPECT_EQ(readable->offset, 268u);
  auto found = dbd::check_definition(image);
  // Once the image cannot be walked, check_definition returns that single finding and checks
  // nothing else.
  ASSERT_EQ(found.size(), 1u) << describe(found);
  EXPECT_EQ(dbd::rule_name(found[0].rule), "record-number");

  // A record name of 32 bytes without its zero.
  image = worked_example();
  // The 32 bytes at 142 are account's name; filling them all leaves the name without its zero,
  // which stops the walk at 142.
  image.replace(142, 32, std::string(32, 'a'));
  readable = dbd::check_readable(image);
  ASSERT_TRUE(readable.has_value());
  EXPECT_EQ(dbd::rule_name(readable->rule), "name");
  EXPECT_EQ(readable->offset, 142u);
}

TEST(CheckDefinition, FindingsComeInTheOrderOfTheirOffsets) {
  std::string image = worked_example();
  put8(image, 302 + 4 * 40, 0x40);  // the last field's type
  put16(image, 266, 7);             // the first owner entry's link
  put8(image, 127, 1);              // the header's last reserved byte
  auto found = dbd::check_definition(image);
  ASSERT_GE(found.size(), 3u) << describe(found);
  for (std::size_t i = 1; i < found.size(); ++i)
    EXPECT_LE(found[i - 1].offset, found[i].offset) << describe(found);
  // Of the three damages, the reserved byte at 127 lies before 266 and 462, so it must come first.
  EXPECT_EQ(found.front().offset, 127u);
}

TEST(CheckDefinition, StopsAfterTheGivenNumberOfFindings) {
  std::string image = worked_example();
  // Fields lie at 302, 342, 382, 422 and 462; each gets the bad type bit, giving five findings
  // unless a limit stops the check sooner.
  for (std::size_t field = 302; field < 502; field += 40)
    put8(image, field, 0x40);
  EXPECT_EQ(dbd::check_definition(image).size(), 5u) << describe(dbd::check_definition(image));
  EXPECT_EQ(dbd::check_definition(image, 2).size(), 2u);
}

// Chains and runs that several records claim are told once per record that reaches what an
// earlier one holds, and walked no further. The schema: m (record 0, at 128) is the member of
// o1, o2 and o3 (records 1 to 3, at 174, 220, 266); owner entries at 312, member entries at
// 324, fields (one x per record, m's first) at 348.
TEST(CheckDefinition, SharedChainsAndRunsAreToldOncePerClaim) {
  // With four records of 46 bytes from 128, owner entries start at 312, member entries at 312 + 3
  // × 4 = 324 and fields at 324 + 3 × 8 = 348.
  const std::string schema = compile(
      "prefix p; struct m { int x; }; struct o1 { int x; connect m; };"
      "struct o2 { int x; connect m; }; struct o3 { int x; connect m; };");
  ASSERT_TRUE(dbd::check_definition(schema).empty());
  struct Case {
    const char* what;
    std::function<void(std::string&)> craft;
    std::string findings;
  };
  const Case cases[] = {
      {"o1 to o3 claim m's owner chain",
       [](std::string& f) {
         // m's own owner_total is 3, so each o-record's 3 more makes 3 + 3 × 3 = 12; each claiming
         // chain is told once at 312 and not walked further.
         for (std::size_t record : {174, 220, 266})
           put16(f, record + 2, 3);  // owner_total; first_owner is 0 already
       },
       "offset 98: totals: owner totals add up to 12, not owner_count\n"
       "offset 312: owner-chain: owner entry 0 is on two chains\n"
       "offset 312: owner-chain: owner entry 0 is on two chains\n"
       "offset 312: owner-chain: owner entry 0 is on two chains\n"},
      {"o1 to o3 claim the whole field section",
       [](std::string& f) {
         // m's one field plus 4 for each o-record makes 1 + 3 × 4 = 13, and every o-record's run
         // reaches field 0, which m holds.
         for (std::size_t record : {174, 220, 266}) {
           put16(f, record + 8, 0);   // first_field
           put16(f, record + 10, 4);  // field_total
           put16(f, record + 12, 8);  // length
         }
       },
       "offset 102: totals: field totals add up to 13, not field_count\n"
       "offset 348: field-range: field 0 belongs to records 0 and 1\n"
       "offset 348: field-range: field 0 belongs to records 0 and 2\n"
       "offset 348: field-range: field 0 belongs to records 0 and 3\n"},
      {"m claims the whole member section",
       [](std::string& f) { put16(f, 128 + 6, 3); },  // m's member_total
       "offset 100: totals: member totals add up to 6, not member_count\n"
       "offset 178: member-chain: record 1: first_member 0, expected 3\n"
       "offset 324: member-chain: member entry 0 links to 65535, expected 1\n"
       "offset 332: member-chain: member entry 1 links to 65535, expected 2\n"},
  };
  // The whole text is compared, so the number, order and wording of the findings are all fixed.
  for (const Case& c : cases) {
    std::string image = schema;
    c.craft(image);
    EXPECT_EQ(describe(dbd::check_definition(image)), c.findings) << c.what;
  }
}

// "prefix p;" compiles to the 128-byte header alone; an empty image fails the length rule first,
// and a 127-byte one reports it at 127, the length it has.
TEST(CheckDefinition, TheSmallestFilesAreChecked) {
  std::string empty_schema = compile("prefix p;");
  ASSERT_EQ(empty_schema.size(), 128u);
  EXPECT_TRUE(dbd::check_definition(empty_schema).empty());
  EXPECT_EQ(dbd::rule_name(dbd::check_definition("").at(0).rule), "length");
  EXPECT_EQ(dbd::check_definition(empty_schema.substr(0, 127)).at(0).offset, 127u);
}

}  // namespace
