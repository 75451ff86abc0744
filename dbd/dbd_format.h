// The definition file layout shared by the compiler (which writes it) and the lister, the
// checker and DBDTOOL (which read it): entry structures, their sizes, the byte offset of every
// field with the tables that walk them, the flag bits, the banner, the bytes names and the
// prefix may hold, and the little-endian encoding of every entry. The type bits are in
// field_types.h. Nothing here does any I/O.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dbd/field_types.h"  // the type bits of DbdField::type

namespace dbd {

inline constexpr std::string_view DB_VERSION = "1.03";

// Ends an owner or member chain.
inline constexpr std::uint16_t NO_ENTRY = 0xFFFF;

// DbdField::key_flags and DbdMember::flags.
inline constexpr std::uint8_t FIELD_KEY = 0x01;
inline constexpr std::uint8_t MEMBER_KEYED = 0x01;

// Sizes of the entries and of their text fields, in bytes.
inline constexpr std::size_t HEADER_SIZE = 128;
inline constexpr std::size_t RECORD_SIZE = 46;
inline constexpr std::size_t OWNER_SIZE = 4;
inline constexpr std::size_t MEMBER_SIZE = 8;
inline constexpr std::size_t FIELD_SIZE = 40;
inline constexpr std::size_t BANNER_SIZE = 96;
inline constexpr std::size_t NAME_SIZE = 32;   // 31 characters and a NUL
inline constexpr std::size_t PREFIX_SIZE = 6;  // 5 characters and a NUL
inline constexpr std::size_t MAX_NAME_LENGTH = NAME_SIZE - 1;
inline constexpr std::size_t MAX_PREFIX_LENGTH = PREFIX_SIZE - 1;

// The largest count or index a 16-bit field holds.
inline constexpr std::size_t MAX_COUNT = 0xFFFF;

// The largest definition file the counts allow: the header and 65,535 entries of each kind.
// Readers load no more than this.
inline constexpr std::size_t MAX_FILE_SIZE =
    HEADER_SIZE + (RECORD_SIZE + OWNER_SIZE + MEMBER_SIZE + FIELD_SIZE) * MAX_COUNT;

// A NUL-terminated, zero-padded name field.
using Name = std::array<char, NAME_SIZE>;

// Copies text (cut to 31 characters) into a zeroed name field.
Name make_name(std::string_view text);
// The text of a name field up to its first NUL (or all 32 bytes when it has none).
std::string_view name_text(const Name& name);

struct DbdHeader {
  std::array<std::uint8_t, BANNER_SIZE> banner{};
  std::uint16_t record_count = 0;
  std::uint16_t owner_count = 0;
  std::uint16_t member_count = 0;
  std::uint16_t field_count = 0;
  std::array<char, PREFIX_SIZE> prefix{};
};

struct DbdRecord {
  std::uint16_t first_owner = 0;
  std::uint16_t owner_total = 0;
  std::uint16_t first_member = 0;
  std::uint16_t member_total = 0;
  std::uint16_t first_field = 0;
  std::uint16_t field_total = 0;
  std::uint16_t length = 0;
  Name name{};
};

struct DbdOwner {
  std::uint16_t next_owner = 0;
  std::uint16_t owner_record = 0;
};

struct DbdMember {
  std::uint16_t next_member = 0;
  std::uint16_t member_record = 0;
  std::uint16_t key_field = 0;
  std::uint8_t flags = 0;
  std::uint8_t reserved = 0;
};

struct DbdField {
  std::uint8_t type = 0;
  std::uint16_t length = 0;
  std::uint16_t dimension = 0;
  Name name{};
  std::uint16_t key_number = 0;
  std::uint8_t key_flags = 0;
};

// Byte offsets of every field within its entry.
namespace header_at {
inline constexpr std::size_t banner = 0, record_count = 96, owner_count = 98, member_count = 100,
                             field_count = 102, prefix = 104, reserved = 110;
}
namespace record_at {
inline constexpr std::size_t first_owner = 0, owner_total = 2, first_member = 4, member_total = 6,
                             first_field = 8, field_total = 10, length = 12, name = 14;
}
namespace owner_at {
inline constexpr std::size_t next_owner = 0, owner_record = 2;
}
namespace member_at {
inline constexpr std::size_t next_member = 0, member_record = 2, key_field = 4, flags = 6,
                             reserved = 7;
}
namespace field_at {
inline constexpr std::size_t type = 0, length = 1, dimension = 3, name = 5, key_number = 37,
                             key_flags = 39;
}

// Every field of every entry, in the order of its bytes: its name, offset, width and what it
// holds. The encoders and decoders below place each field at its offset above; these tables
// tie the offsets together (each field starts where the one before ends, and the last ends
// with the entry), and let a reader that walks an entry field by field, such as DBDTOOL's
// byte map, do so without a layout of its own.
enum class Holds : std::uint8_t {
  text,         // bytes up to the first NUL
  number,       // a count, a total, a dimension or a key number
  zero,         // reserved bytes, zero
  first_owner,  // the first entry of a chain or run, paired with its total
  first_member,
  first_field,
  length,      // a length in bytes
  name,        // a name field
  next_owner,  // the next entry of a chain, or NO_ENTRY
  next_member,
  record_number,  // a record, by number
  key_field,      // a member entry's key field: a position among the member's fields
  member_flags,   // MEMBER_KEYED
  type,           // a field's type byte
  key_flags,      // FIELD_KEY
};

struct EntryField {
  std::string_view name;
  std::size_t at;
  std::size_t width;
  Holds holds;
};

inline constexpr EntryField HEADER_FIELDS[] = {
    {"banner", header_at::banner, BANNER_SIZE, Holds::text},
    {"record_count", header_at::record_count, 2, Holds::number},
    {"owner_count", header_at::owner_count, 2, Holds::number},
    {"member_count", header_at::member_count, 2, Holds::number},
    {"field_count", header_at::field_count, 2, Holds::number},
    {"prefix", header_at::prefix, PREFIX_SIZE, Holds::text},
    {"reserved", header_at::reserved, HEADER_SIZE - header_at::reserved, Holds::zero},
};
inline constexpr EntryField RECORD_FIELDS[] = {
    {"first_owner", record_at::first_owner, 2, Holds::first_owner},
    {"owner_total", record_at::owner_total, 2, Holds::number},
    {"first_member", record_at::first_member, 2, Holds::first_member},
    {"member_total", record_at::member_total, 2, Holds::number},
    {"first_field", record_at::first_field, 2, Holds::first_field},
    {"field_total", record_at::field_total, 2, Holds::number},
    {"length", record_at::length, 2, Holds::length},
    {"name", record_at::name, NAME_SIZE, Holds::name},
};
inline constexpr EntryField OWNER_FIELDS[] = {
    {"next_owner", owner_at::next_owner, 2, Holds::next_owner},
    {"owner_record", owner_at::owner_record, 2, Holds::record_number},
};
inline constexpr EntryField MEMBER_FIELDS[] = {
    {"next_member", member_at::next_member, 2, Holds::next_member},
    {"member_record", member_at::member_record, 2, Holds::record_number},
    {"key_field", member_at::key_field, 2, Holds::key_field},
    {"flags", member_at::flags, 1, Holds::member_flags},
    {"reserved", member_at::reserved, 1, Holds::zero},
};
inline constexpr EntryField FIELD_FIELDS[] = {
    {"type", field_at::type, 1, Holds::type},
    {"length", field_at::length, 2, Holds::length},
    {"dimension", field_at::dimension, 2, Holds::number},
    {"name", field_at::name, NAME_SIZE, Holds::name},
    {"key_number", field_at::key_number, 2, Holds::number},
    {"key_flags", field_at::key_flags, 1, Holds::key_flags},
};

template <std::size_t N>
constexpr bool covers_entry(const EntryField (&fields)[N], std::size_t entry_size) {
  std::size_t next = 0;
  for (const EntryField& field : fields) {
    if (field.at != next) return false;
    next += field.width;
  }
  return next == entry_size;
}
static_assert(covers_entry(HEADER_FIELDS, HEADER_SIZE));
static_assert(covers_entry(RECORD_FIELDS, RECORD_SIZE));
static_assert(covers_entry(OWNER_FIELDS, OWNER_SIZE));
static_assert(covers_entry(MEMBER_FIELDS, MEMBER_SIZE));
static_assert(covers_entry(FIELD_FIELDS, FIELD_SIZE));

inline std::uint16_t load_u16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
inline void store_u16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

// Each encoder writes exactly the entry's size in bytes at `out`; each decoder reads exactly
// that many bytes from `in`.
void encode(const DbdHeader& header, std::uint8_t* out);
void encode(const DbdRecord& record, std::uint8_t* out);
void encode(const DbdOwner& owner, std::uint8_t* out);
void encode(const DbdMember& member, std::uint8_t* out);
void encode(const DbdField& field, std::uint8_t* out);

DbdHeader decode_header(const std::uint8_t* in);
DbdRecord decode_record(const std::uint8_t* in);
DbdOwner decode_owner(const std::uint8_t* in);
DbdMember decode_member(const std::uint8_t* in);
DbdField decode_field(const std::uint8_t* in);

// Where each section starts and how long the whole file is, given the four counts.
// Computed in size_t, so no count can overflow it.
struct Layout {
  std::size_t record_count = 0, owner_count = 0, member_count = 0, field_count = 0;

