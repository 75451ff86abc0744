// Record layout: the dimension limits on both sides, field lengths per type, fields placed
// without padding or alignment, the 16-bit record length with its wrap, and sizes past 32 bits.
#include "dbd/record_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace {

using dbd::DimensionFault;

const dbd::FieldType& type_of(std::string_view keywords) {
  for (const dbd::FieldType& type : dbd::FIELD_TYPES)
    if (type.keywords == keywords) return type;
  ADD_FAILURE() << "no type " << keywords;
  return dbd::FIELD_TYPES[0];
}

TEST(RecordLayout, DimensionLimitsOnBothSides) {
  struct Case {
    std::string_view type;
    std::uint64_t dimension;
    DimensionFault fault;
  };
  const Case cases[] = {
      {"char", 0, DimensionFault::zero},
      {"double", 0, DimensionFault::zero},
      {"char", 1, DimensionFault::none},
      {"char", 65535, DimensionFault::none},
      {"char", 65536, DimensionFault::too_many},
      {"char", 9999999999, DimensionFault::too_many},  // the most digits a constant keeps
      {"int", 32767, DimensionFault::none},            // 65534 bytes
      {"int", 32768, DimensionFault::field_too_long},  // 65536 bytes
      {"unsigned", 32768, DimensionFault::field_too_long},
      {"long", 16383, DimensionFault::none},
      {"float", 16384, DimensionFault::field_too_long},
      {"double", 8191, DimensionFault::none},  // 65528 bytes
      {"double", 8192, DimensionFault::field_too_long},
      // Too many elements is told before the length they would take.
      {"double", 65536, DimensionFault::too_many},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dbd::dimension_fault(c.dimension, type_of(c.type).element_size), c.fault)
        << c.type << "[" << c.dimension << "]";
}

TEST(RecordLayout, FieldLengthIsDimensionTimesElementSize) {
  struct Case {
    std::string_view type;
    std::uint16_t dimension;
    std::uint32_t length;
  };
  const Case cases[] = {
      {"char", 1, 1},          {"unsigned char", 7, 7}, {"int", 1, 2},         {"unsigned", 3, 6},
      {"short", 10, 20},       {"unsigned long", 2, 8}, {"float", 5, 20},      {"double", 1, 8},
      {"double", 8191, 65528}, {"char", 65535, 65535},  {"int", 32767, 65534},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dbd::field_length(type_of(c.type), c.dimension), c.length)
        << c.type << "[" << c.dimension << "]";
  // Beyond the limits the product is still exact: 16-bit factors fit 32 bits.
  EXPECT_EQ(dbd::field_length(0xFFFF, 0xFFFF), 0xFFFE0001u);
}

// Each field starts where the one before ends, whatever its type: no padding, no alignment.
TEST(RecordLayout, FieldsFollowOneAnotherUnaligned) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> lengths;
    std::vector<std::uint64_t> offsets;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"no fields", {}, {}, 0},
      {"char, int[3], double, short", {1, 6, 8, 2}, {0, 1, 7, 15}, 17},
      {"double after char at an odd offset", {1, 8}, {0, 1}, 9},
      {"long after short", {2, 4, 1, 4}, {0, 2, 6, 7}, 11},
  };
  for (const Case& c : cases) {
    dbd::RecordLayout layout;
    std::vector<std::uint64_t> offsets;
    for (std::uint16_t length : c.lengths)
      offsets.push_back(layout.append(length).offset);
    EXPECT_EQ(offsets, c.offsets) << c.what;
    EXPECT_EQ(layout.size(), c.size) << c.what;
    EXPECT_EQ(layout.stored_length(), c.size) << c.what;
    EXPECT_TRUE(layout.within_limit()) << c.what;
  }
}

// The record's 16-bit length on both sides of its limit, and how it wraps: a field that does
// not fit leaves the held length at the sum minus 65536, and a later field may fit it again.
TEST(RecordLayout, RecordLengthLimitAndWrap) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> lengths;
    std::vector<bool> fits;
    std::uint64_t size;
    std::uint16_t stored_length;
  };
  const Case cases[] = {
      {"exactly the limit", {65535}, {true}, 65535, 65535},
      {"the limit in pieces", {65534, 1}, {true, true}, 65535, 65535},
      {"one byte past", {65535, 1}, {true, false}, 65536, 0},
      {"an empty field at the limit", {65535, 0}, {true, true}, 65535, 65535},
      {"two of 40,000, then a third that fits the wrapped length",
       {40000, 40000, 40000},
       {true, false, true},
       120000,
       54464},
      {"wrapped, then past again",
       {40000, 40000, 40000, 20000},
       {true, false, true, false},
       140000,
       8928},
  };
  for (const Case& c : cases) {
    dbd::RecordLayout layout;
    std::vector<bool> fits;
    for (std::uint16_t length : c.lengths)
      fits.push_back(layout.append(length).fits);
    EXPECT_EQ(fits, c.fits) << c.what;
    EXPECT_EQ(layout.size(), c.size) << c.what;
    EXPECT_EQ(layout.stored_length(), c.stored_length) << c.what;
    EXPECT_EQ(layout.within_limit(), c.size <= 65535) << c.what;
  }
}

// The largest records: every field of a file (65,535) at the longest length, and a source
// that goes on past that count. Offsets and sizes stay exact past 32 bits.
TEST(RecordLayout, SizesPastThirtyTwoBitsStayExact) {
  dbd::RecordLayout layout;
  std::uint64_t last_offset = 0;
  for (std::uint32_t n = 0; n < 65535; ++n)
    last_offset = layout.append(0xFFFF).offset;
  EXPECT_EQ(last_offset, 65534ull * 65535);
  EXPECT_EQ(layout.size(), 4294836225ull);
  for (int n = 0; n < 3; ++n)
    last_offset = layout.append(0xFFFF).offset;
  EXPECT_EQ(last_offset, 65537ull * 65535);
  EXPECT_EQ(layout.size(), 65538ull * 65535);  // above 2^32: no wrap
  EXPECT_GT(layout.size(), 0xFFFFFFFFull);
  EXPECT_FALSE(layout.within_limit());
  EXPECT_EQ(layout.stored_length(), static_cast<std::uint16_t>(65538ull * 65535));
}

// The layout works at compile time, as the format's tables do.
constexpr std::uint64_t size_of(std::initializer_list<std::uint16_t> lengths) {
  dbd::RecordLayout layout;
  for (std::uint16_t length : lengths)
    layout.append(length);
  return layout.size();
}
static_assert(size_of({1, 8, 2}) == 11);
static_assert(dbd::dimension_fault(8192, 8) == DimensionFault::field_too_long);

}  // namespace
