// The byte layout of the definition file: every entry encoded and decoded against bytes
// written out by hand for the three-record example (acct: account, bill, charge), the section
// offsets and file length, and the banner.
#include "dbd/dbd_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Expected bytes, assembled independently of the encoders.
struct Expect {
  Bytes bytes;
  Expect& u8(unsigned v) {
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Expect& u16(unsigned v) {  // low byte first
    bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    return *this;
  }
  Expect& text(const std::string& s, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
      bytes.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
    return *this;
  }
};

Bytes record_bytes(unsigned first_owner, unsigned owner_total, unsigned first_member,
                   unsigned member_total, unsigned first_field, unsigned field_total,
                   unsigned length, const std::string& name) {
  return Expect{}
      .u16(first_owner)
      .u16(owner_total)
      .u16(first_member)
      .u16(member_total)
      .u16(first_field)
      .u16(field_total)
      .u16(length)
      .text(name, 32)
      .bytes;
}
Bytes owner_bytes(unsigned next, unsigned owner) {
  return Expect{}.u16(next).u16(owner).bytes;
}
Bytes member_bytes(unsigned next, unsigned member, unsigned key_field, unsigned flags) {
  return Expect{}.u16(next).u16(member).u16(key_field).u8(flags).u8(0).bytes;
}
Bytes field_bytes(unsigned type, unsigned length, unsigned dimension, const std::string& name,
                  unsigned key_number, unsigned key_flags) {
  return Expect{}
      .u8(type)
      .u16(length)
      .u16(dimension)
      .text(name, 32)
      .u16(key_number)
      .u8(key_flags)
      .bytes;
}

dbd::DbdRecord record(std::uint16_t first_owner, std::uint16_t owner_total,
                      std::uint16_t first_member, std::uint16_t member_total,
                      std::uint16_t first_field, std::uint16_t field_total, std::uint16_t length,
                      const char* name) {
  dbd::DbdRecord r;
  r.first_owner = first_owner;
  r.owner_total = owner_total;
  r.first_member = first_member;
  r.member_total = member_total;
  r.first_field = first_field;
  r.field_total = field_total;
  r.length = length;
  r.name = dbd::make_name(name);
  return r;
}
dbd::DbdField field(std::uint8_t type, std::uint16_t length, std::uint16_t dimension,
                    const char* name, std::uint16_t key_number, std::uint8_t key_flags) {
  dbd::DbdField f;
  f.type = type;
  f.length = length;
  f.dimension = dimension;
  f.name = dbd::make_name(name);
  f.key_number = key_number;
  f.key_flags = key_flags;
  return f;
}

// Encodes into a buffer filled with 0xAA and a guard zone behind the entry, so a missing
// byte or a byte written past the entry shows.
template <typename Entry>
Bytes encoded(const Entry& entry, std::size_t size) {
  Bytes out(size + 16, 0xAA);
  dbd::encode(entry, out.data());
  for (std::size_t i = size; i < out.size(); ++i)
    EXPECT_EQ(out[i], 0xAA) << "byte " << i << " past the " << size << "-byte entry was written";
  out.resize(size);
  return out;
}

// The example's entries as the compiler builds them.
struct Example {
  std::vector<dbd::DbdRecord> records = {
      record(0, 0, 0, 2, 2, 2, 22, "account"),
      record(1, 1, 2, 1, 4, 1, 4, "bill"),
      record(0, 2, 0, 0, 0, 2, 8, "charge"),
  };
  std::vector<dbd::DbdOwner> owners = {{2, 0}, {dbd::NO_ENTRY, 0}, {dbd::NO_ENTRY, 1}};
  std::vector<dbd::DbdMember> members = {
      {1, 2, 1, dbd::MEMBER_KEYED, 0}, {dbd::NO_ENTRY, 1, 0, 0, 0}, {dbd::NO_ENTRY, 2, 0, 0, 0}};
  std::vector<dbd::DbdField> fields = {
      field(dbd::TYPE_LONG, 4, 1, "amount", 0, 0),
      field(dbd::TYPE_LONG, 4, 1, "charge_no", 0, dbd::FIELD_KEY),
      field(dbd::TYPE_CHAR, 20, 20, "holder", 0, dbd::FIELD_KEY),
      field(dbd::TYPE_INT, 2, 1, "branch", 0, 0),
      field(dbd::TYPE_LONG, 4, 1, "total", 0, 0),
  };
  dbd::DbdHeader header() const {
    dbd::DbdHeader h;
    h.banner = dbd::make_banner();
    h.record_count = 3;
    h.owner_count = 3;
    h.member_count = 3;
    h.field_count = 5;
    h.prefix = {'a', 'c', 'c', 't', 0, 0};
    return h;
  }
};

const std::vector<Bytes> kRecordBytes = {
    record_bytes(0, 0, 0, 2, 2, 2, 22, "account"),
    record_bytes(1, 1, 2, 1, 4, 1, 4, "bill"),
    record_bytes(0, 2, 0, 0, 0, 2, 8, "charge"),
};
const std::vector<Bytes> kOwnerBytes = {owner_bytes(2, 0), owner_bytes(0xFFFF, 0),
                                        owner_bytes(0xFFFF, 1)};
const std::vector<Bytes> kMemberBytes = {member_bytes(1, 2, 1, 0x01), member_bytes(0xFFFF, 1, 0, 0),
                                         member_bytes(0xFFFF, 2, 0, 0)};
const std::vector<Bytes> kFieldBytes = {
    field_bytes(0x08, 4, 1, "amount", 0, 0),   field_bytes(0x08, 4, 1, "charge_no", 0, 1),
    field_bytes(0x01, 20, 20, "holder", 0, 1), field_bytes(0x02, 2, 1, "branch", 0, 0),
    field_bytes(0x08, 4, 1, "total", 0, 0),
};

TEST(DbdEntries, SizesAndTypeBitsAreThoseOfTheFile) {
  EXPECT_EQ(dbd::HEADER_SIZE, 128u);
  EXPECT_EQ(dbd::RECORD_SIZE, 46u);
  EXPECT_EQ(dbd::OWNER_SIZE, 4u);
  EXPECT_EQ(dbd::MEMBER_SIZE, 8u);
  EXPECT_EQ(dbd::FIELD_SIZE, 40u);
  EXPECT_EQ(dbd::BANNER_SIZE, 96u);
  EXPECT_EQ(dbd::NO_ENTRY, 0xFFFF);
  EXPECT_EQ(dbd::DB_VERSION, "1.03");
  const std::uint8_t bits[] = {dbd::TYPE_CHAR,     dbd::TYPE_INT,   dbd::TYPE_SHORT,
                               dbd::TYPE_LONG,     dbd::TYPE_FLOAT, dbd::TYPE_DOUBLE,
                               dbd::TYPE_UNSIGNED, dbd::FIELD_KEY,  dbd::MEMBER_KEYED};
  const std::uint8_t expected[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x80, 0x01, 0x01};
  for (std::size_t i = 0; i < std::size(bits); ++i)
    EXPECT_EQ(bits[i], expected[i]) << i;
}

// Each entry encodes to its hand-made bytes, and decoding those bytes gives an entry that
// encodes to them again: with the encoder right, that can only hold when every field was
// decoded from its own offset.
template <typename Entry, typename Decode>
void expect_entries(const char* section, const std::vector<Entry>& entries,
                    const std::vector<Bytes>& bytes, std::size_t size, Decode decode) {
  ASSERT_EQ(entries.size(), bytes.size()) << section;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(std::string(section) + " " + std::to_string(i));
    EXPECT_EQ(encoded(entries[i], size), bytes[i]);
    EXPECT_EQ(encoded(decode(bytes[i].data()), size), bytes[i]);
  }
}

