// DBDTOOL annotate: one line per field of every entry, in byte order and without gaps; a
// file that ends early is mapped up to its last byte, and the first fault is named.
#include <cstdlib>

#include "tests/dbdtool/tool_harness.h"

namespace {

using testing_support::TempDir;
using tool_test::lines_of;
using tool_test::run_on;

// The widths of the fields of each entry, in byte order.
const std::vector<std::size_t> kHeader = {96, 2, 2, 2, 2, 6, 18};
const std::vector<std::size_t> kRecord = {2, 2, 2, 2, 2, 2, 2, 32};
const std::vector<std::size_t> kOwner = {2, 2};
const std::vector<std::size_t> kMember = {2, 2, 2, 1, 1};
const std::vector<std::size_t> kField = {1, 2, 2, 32, 2, 1};

// The offsets every line of a full map starts at, for the worked example's counts.
std::vector<std::size_t> expected_offsets(std::size_t records, std::size_t owners,
                                          std::size_t members, std::size_t fields) {
  std::vector<std::size_t> offsets;
  std::size_t at = 0;
  auto entries = [&](const std::vector<std::size_t>& widths, std::size_t count) {
    for (std::size_t n = 0; n < count; ++n)
      for (std::size_t w : widths) {
        offsets.push_back(at);
        at += w;
      }
  };
  entries(kHeader, 1);
  entries(kRecord, records);
  entries(kOwner, owners);
  entries(kMember, members);
  entries(kField, fields);
  return offsets;
}

// The offset column of every field line (not the heading, end or verdict lines).
std::vector<std::size_t> offsets_of(const std::string& text) {
  std::vector<std::size_t> offsets;
  for (const std::string& line : lines_of(text)) {
    if (line.size() < 9 || line.find("end of file") != std::string::npos) continue;
    char* end = nullptr;
    unsigned long value = std::strtoul(line.c_str(), &end, 10);
    if (end != line.c_str() && *end == ' ') offsets.push_back(value);
  }
  return offsets;
}

TEST(Annotate, MapsEveryFieldOfTheWorkedExampleInByteOrder) {
  TempDir dir;
  auto out = run_on(dir, "annotate", tool_test::worked_example());
  ASSERT_EQ(out.status, 0) << out.text;
  EXPECT_EQ(offsets_of(out.text), expected_offsets(3, 3, 3, 5));
  auto lines = lines_of(out.text);
  EXPECT_EQ(lines.back(), "no violations");
  EXPECT_NE(lines[lines.size() - 2].find("end of file (502 bytes; its counts give 502)"),
            std::string::npos);
}

// The decoded values: record numbers name their record, the key field names its field,
// chain ends and flags are spelled out.
TEST(Annotate, DecodesWhatEachValueDesignates) {
  TempDir dir;
  auto out = run_on(dir, "annotate", tool_test::worked_example());
  const std::vector<std::string> expected = {
      "    104  61 63 63 74 00 00            header      prefix        \"acct\"",
      "    136  02 00                        record 0    first_field   field entry 2 \"holder\"",
      "    140  16 00                        record 0    length        22 bytes",
      "    174  01 00                        record 1    first_owner   owner entry 1",
      "    266  02 00                        owner 0     next_owner    owner entry 2",
      "    270  ff ff                        owner 1     next_owner    end of chain",
      "    276  01 00                        owner 2     owner_record  1 = \"bill\"",
      "    280  02 00                        member 0    member_record 2 = \"charge\"",
      "    282  01 00                        member 0    key_field     1 = field 1 \"charge_no\"",
      "    284  01                           member 0    flags         keyed",
      "    290  00 00                        member 1    key_field     0 (not keyed)",
      "    382  01                           field 2     type          0x01 char",
      "    383  14 00                        field 2     length        20 bytes",
      "    387  68 6f 6c 64 65 72 00 00 ...  field 2     name          \"holder\"",
      "    421  01                           field 2     key_flags     key",
  };
  for (const std::string& line : expected)
    EXPECT_NE(out.text.find(line + "\n"), std::string::npos) << line << "\n" << out.text;
}

// Name bytes are shown as they are, except the backslash, which is doubled so that an escape
// such as \x00 in the map can only come from a byte that is not there as itself.
TEST(Annotate, ABackslashInANameIsShownDoubled) {
  TempDir dir;
  auto out = run_on(dir, "annotate", tool_test::compile("prefix p; struct a\\b { int x; };"));
  EXPECT_EQ(out.status, 0) << out.text;
  EXPECT_NE(out.text.find("    142  61 5c 62 00 00 00 00 00 ...  record 0    name          "
                          "\"a\\\\b\"\n"),
            std::string::npos)
      << out.text;
}

// Cut the file at every length: the map stops at the last byte, the last field line says how
// much of it is there, and the verdict names the missing length.
TEST(Annotate, TruncatedAtEveryLengthMapsExactlyTheBytesThatAreThere) {
  const std::string& whole = tool_test::worked_example();
  const std::vector<std::size_t> all = expected_offsets(3, 3, 3, 5);
  TempDir dir;
  for (std::size_t size = 0; size < whole.size(); ++size) {
    auto out = run_on(dir, "annotate", whole.substr(0, size));
    ASSERT_EQ(out.status, 1) << size;
    std::vector<std::size_t> want;
    for (std::size_t at : all)
      if (at < size) want.push_back(at);
    ASSERT_EQ(offsets_of(out.text), want) << size << "\n" << out.text;
    auto lines = lines_of(out.text);
    EXPECT_EQ(
        lines.back().rfind("first violation: offset " + std::to_string(size) + ": length:", 0), 0u)
        << size << ": " << lines.back();
    bool ends_inside = std::find(all.begin(), all.end(), size) == all.end();
    if (size > 0 && ends_inside) {
      EXPECT_NE(out.text.find("the file ends after"), std::string::npos) << size;
    }
  }
}

TEST(Annotate, ExcessBytesAndABrokenChainAreShownAndNamed) {
  TempDir dir;
  auto longer = run_on(dir, "annotate", tool_test::worked_example() + std::string(5, '\x55'));
  EXPECT_EQ(longer.status, 1);
  EXPECT_NE(longer.text.find("    502  55 55 55 55 55               excess      -             "
                             "5 bytes beyond the length the counts give\n"),
            std::string::npos)
      << longer.text;
  EXPECT_NE(longer.text.find("first violation: offset 502: length: the file is 507 bytes; its "
                             "counts give 502"),
            std::string::npos)
      << longer.text;

  std::string broken = tool_test::worked_example();
  tool_test::put_u16(broken, 266, 1);  // owner 0 now links to owner 1, off charge's chain
  auto chain = run_on(dir, "annotate", broken);
  EXPECT_EQ(chain.status, 1);
  EXPECT_NE(chain.text.find("    266  01 00                        owner 0     next_owner    "
                            "owner entry 1\n"),
            std::string::npos)
      << chain.text;
  EXPECT_NE(chain.text.find("first violation: offset 270: owner-chain:"), std::string::npos)
      << chain.text;
}

// Counts that promise tens of thousands of entries in a short file, and a record number far
// out of range: the map only reads what is there and says what the number cannot designate.
TEST(Annotate, WildCountsAndRecordNumbersStayInsideTheFile) {
  std::string image = tool_test::worked_example();
  tool_test::put_u16(image, 96, 0xFFFF);  // record_count
  TempDir dir;
  auto out = run_on(dir, "annotate", image);
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.text.find("record 8    first_member"), std::string::npos) << out.text;
  EXPECT_EQ(out.text.find("record 9 "), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("first violation: offset 502: length: too short for its counts"),
            std::string::npos)
      << out.text;

  image = tool_test::worked_example();
  tool_test::put_u16(image, 268, 0xFFF0);  // owner 0: owner_record
  out = run_on(dir, "annotate", image);
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.text.find("owner 0     owner_record  65520 (no such record)\n"), std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find("first violation: offset 268: record-number:"), std::string::npos)
      << out.text;
}

}  // namespace
