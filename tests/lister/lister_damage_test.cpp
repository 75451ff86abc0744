// Files the lister must refuse before it prints anything: counts that promise more than the
// file holds, record numbers beyond the record count, names without their NUL. Each gets one
// "Fatal Error : " line and status 1. The images are handed over in blocks of their exact
// length, so a read past the end shows up under the address sanitizer. Every cut and every
// single-bit or single-byte change goes through the lister in the damage sweeps of the
// format's tests.
#include <gtest/gtest.h>

#include "lister/lister.h"
#include "tests/lister/dbd_image.h"

namespace {

using lister_test::account_example;
using lister_test::count_lines;
using lister_test::ExactBlock;
using lister_test::put16;
using testing_support::MemoryFileSystem;

struct Listing {
  int status;
  std::string out;
};

Listing list_image(const std::string& image) {
  MemoryFileSystem fs;
  fs.files["acct.dbd"] = image;
  io::Console console;
  const int status = catview::run_catview({"acct.dbd"}, console, fs);
  return {status, console.text()};
}

std::string fatal(const std::string& what) {
  return "Fatal Error : [acct.dbd] " + what + "\n";
}

TEST(ListerDamage, CountsRaisedPastTheDataAreRefused) {
  struct Case {
    const char* count;
    std::size_t at;
    std::uint16_t value;
    std::size_t needed;  // 128 + 46 R + 4 O + 8 M + 40 F
  };
  const Case cases[] = {
      {"record_count", 96, 4, 548},
      {"owner_count", 98, 4, 506},
      {"member_count", 100, 4, 510},
      {"field_count", 102, 6, 542},
      {"record_count", 96, 0xFFFF, 128 + 46 * 65535 + 12 + 24 + 200},
      {"field_count", 102, 0xFFFF, 128 + 138 + 12 + 24 + 40 * 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.count) + " = " + std::to_string(c.value));
    std::string image = account_example();
    put16(image, c.at, c.value);
    const std::string expected =
        fatal("too short for its counts (502 bytes, " + std::to_string(c.needed) + " needed)");
    ExactBlock block(image);
    const auto damage = catview::find_listing_damage(block.view());
    ASSERT_TRUE(damage.has_value());
    EXPECT_EQ(fatal(*damage), expected);
    const Listing run = list_image(image);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, expected);
  }

  // All four counts at their largest: the sum needs more than 16 bits and must not wrap.
  std::string image = account_example();
  for (std::size_t at : {96, 98, 100, 102})
    put16(image, at, 0xFFFF);
  const Listing run = list_image(image);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, fatal("too short for its counts (502 bytes, " +
                           std::to_string(128 + 98 * 65535) + " needed)"));
}

TEST(ListerDamage, RecordNumbersMustBeBelowTheRecordCount) {
  struct Case {
    const char* what;
    std::size_t at;
    std::uint16_t value;
    const char* message;  // empty when the file is fine
  };
  using lister_test::kAccountMembersAt;
  using lister_test::kAccountOwnersAt;
  const Case cases[] = {
      {"owner 0 at the last record", kAccountOwnersAt + 2, 2, ""},
      {"owner 0 one past the records", kAccountOwnersAt + 2, 3,
       "owner 0 names record 3, beyond the 3 records"},
      {"owner 2 at 65535", kAccountOwnersAt + 8 + 2, 0xFFFF,
       "owner 2 names record 65535, beyond the 3 records"},
      {"member 1 at the last record", kAccountMembersAt + 8 + 2, 2, ""},
      {"member 1 one past the records", kAccountMembersAt + 8 + 2, 3,
       "member 1 names record 3, beyond the 3 records"},
      {"member 2 at 65535", kAccountMembersAt + 16 + 2, 0xFFFF,
       "member 2 names record 65535, beyond the 3 records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string image = account_example();
    put16(image, c.at, c.value);
    ExactBlock block(image);
    const auto damage = catview::find_listing_damage(block.view());
    const Listing run = list_image(image);
    if (*c.message) {
      ASSERT_TRUE(damage.has_value());
      EXPECT_EQ(*damage, c.message);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, fatal(c.message));
    } else {
      EXPECT_FALSE(damage.has_value());
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(count_lines(run.out), 34u);
    }
  }

  // A file with no records cannot name one: any owner entry is out of range.
  const std::string no_records = lister_test::build_image("x", {}, {{0xFFFF, 0}}, {}, {});
  const Listing run = list_image(no_records);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, fatal("owner 0 names record 0, beyond the 0 records"));
}

TEST(ListerDamage, NamesMustEndWithinTheirField) {
  const std::string full(32, 'n');  // 32 characters: no room for the NUL
  struct Case {
    const char* what;
    std::size_t at;
    const char* message;
  };
  const Case cases[] = {
      {"record 0", 128 + 14, "record 0 has a name without its terminating zero"},
      {"record 2", 128 + 92 + 14, "record 2 has a name without its terminating zero"},
      {"field 0", 302 + 5, "field 0 has a name without its terminating zero"},
      {"field 4", 302 + 160 + 5, "field 4 has a name without its terminating zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string image = account_example();
    image.replace(c.at, 32, full);
    ExactBlock block(image);
    const auto damage = catview::find_listing_damage(block.view());
    ASSERT_TRUE(damage.has_value());
    EXPECT_EQ(*damage, c.message);
    const Listing run = list_image(image);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, fatal(c.message));

    // With the last byte zero the same name has 31 characters and is fine.
    image[c.at + 31] = '\0';
    ExactBlock fixed(image);
    EXPECT_FALSE(catview::find_listing_damage(fixed.view()).has_value());
  }
}

TEST(ListerDamage, FileLongerThanItsCountsIsListedAsUsual) {
  const std::string whole = account_example();
  const Listing plain = list_image(whole);
  ASSERT_EQ(plain.status, 0);
  for (const std::string& tail :
       {std::string(1, '\xff'), std::string(46, 'x'), std::string(70000, '\xff')}) {
    SCOPED_TRACE(std::to_string(tail.size()) + " bytes more");
    const Listing run = list_image(whole + tail);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, plain.out);
  }
}

}  // namespace