TEST(DbdEntries, EveryEntryOfTheExampleEncodesAndDecodes) {
  Example ex;
  expect_entries("record", ex.records, kRecordBytes, dbd::RECORD_SIZE, dbd::decode_record);
  expect_entries("owner", ex.owners, kOwnerBytes, dbd::OWNER_SIZE, dbd::decode_owner);
  expect_entries("member", ex.members, kMemberBytes, dbd::MEMBER_SIZE, dbd::decode_member);
  expect_entries("field", ex.fields, kFieldBytes, dbd::FIELD_SIZE, dbd::decode_field);
  // The end of a chain is the two bytes ff ff.
  EXPECT_EQ(kOwnerBytes[1][0], 0xFF);
  EXPECT_EQ(kOwnerBytes[1][1], 0xFF);
}

// Values whose two bytes differ show the byte order and which offset every field lands on.
TEST(DbdEntries, EveryU16IsLittleEndianAtItsOwnOffset) {
  dbd::DbdRecord r = record(0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0xFFFE, "r");
  EXPECT_EQ(encoded(r, dbd::RECORD_SIZE),
            record_bytes(0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C, 0xFFFE, "r"));
  dbd::DbdOwner o{0xABCD, 0x1234};
  EXPECT_EQ(encoded(o, dbd::OWNER_SIZE), (Bytes{0xCD, 0xAB, 0x34, 0x12}));
  dbd::DbdMember m{0x0201, 0x0403, 0x0605, 0x01, 0};
  EXPECT_EQ(encoded(m, dbd::MEMBER_SIZE), (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x01, 0x00}));
  dbd::DbdField f = field(0x88, 0x1234, 0x0456, "f", 0x0789, 0x01);
  Bytes fb = encoded(f, dbd::FIELD_SIZE);
  EXPECT_EQ(fb, field_bytes(0x88, 0x1234, 0x0456, "f", 0x0789, 0x01));
  EXPECT_EQ(fb[1], 0x34);
  EXPECT_EQ(fb[2], 0x12);
  EXPECT_EQ(fb[37], 0x89);
  EXPECT_EQ(fb[38], 0x07);
  EXPECT_EQ(dbd::decode_field(fb.data()).length, 0x1234);
  EXPECT_EQ(dbd::decode_field(fb.data()).key_number, 0x0789);
  EXPECT_EQ(dbd::decode_record(record_bytes(0, 0, 0, 0, 0, 0, 0xFFFE, "r").data()).length, 0xFFFE);
}

