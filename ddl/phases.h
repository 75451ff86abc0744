// The phases of an analysis, in the order analyze runs them: scanning (scanner.h), parsing
// with the declaration rules of the model, numbering the records and resolving the
// connections. Descriptions are found when asked for (Analysis::description).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "ddl/analysis.h"
#include "ddl/diagnostics.h"

namespace ddl {

// Reads the tokens into the model, reporting as the compiler does, to the end of the source.
// With `index_as_declared`, each record goes into the name index as it is declared and a
// record defined twice is reported there; without it the index is left to be built after.
void parse(Analysis& analysis, Reporter& reporter, bool index_as_declared);

// Fills Analysis::name_order and each record's number.
void number_records(Analysis& analysis);

// Finds every connection's member and key field, through the name index (built by then);
// reports the members that do not exist and,
// when the source has no error, builds the owner and member chains.
void resolve(Analysis& analysis, Reporter& reporter);

// The `length` bytes at `p` (at most eight) as a little-endian number, the bytes after them
// zero: eight bytes by one load, fewer by two overlapping loads (the bytes both put in the
// same place are the same), so that no byte after the name is read.
inline std::uint64_t load_word(const char* p, std::size_t length) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (length >= 8) {
      std::memcpy(&word, p, 8);
    } else if (length >= 4) {
      std::uint32_t low = 0, high = 0;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + length - 4, 4);
      word = low | std::uint64_t{high} << (8 * (length - 4));
    } else if (length > 0) {
      auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
      word =
          byte(0) | byte(length / 2) << (8 * (length / 2)) | byte(length - 1) << (8 * (length - 1));
    }
  } else {
    std::memcpy(&word, p, std::min<std::size_t>(length, 8));
  }
  return word;
}

// Whether two names are the same bytes: their lengths first; then a name of eight bytes or
// more by its first eight and its last eight (overlapping), both by one load each, and only a
// name longer than sixteen bytes by a call for the rest; a shorter one by its first byte, then
// the call. Names are short and mostly differ in length or in their first bytes.
inline bool same_name(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  if (n >= 8) {
    auto eight = [](const char* p) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, 8);
      return word;
    };
    if (eight(a.data()) != eight(b.data()) || eight(a.data() + n - 8) != eight(b.data() + n - 8))
      return false;
    return n <= 16 || std::memcmp(a.data() + 8, b.data() + 8, n - 16) == 0;
  }
  if (n == 0 || a[0] != b[0]) return n == 0;
  return std::memcmp(a.data(), b.data(), n) == 0;
}

// The name index behind Analysis::find_record.
class NameIndex {
 public:
  // An empty index with room for `records` records.
  static void reserve(Analysis& analysis, std::size_t records);
  // Adds the record unless one of its name is there; returns whether it was added.
  static bool insert(Analysis& analysis, std::uint32_t record);
  // Every record of the analysis, in declaration order; false when two share a name.
  static bool build(Analysis& analysis);
  static std::int32_t find(const Analysis& analysis, std::string_view name);
};

}  // namespace ddl