  static Layout of(const DbdHeader& header);
  std::size_t records_at() const { return HEADER_SIZE; }
  std::size_t owners_at() const { return records_at() + RECORD_SIZE * record_count; }
  std::size_t members_at() const { return owners_at() + OWNER_SIZE * owner_count; }
  std::size_t fields_at() const { return members_at() + MEMBER_SIZE * member_count; }
  std::size_t file_size() const { return fields_at() + FIELD_SIZE * field_count; }
  std::size_t record_entry(std::size_t n) const { return records_at() + RECORD_SIZE * n; }
  std::size_t owner_entry(std::size_t n) const { return owners_at() + OWNER_SIZE * n; }
  std::size_t member_entry(std::size_t n) const { return members_at() + MEMBER_SIZE * n; }
  std::size_t field_entry(std::size_t n) const { return fields_at() + FIELD_SIZE * n; }
};

// The bytes of text the format knows. A byte is printable when it shows as itself (the
// blank included); the prefix holds printable bytes other than the blank; a name holds those
// too, except the bytes that end a word of the source.
constexpr bool is_printable(unsigned char c) {
  return c >= 0x20 && c < 0x7F;
}
constexpr bool is_prefix_byte(unsigned char c) {
  return is_printable(c) && c != ' ';
}
constexpr bool is_name_byte(unsigned char c) {
  return is_prefix_byte(c) &&
         std::string_view("{}[];/").find(static_cast<char>(c)) == std::string_view::npos;
}

// The banner: the title and version, CR LF, the notice line (1 to 65 printable characters),
// BANNER_END, then zero bytes to its 96th.
inline constexpr std::string_view BANNER_TITLE = "Database Definition V";
inline constexpr std::string_view BANNER_LINE_END = "\r\n";
inline constexpr std::size_t MAX_NOTICE_LENGTH = 65;
inline constexpr std::string_view BANNER_END = "\r\n\x1a";
inline constexpr std::string_view BANNER_NOTICE =
    "Record, field and owner-member connection definitions";
static_assert(BANNER_NOTICE.size() >= 1 && BANNER_NOTICE.size() <= MAX_NOTICE_LENGTH);
static_assert(BANNER_TITLE.size() + DB_VERSION.size() + BANNER_LINE_END.size() + MAX_NOTICE_LENGTH +
                  BANNER_END.size() + 1 <=
              BANNER_SIZE);

// The zero bytes of a 32-byte name field, counted eight at a time: a reader that checks or
// shows every name of a file counts them for each. In each 64-bit word the first expression
// sets the top bit of exactly the bytes that are zero, whatever the byte order; shifted down
// to one per byte, the multiplication adds them up in the top byte.
inline std::size_t zero_bytes_of_name(const std::uint8_t* name) {
  constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full, ones = 0x0101010101010101ull;
  std::size_t zeros = 0;
  for (std::size_t at = 0; at < NAME_SIZE; at += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, name + at, sizeof word);
    const std::uint64_t zero_flags = ~(((word & low7) + low7) | word | low7);
    zeros += static_cast<std::size_t>(((zero_flags >> 7) * ones) >> 56);
  }
  return zeros;
}

// The 96 banner bytes of this version.
std::array<std::uint8_t, BANNER_SIZE> make_banner();

}  // namespace dbd