TEST(DbdHeader, EncodesCountsPrefixAndZeroReserve) {
  Example ex;
  const dbd::DbdHeader header = ex.header();
  Bytes h = encoded(header, dbd::HEADER_SIZE);
  Bytes banner(h.begin(), h.begin() + 96);
  EXPECT_EQ(banner, Bytes(header.banner.begin(), header.banner.end()));
  EXPECT_EQ(Bytes(h.begin() + 96, h.end()),
            Expect{}.u16(3).u16(3).u16(3).u16(5).text("acct", 6).text("", 18).bytes);
  dbd::DbdHeader back = dbd::decode_header(h.data());
  EXPECT_EQ(back.banner, header.banner);
  EXPECT_EQ(back.record_count, 3);
  EXPECT_EQ(back.owner_count, 3);
  EXPECT_EQ(back.member_count, 3);
  EXPECT_EQ(back.field_count, 5);
  EXPECT_EQ(std::string(back.prefix.data()), "acct");
}

TEST(DbdHeader, FiveCharacterPrefixFillsBytes104To108) {
  dbd::DbdHeader h;
  h.prefix = {'s', 'h', 'o', 'p', 's', 0};
  Bytes b = encoded(h, dbd::HEADER_SIZE);
  EXPECT_EQ(std::string(b.begin() + 104, b.begin() + 109), "shops");
  EXPECT_EQ(b[109], 0);
  for (std::size_t i = 0; i < 104; ++i)
    EXPECT_EQ(b[i], 0) << "byte " << i;
  for (std::size_t i = 110; i < 128; ++i)
    EXPECT_EQ(b[i], 0) << "byte " << i;
}

