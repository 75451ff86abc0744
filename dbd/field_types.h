// The field types: one row per type a field can be declared with, holding everything every
// program needs to know about it (the type byte of the definition file, the source keywords,
// the C type of the generated header and the size of one element). The compiler, the header
// writer, the lister, the checker and DBDTOOL all read this table and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dbd {

// Type bits of DbdField::type: one base type bit, optionally with the unsigned bit.
inline constexpr std::uint8_t TYPE_CHAR = 0x01;
inline constexpr std::uint8_t TYPE_INT = 0x02;
inline constexpr std::uint8_t TYPE_SHORT = 0x04;
inline constexpr std::uint8_t TYPE_LONG = 0x08;
inline constexpr std::uint8_t TYPE_FLOAT = 0x10;
inline constexpr std::uint8_t TYPE_DOUBLE = 0x20;
inline constexpr std::uint8_t TYPE_UNSIGNED = 0x80;

struct FieldType {
  std::uint8_t bits;  // the type byte of a field entry
  // The keywords that declare it in the source, one blank apart. The lister and DBDTOOL show a
  // type with the same words.
  std::string_view keywords;
  // The member type of the generated C header. Today it is the same text as the keywords,
  // since the language took its types from C; a header for another compiler may differ.
  std::string_view c_type;
  // The member type of DBDTOOL's header for today's compilers: a type of exactly
  // element_size bytes there, since `int` and `long` no longer have the sizes the format
  // gives them (<stdint.h> supplies the fixed-width ones).
  std::string_view fixed_c_type;
  std::uint16_t element_size;  // bytes of one element; a field is `dimension` of them
};

// Every type a compiled file can hold, and no other. The order is that of the compiler's
// statement table, which is derived from it: the unsigned forms first, "unsigned" alone after
// the others that start with it, then the six base types.
inline constexpr FieldType FIELD_TYPES[] = {
    {TYPE_UNSIGNED | TYPE_CHAR, "unsigned char", "unsigned char", "unsigned char", 1},
    {TYPE_UNSIGNED | TYPE_INT, "unsigned int", "unsigned int", "uint16_t", 2},
    {TYPE_UNSIGNED | TYPE_SHORT, "unsigned short", "unsigned short", "uint16_t", 2},
    {TYPE_UNSIGNED | TYPE_LONG, "unsigned long", "unsigned long", "uint32_t", 4},
    {TYPE_UNSIGNED, "unsigned", "unsigned", "uint16_t", 2},
    {TYPE_CHAR, "char", "char", "char", 1},
    {TYPE_INT, "int", "int", "int16_t", 2},
    {TYPE_SHORT, "short", "short", "int16_t", 2},
    {TYPE_LONG, "long", "long", "int32_t", 4},
    {TYPE_FLOAT, "float", "float", "float", 4},
    {TYPE_DOUBLE, "double", "double", "double", 8},
};
inline constexpr std::size_t FIELD_TYPE_COUNT = std::size(FIELD_TYPES);

namespace field_types_detail {
// The row number of every byte, FIELD_TYPE_COUNT for a byte no compiled file holds: looked up
// for every field a reader checks or shows, so it is a table rather than a search.
constexpr std::array<std::uint8_t, 256> row_of_every_byte() {
  std::array<std::uint8_t, 256> rows{};
  for (std::size_t bits = 0; bits < rows.size(); ++bits) {
    std::size_t n = 0;
    while (n < FIELD_TYPE_COUNT && FIELD_TYPES[n].bits != bits)
      ++n;
    rows[bits] = static_cast<std::uint8_t>(n);
  }
  return rows;
}
inline constexpr std::array<std::uint8_t, 256> ROW_OF_BYTE = row_of_every_byte();
}  // namespace field_types_detail

// The row number of a type byte in FIELD_TYPES, or FIELD_TYPE_COUNT for a byte no compiled
// file holds.
constexpr std::size_t field_type_index(std::uint8_t bits) {
  return field_types_detail::ROW_OF_BYTE[bits];
}

// The row of a type byte, or nullptr for a byte no compiled file holds.
constexpr const FieldType* find_field_type(std::uint8_t bits) {
  std::size_t n = field_type_index(bits);
  return n < FIELD_TYPE_COUNT ? &FIELD_TYPES[n] : nullptr;
}

// Whether a type byte is one a compiled file can hold. (Comparing a pointer into the table
// with nullptr is no constant expression under some sanitizer builds; the index is.)
constexpr bool is_valid_type(std::uint8_t bits) {
  return field_type_index(bits) < FIELD_TYPE_COUNT;
}

namespace field_types_detail {
// A fixed-width type of <stdint.h> ("int16_t", "uint32_t") names its width in bits and its
// signedness: they must be the row's element size and unsigned bit. Other types (char,
// float, double) are taken at their word.
constexpr bool fixed_type_fits(const FieldType& row) {
  std::string_view type = row.fixed_c_type;
  bool is_unsigned = type.substr(0, 1) == "u";
  std::string_view rest = type.substr(is_unsigned ? 1 : 0);
  if (rest.substr(0, 3) != "int" || type.size() < 6 || type.substr(type.size() - 2) != "_t")
    return true;
  std::size_t bits = 0;
  for (char digit : rest.substr(3, rest.size() - 5))
    bits = bits * 10 + static_cast<std::size_t>(digit - '0');
  return bits == 8u * row.element_size && is_unsigned == ((row.bits & TYPE_UNSIGNED) != 0);
}

// Each row's bits are one base type bit, or the unsigned bit with at most one base bit; the
// keywords say "unsigned" exactly when the unsigned bit is set; no two rows share their bits;
// an unsigned type is stored in as many bytes as its base type.
constexpr bool rows_consistent() {
  for (std::size_t i = 0; i < FIELD_TYPE_COUNT; ++i) {
    const FieldType& row = FIELD_TYPES[i];
    std::uint8_t base = row.bits & ~TYPE_UNSIGNED;
    if (base & (base - 1)) return false;
    if (base == 0 && row.bits != TYPE_UNSIGNED) return false;
    bool says_unsigned = row.keywords.substr(0, 8) == "unsigned";
    if (says_unsigned != ((row.bits & TYPE_UNSIGNED) != 0)) return false;
    if (row.element_size == 0 || row.c_type.empty() || row.fixed_c_type.empty()) return false;
    if (!fixed_type_fits(row)) return false;
    for (std::size_t j = 0; j < FIELD_TYPE_COUNT; ++j) {
      if (j != i && FIELD_TYPES[j].bits == row.bits) return false;
      // An unsigned type is stored in as many bytes as its base type.
      if (base != 0 && FIELD_TYPES[j].bits == base &&
          FIELD_TYPES[j].element_size != row.element_size)
        return false;
    }
  }
  return true;
}
}  // namespace field_types_detail
static_assert(field_types_detail::rows_consistent());
static_assert(FIELD_TYPE_COUNT == 11);
// "unsigned" alone is an unsigned int.
static_assert(find_field_type(TYPE_UNSIGNED)->element_size ==
              find_field_type(TYPE_INT)->element_size);

}  // namespace dbd
