// Hand-built definition file images for the lister tests. Every byte is placed at its
// offset here, without the format library's encoders, so that a test and the code under test
// do not share a mistake. Also an in-memory file system and an exact-size copy of an image
// (so that the address sanitizer sees a read one byte past the end).
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "io/file_io.h"
#include "tests/support/memory_fs.h"

namespace lister_test {

struct Rec {
  std::string name;
  std::uint16_t first_owner = 0, owner_total = 0, first_member = 0, member_total = 0,
                first_field = 0, field_total = 0, length = 0;
};
struct Own {
  std::uint16_t next_owner = 0, owner_record = 0;
};
struct Mem {
  std::uint16_t next_member = 0, member_record = 0, key_field = 0;
  std::uint8_t flags = 0, reserved = 0;
};
struct Fld {
  std::uint8_t type = 0;
  std::uint16_t length = 0, dimension = 0;
  std::string name;
  std::uint16_t key_number = 0;
  std::uint8_t key_flags = 0;
};

inline void put16(std::string& image, std::size_t at, std::uint16_t value) {
  image[at] = static_cast<char>(value & 0xFF);
  image[at + 1] = static_cast<char>(value >> 8);
}

// Copies up to 32 bytes of `text` into the name field at `at`; the rest stays zero. A text of
// 32 characters leaves the field without a NUL.
inline void put_name(std::string& image, std::size_t at, const std::string& text) {
  std::memcpy(&image[at], text.data(), text.size() < 32 ? text.size() : 32);
}

// The header (banner, counts, prefix) and the four sections, each directly behind the one
// before. The prefix is copied as given, at most 6 bytes.
inline std::string build_image(const std::string& prefix, const std::vector<Rec>& records,
                               const std::vector<Own>& owners, const std::vector<Mem>& members,
                               const std::vector<Fld>& fields) {
  const std::size_t owners_at = 128 + 46 * records.size();
  const std::size_t members_at = owners_at + 4 * owners.size();
  const std::size_t fields_at = members_at + 8 * members.size();
  std::string image(fields_at + 40 * fields.size(), '\0');
  const std::string banner =
      "Database Definition V1.03\r\nRecord, field and owner-member connection "
      "definitions\r\n\x1a";
  image.replace(0, banner.size(), banner);
  put16(image, 96, static_cast<std::uint16_t>(records.size()));
  put16(image, 98, static_cast<std::uint16_t>(owners.size()));
  put16(image, 100, static_cast<std::uint16_t>(members.size()));
  put16(image, 102, static_cast<std::uint16_t>(fields.size()));
  std::memcpy(&image[104], prefix.data(), prefix.size() < 6 ? prefix.size() : 6);
  for (std::size_t n = 0; n < records.size(); ++n) {
    const Rec& r = records[n];
    const std::size_t at = 128 + 46 * n;
    put16(image, at + 0, r.first_owner);
    put16(image, at + 2, r.owner_total);
    put16(image, at + 4, r.first_member);
    put16(image, at + 6, r.member_total);
    put16(image, at + 8, r.first_field);
    put16(image, at + 10, r.field_total);
    put16(image, at + 12, r.length);
    put_name(image, at + 14, r.name);
  }
  for (std::size_t n = 0; n < owners.size(); ++n) {
    put16(image, owners_at + 4 * n, owners[n].next_owner);
    put16(image, owners_at + 4 * n + 2, owners[n].owner_record);
  }
  for (std::size_t n = 0; n < members.size(); ++n) {
    const std::size_t at = members_at + 8 * n;
    put16(image, at + 0, members[n].next_member);
    put16(image, at + 2, members[n].member_record);
    put16(image, at + 4, members[n].key_field);
    image[at + 6] = static_cast<char>(members[n].flags);
    image[at + 7] = static_cast<char>(members[n].reserved);
  }
  for (std::size_t n = 0; n < fields.size(); ++n) {
    const Fld& f = fields[n];
    const std::size_t at = fields_at + 40 * n;
    image[at] = static_cast<char>(f.type);
    put16(image, at + 1, f.length);
    put16(image, at + 3, f.dimension);
    put_name(image, at + 5, f.name);
    put16(image, at + 37, f.key_number);
    image[at + 39] = static_cast<char>(f.key_flags);
  }
  return image;
}

// The three-record account example: records at 128, owners at 266, members at 278, fields
// at 302, 502 bytes in all; every section holds entries.
inline std::string account_example() {
  return build_image("acct",
                     {{"account", 0, 0, 0, 2, 2, 2, 22},
                      {"bill", 1, 1, 2, 1, 4, 1, 4},
                      {"charge", 0, 2, 0, 0, 0, 2, 8}},
                     {{2, 0}, {0xFFFF, 0}, {0xFFFF, 1}},
                     {{1, 2, 1, 0x01, 0}, {0xFFFF, 1, 0, 0, 0}, {0xFFFF, 2, 0, 0, 0}},
                     {{0x08, 4, 1, "amount", 0, 0},
                      {0x08, 4, 1, "charge_no", 0, 0x01},
                      {0x01, 20, 20, "holder", 0, 0x01},
                      {0x02, 2, 1, "branch", 0, 0},
                      {0x08, 4, 1, "total", 0, 0}});
}

// Where each section of the account example starts.
inline constexpr std::size_t kAccountRecordsAt = 128, kAccountOwnersAt = 266,
                             kAccountMembersAt = 278, kAccountFieldsAt = 302, kAccountSize = 502;

// A heap block of exactly the image's length, so that any read past its end is a heap
// overflow that the address sanitizer reports.
class ExactBlock {
 public:
  explicit ExactBlock(std::string_view bytes) : size_(bytes.size()), data_(new char[bytes.size()]) {
    if (size_) std::memcpy(data_.get(), bytes.data(), size_);
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> data_;
};

// The number of line ends in a text.
inline std::size_t count_lines(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

}  // namespace lister_test