TEST(DbdBanner, TitleNoticeLineEndAndZeroFill) {
  auto banner = dbd::make_banner();
  const std::string title = "Database Definition V1.03\r\n";
  ASSERT_EQ(title.size(), 27u);
  EXPECT_EQ(std::string(banner.begin(), banner.begin() + 27), title);
  // The notice: printable characters up to CR LF.
  std::size_t n = 0;
  while (27 + n < banner.size() && banner[27 + n] >= 0x20 && banner[27 + n] < 0x7F)
    ++n;
  EXPECT_GE(n, 1u);
  EXPECT_LE(n, 65u);
  ASSERT_LE(31 + n, banner.size());
  EXPECT_EQ(banner[27 + n], '\r');
  EXPECT_EQ(banner[28 + n], '\n');
  EXPECT_EQ(banner[29 + n], 0x1A);
  for (std::size_t i = 30 + n; i < banner.size(); ++i)
    EXPECT_EQ(banner[i], 0) << "byte " << i;
}

TEST(DbdLayout, SectionsOfTheExampleAndTheirFileLength) {
  Example ex;
  dbd::Layout layout = dbd::Layout::of(ex.header());
  EXPECT_EQ(layout.records_at(), 128u);
  EXPECT_EQ(layout.owners_at(), 266u);
  EXPECT_EQ(layout.members_at(), 278u);
  EXPECT_EQ(layout.fields_at(), 302u);
  EXPECT_EQ(layout.file_size(), 502u);
  EXPECT_EQ(layout.record_entry(2), 128u + 92u);
  EXPECT_EQ(layout.owner_entry(1), 270u);
  EXPECT_EQ(layout.member_entry(2), 294u);
  EXPECT_EQ(layout.field_entry(4), 462u);
  // The name of record n sits at 128 + 46n + 14.
  EXPECT_EQ(layout.record_entry(1) + 14, 188u);
}

TEST(DbdLayout, EmptyAndLargestCounts) {
  dbd::DbdHeader empty;
  dbd::Layout none = dbd::Layout::of(empty);
  EXPECT_EQ(none.owners_at(), 128u);
  EXPECT_EQ(none.fields_at(), 128u);
  EXPECT_EQ(none.file_size(), 128u);

  dbd::DbdHeader full;
  full.record_count = full.owner_count = full.member_count = full.field_count = 0xFFFF;
  dbd::Layout most = dbd::Layout::of(full);
  EXPECT_EQ(most.owners_at(), 128u + 46u * 65535u);
  EXPECT_EQ(most.members_at(), 128u + 50u * 65535u);
  EXPECT_EQ(most.fields_at(), 128u + 58u * 65535u);
  EXPECT_EQ(most.file_size(), 128u + 98u * 65535u);  // 6,422,558: no 16-bit wrap
}

// The whole 502-byte file of the example, put together from the encoders at the layout's
// offsets, equals the hand-made bytes laid end to end.
TEST(DbdLayout, ExampleImageIsTheSectionsEndToEnd) {
  Example ex;
  dbd::DbdHeader header = ex.header();
  dbd::Layout layout = dbd::Layout::of(header);
  Bytes image(layout.file_size(), 0xAA);
  dbd::encode(header, image.data());
  for (std::size_t i = 0; i < 3; ++i)
    dbd::encode(ex.records[i], &image[layout.record_entry(i)]);
  for (std::size_t i = 0; i < 3; ++i)
    dbd::encode(ex.owners[i], &image[layout.owner_entry(i)]);
  for (std::size_t i = 0; i < 3; ++i)
    dbd::encode(ex.members[i], &image[layout.member_entry(i)]);
  for (std::size_t i = 0; i < 5; ++i)
    dbd::encode(ex.fields[i], &image[layout.field_entry(i)]);

  Bytes expected = Expect{}.text("", 96).u16(3).u16(3).u16(3).u16(5).text("acct", 24).bytes;
  std::copy(header.banner.begin(), header.banner.end(), expected.begin());
  for (auto* section : {&kRecordBytes, &kOwnerBytes, &kMemberBytes, &kFieldBytes})
    for (const Bytes& entry : *section)
      expected.insert(expected.end(), entry.begin(), entry.end());
  ASSERT_EQ(expected.size(), 502u);
  EXPECT_EQ(image, expected);
  // Spot checks straight from the example's description.
  EXPECT_EQ(std::string(&image[104], &image[108]), "acct");
  EXPECT_EQ(image[108], 0);
  EXPECT_EQ(image[109], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[128 + 14])), "account");
  EXPECT_EQ(dbd::load_u16(&image[266]), 2);       // owner 0 -> owner 2
  EXPECT_EQ(dbd::load_u16(&image[270]), 0xFFFF);  // owner 1 ends bill's chain
  EXPECT_EQ(dbd::load_u16(&image[278 + 4]), 1);   // member 0 keyed on charge's field 1
  EXPECT_EQ(image[278 + 6], 0x01);
}

