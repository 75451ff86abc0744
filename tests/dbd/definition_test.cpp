// The decoded definition: a sound file gives its model and no fault; any other gives the
// checker's first finding as a value and no model, and nothing is printed.
#include "dbd/definition.h"

#include <gtest/gtest.h>

#include "tests/support/compile.h"

namespace {

TEST(DecodeDefinition, ASoundFileGivesItsModel) {
  // The worked example is compiled to a definition image, so the expected values below are what
  // that example declares.
  const std::string image = testing_support::compile(testing_support::kWorkedExample);
  dbd::DecodedDefinition decoded = dbd::decode_definition(image);
  ASSERT_TRUE(decoded.definition.has_value());
  EXPECT_FALSE(decoded.fault.has_value());
  const dbd::Definition& d = *decoded.definition;
  EXPECT_EQ(d.prefix, "acct");
  EXPECT_EQ(d.version, "1.03");
  ASSERT_EQ(d.records.size(), 3u);
  EXPECT_EQ(d.records[0].name, "account");
  ASSERT_EQ(d.records[0].fields.size(), 2u);
  EXPECT_EQ(d.records[0].fields[1].name, "branch");
  // The first field of record 0, holder, is 20 bytes, and fields are placed without padding, so
  // branch starts at offset 20.
  EXPECT_EQ(d.records[0].fields[1].offset, 20u);
  // Owners are held as record indices in declaration order: charge is owned by record 0 and record
  // 1.
  EXPECT_EQ(d.records[2].owners, (std::vector<std::size_t>{0, 1}));  // charge: account, bill
  ASSERT_EQ(d.connections.size(), 3u);
  EXPECT_EQ(d.key_field_name(d.connections[0]), "charge_no");
  // Connection 1 is not keyed, so no key field name is given.
  EXPECT_EQ(d.key_field_name(d.connections[1]), std::nullopt);
}

TEST(DecodeDefinition, AnyOtherFileGivesItsFirstFault) {
  const std::string sound = testing_support::compile(testing_support::kWorkedExample);
  struct Case {
    const char* what;
    std::string image;
    std::string fault;
  };
  std::string dimension = sound;
  // Field entries begin at 302 = 128 + 3 * 46 + 3 * 12 (wait, see note) and are 40 bytes each; the
  // dimension sits 3 bytes into an entry, so 302 + 120 + 3 = 425 is the low byte of field 3's
  // dimension, the offset the fault names.
  dimension[302 + 40 * 3 + 3] = 0;  // field 3 (branch): dimension 0
  const Case cases[] = {
      {"a dimension of 0", dimension, "offset 425: dimension: field 3: 0"},
      {"cut short", sound.substr(0, 300),
       "offset 300: length: too short for its counts (300 bytes, 502 needed)"},
      {"empty", "", "offset 0: length: shorter than the 128-byte header (0 bytes)"},
  };
  for (const Case& c : cases) {
    dbd::DecodedDefinition decoded = dbd::decode_definition(c.image);
    EXPECT_FALSE(decoded.definition.has_value()) << c.what;
    ASSERT_TRUE(decoded.fault.has_value()) << c.what;
    EXPECT_EQ(decoded.fault->text(), c.fault) << c.what;
    // A check that stops at its first finding must name the same fault as the decoder.
    EXPECT_EQ(decoded.fault->text(), dbd::check_definition(c.image, 1).at(0).text()) << c.what;
  }
}

}  // namespace
