// Encoding and decoding of definition file entries, byte by byte, little-endian.
#include "dbd/dbd_format.h"

#include <algorithm>
#include <cstring>

namespace dbd {

// The name starts all zero and takes at most 31 bytes, so byte 31 stays a NUL: a 40-character text
// keeps its first 31 characters.
Name make_name(std::string_view text) {
  Name name{};
  std::copy_n(text.begin(), std::min(text.size(), MAX_NAME_LENGTH), name.begin());
  return name;
}

// A field with no NUL yields all 32 bytes, so a name read from a faulty file can be one byte
// longer than make_name ever writes.
std::string_view name_text(const Name& name) {
  const char* nul = static_cast<const char*>(std::memchr(name.data(), 0, name.size()));
  return {name.data(), nul ? static_cast<std::size_t>(nul - name.data()) : name.size()};
}

// All 32 bytes are copied, the padding after the NUL included, so an entry decoded and encoded
// again keeps its bytes unchanged.
static void put_name(std::uint8_t* out, const Name& name) {
  std::memcpy(out, name.data(), NAME_SIZE);
}
static Name get_name(const std::uint8_t* in) {
  Name name;
  std::memcpy(name.data(), in, NAME_SIZE);
  return name;
}

// Zeroing the 128 bytes first leaves the reserved bytes from offset 110 zero; the other encoders
// write every byte of their entry through its offsets, so they need no such step.
void encode(const DbdHeader& h, std::uint8_t* out) {
  std::memset(out, 0, HEADER_SIZE);
  std::memcpy(out + header_at::banner, h.banner.data(), BANNER_SIZE);
  store_u16(out + header_at::record_count, h.record_count);
  store_u16(out + header_at::owner_count, h.owner_count);
  store_u16(out + header_at::member_count, h.member_count);
  store_u16(out + header_at::field_count, h.field_count);
  std::memcpy(out + header_at::prefix, h.prefix.data(), PREFIX_SIZE);
}

void encode(const DbdRecord& r, std::uint8_t* out) {
  store_u16(out + record_at::first_owner, r.first_owner);
  store_u16(out + record_at::owner_total, r.owner_total);
  store_u16(out + record_at::first_member, r.first_member);
  store_u16(out + record_at::member_total, r.member_total);
  store_u16(out + record_at::first_field, r.first_field);
  store_u16(out + record_at::field_total, r.field_total);
  store_u16(out + record_at::length, r.length);
  put_name(out + record_at::name, r.name);
}

void encode(const DbdOwner& o, std::uint8_t* out) {
  store_u16(out + owner_at::next_owner, o.next_owner);
  store_u16(out + owner_at::owner_record, o.owner_record);
}

void encode(const DbdMember& m, std::uint8_t* out) {
  store_u16(out + member_at::next_member, m.next_member);
  store_u16(out + member_at::member_record, m.member_record);
  store_u16(out + member_at::key_field, m.key_field);
  out[member_at::flags] = m.flags;
  out[member_at::reserved] = m.reserved;
}

// The length sits at the odd offset 1; store_u16 writes byte by byte, so no alignment is needed.
void encode(const DbdField& f, std::uint8_t* out) {
  out[field_at::type] = f.type;
  store_u16(out + field_at::length, f.length);
  store_u16(out + field_at::dimension, f.dimension);
  put_name(out + field_at::name, f.name);
  store_u16(out + field_at::key_number, f.key_number);
  out[field_at::key_flags] = f.key_flags;
}

// The reserved bytes are not read, so whatever they hold is not seen here.
DbdHeader decode_header(const std::uint8_t* in) {
  DbdHeader h;
  std::memcpy(h.banner.data(), in + header_at::banner, BANNER_SIZE);
  h.record_count = load_u16(in + header_at::record_count);
  h.owner_count = load_u16(in + header_at::owner_count);
  h.member_count = load_u16(in + header_at::member_count);
  h.field_count = load_u16(in + header_at::field_count);
  std::memcpy(h.prefix.data(), in + header_at::prefix, PREFIX_SIZE);
  return h;
}

DbdRecord decode_record(const std::uint8_t* in) {
  DbdRecord r;
  r.first_owner = load_u16(in + record_at::first_owner);
  r.owner_total = load_u16(in + record_at::owner_total);
  r.first_member = load_u16(in + record_at::first_member);
  r.member_total = load_u16(in + record_at::member_total);
  r.first_field = load_u16(in + record_at::first_field);
  r.field_total = load_u16(in + record_at::field_total);
  r.length = load_u16(in + record_at::length);
  r.name = get_name(in + record_at::name);
  return r;
}

DbdOwner decode_owner(const std::uint8_t* in) {
  // The braces follow the struct's member order: next_owner first, then owner_record.
  return {load_u16(in + owner_at::next_owner), load_u16(in + owner_at::owner_record)};
}

DbdMember decode_member(const std::uint8_t* in) {
  DbdMember m;
  m.next_member = load_u16(in + member_at::next_member);
  m.member_record = load_u16(in + member_at::member_record);
  m.key_field = load_u16(in + member_at::key_field);
  m.flags = in[member_at::flags];
  // The reserved byte is kept as it stands, so a reader can still see a non-zero value in it.
  m.reserved = in[member_at::reserved];
  return m;
}

DbdField decode_field(const std::uint8_t* in) {
  DbdField f;
  f.type = in[field_at::type];
  f.length = load_u16(in + field_at::length);
  f.dimension = load_u16(in + field_at::dimension);
  f.name = get_name(in + field_at::name);
  f.key_number = load_u16(in + field_at::key_number);
  f.key_flags = in[field_at::key_flags];
  return f;
}

Layout Layout::of(const DbdHeader& h) {
  // The 16-bit counts widen to size_t here, so section offsets such as 65,535 fields × 40 =
  // 2,621,400 bytes cannot overflow.
  return {h.record_count, h.owner_count, h.member_count, h.field_count};
}

std::array<std::uint8_t, BANNER_SIZE> make_banner() {
  // The header's static_assert keeps the five pieces and a NUL within 96 bytes (21 + 4 + 2 + 65 +
  // 3 + 1 at most), so these copies stay inside the array.
  std::array<std::uint8_t, BANNER_SIZE> banner{};
  std::size_t at = 0;
  // Each piece goes where the previous one ended, with no separator between them.
  auto put = [&](std::string_view text) {
    std::memcpy(banner.data() + at, text.data(), text.size());
    at += text.size();
  };
  put(BANNER_TITLE);
  put(DB_VERSION);
  put(BANNER_LINE_END);
  put(BANNER_NOTICE);
  put(BANNER_END);
  return banner;  // the terminating zero and the padding are already zero
}

}  // namespace dbd