TEST(DbdNames, CutToThirtyOneCharactersAndZeroFilled) {
  dbd::Name name = dbd::make_name("abc");
  EXPECT_EQ(dbd::name_text(name), "abc");
  for (std::size_t i = 3; i < 32; ++i)
    EXPECT_EQ(name[i], 0) << i;

  const std::string longest(31, 'x');
  dbd::Name full = dbd::make_name(longest + "yz");
  EXPECT_EQ(dbd::name_text(full), longest);
  EXPECT_EQ(full[31], 0);

  // A damaged name without a NUL reads as all 32 bytes, never beyond.
  dbd::Name unterminated;
  unterminated.fill('q');
  EXPECT_EQ(dbd::name_text(unterminated), std::string(32, 'q'));
}

// The eleven type bytes a compiled file can hold, with their sizes and keywords as the
// language defines them; no other of the 256 byte values is a type.
TEST(DbdTypes, EveryTypeByteWithItsSizeAndKeywords) {
  struct Case {
    std::uint8_t type;
    std::size_t size;
    const char* keywords;
  };
  const Case cases[] = {
      {0x01, 1, "char"},           {0x02, 2, "int"},           {0x04, 2, "short"},
      {0x08, 4, "long"},           {0x10, 4, "float"},         {0x20, 8, "double"},
      {0x80, 2, "unsigned"},       {0x81, 1, "unsigned char"}, {0x82, 2, "unsigned int"},
      {0x84, 2, "unsigned short"}, {0x88, 4, "unsigned long"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords);
    const dbd::FieldType* row = dbd::find_field_type(c.type);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->element_size, c.size);
    EXPECT_EQ(row->keywords, c.keywords);
    EXPECT_EQ(row->c_type, c.keywords);
  }
  std::size_t types = 0;
  for (unsigned byte = 0; byte < 256; ++byte)
    types += dbd::is_valid_type(static_cast<std::uint8_t>(byte));
  EXPECT_EQ(types, std::size(cases));
}

// The zero bytes of a name field, counted a word at a time, against a count byte by byte: every
// byte value at every position among zeros and among nonzero bytes (the values next to zero,
// 0x7F, 0x80 and 0xFF are those a word-wise test gets wrong when a borrow or a carry crosses
// into the next byte), and names of every length.
TEST(DbdNames, ZeroBytesAreCountedWordByWord) {
  auto by_byte = [](const std::array<std::uint8_t, dbd::NAME_SIZE>& field) {
    std::size_t zeros = 0;
    for (std::uint8_t b : field)
      zeros += b == 0;
    return zeros;
  };
  for (std::uint8_t background : {std::uint8_t{0}, std::uint8_t{0x01}, std::uint8_t{0x80}})
    for (std::size_t at = 0; at < dbd::NAME_SIZE; ++at)
      for (unsigned value = 0; value < 256; ++value) {
        std::array<std::uint8_t, dbd::NAME_SIZE> field;
        field.fill(background);
        field[at] = static_cast<std::uint8_t>(value);
        if (at + 1 < dbd::NAME_SIZE) field[at + 1] = 0;  // a zero right after the byte
        ASSERT_EQ(dbd::zero_bytes_of_name(field.data()), by_byte(field))
            << "background " << int(background) << ", byte " << at << " = " << value;
      }
  for (std::size_t length = 0; length <= dbd::NAME_SIZE; ++length) {
    const dbd::Name name = dbd::make_name(std::string(length, 'x'));
    EXPECT_EQ(dbd::zero_bytes_of_name(reinterpret_cast<const std::uint8_t*>(name.data())),
              dbd::NAME_SIZE - std::min(length, dbd::MAX_NAME_LENGTH));
  }
}

}  // namespace
