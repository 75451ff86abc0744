// Record layout: how long a field is, where it starts within its record and how long the
// record is. Fields follow one another in declaration order with no padding and no alignment:
// a field of `dimension` elements takes dimension times its type's element size and starts
// where the field before it ends, and a record is as long as its fields together. The
// compiler's model lays records out with these functions, the decoded definition reads offsets
// back with them and the checker holds a file to them, so that every program that shows an
// offset or a length (both headers, DBDTOOL, the editor's hover, the documentation) shows the
// same number. They are inline and cheap enough to call for every field of the largest source.
#pragma once

#include <cstdint>

#include "dbd/field_types.h"

namespace dbd {

// A dimension, a field's length and a record's length are 16-bit fields of the file.
inline constexpr std::uint32_t MAX_DIMENSION = 0xFFFF;
inline constexpr std::uint32_t MAX_FIELD_LENGTH = 0xFFFF;
inline constexpr std::uint32_t MAX_RECORD_LENGTH = 0xFFFF;

// What keeps a declared dimension from making a field, tested in this order.
enum class DimensionFault : std::uint8_t {
  none,
  zero,            // an array of no elements
  too_many,        // more than MAX_DIMENSION elements
  field_too_long,  // the field would be longer than MAX_FIELD_LENGTH bytes
};

// The fault of a dimension as written, which may be any number of ten digits or fewer (the
// product below cannot pass 64 bits once the count is within MAX_DIMENSION).
constexpr DimensionFault dimension_fault(std::uint64_t dimension, std::uint16_t element_size) {
  if (dimension == 0) return DimensionFault::zero;
  if (dimension > MAX_DIMENSION) return DimensionFault::too_many;
  if (dimension * element_size > MAX_FIELD_LENGTH) return DimensionFault::field_too_long;
  return DimensionFault::none;
}

// The bytes of a field of `dimension` elements of `element_size` bytes. Any two 16-bit
// factors fit 32 bits; a field within the limits also fits its 16-bit length.
constexpr std::uint32_t field_length(std::uint16_t element_size, std::uint16_t dimension) {
  return std::uint32_t{element_size} * dimension;
}
constexpr std::uint32_t field_length(const FieldType& type, std::uint16_t dimension) {
  return field_length(type.element_size, dimension);
}

// One record's fields laid out one after another, as they are appended.
//
// The size is kept in 64 bits, so it never wraps: a source may declare any number of fields
// (the front end goes on past the file's 65,535), each of up to MAX_FIELD_LENGTH bytes, and
// 2^64 bytes of fields take more source than any machine holds.
class RecordLayout {
 public:
  struct Placed {
    std::uint64_t offset;  // where the field starts within its record
    // Whether the record's length, as its 16-bit field holds it, still has room for the field.
    // The compiler refuses a field that does not fit; after one, the held length has wrapped
    // and a later field may fit again, though the record is too long all the same.
    bool fits;
  };

  // Places a field of `length` bytes after the fields placed so far.
  constexpr Placed append(std::uint16_t length) {
    Placed placed{size_, stored_length() + std::uint32_t{length} <= MAX_RECORD_LENGTH};
    size_ += length;
    return placed;
  }

  // The bytes of every field placed so far.
  constexpr std::uint64_t size() const { return size_; }
  // The size as the record's 16-bit length holds it: the size itself within the limit.
  constexpr std::uint16_t stored_length() const { return static_cast<std::uint16_t>(size_); }
  // Whether the record is no longer than a definition file allows.
  constexpr bool within_limit() const { return size_ <= MAX_RECORD_LENGTH; }

 private:
  std::uint64_t size_ = 0;
};

}  // namespace dbd
