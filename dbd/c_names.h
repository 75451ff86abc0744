// What a C or C++ header may call its structs and members, and the header hazards of a
// schema: the names and records that make a header fail to compile or mislead. The compiler's
// warning on names that are no C identifiers asks the identifier test here; DBDTOOL finds the
// hazards on a decoded definition (lint, header) and DDLTOOL on a source (check --lint, the
// language server), each through a small view of the schema's names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dbd/definition.h"

namespace dbd {

// What each byte can be in a C identifier: 2 a letter or '_', 1 a digit, 0 neither.
constexpr std::array<std::uint8_t, 256> make_c_identifier_bytes() {
  std::array<std::uint8_t, 256> bytes{};
  for (int c = 0; c < 256; ++c)
    bytes[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ? 2
               : c >= '0' && c <= '9'                                       ? 1
                                                                            : 0;
  return bytes;
}
inline constexpr std::array<std::uint8_t, 256> C_IDENTIFIER_BYTE = make_c_identifier_bytes();
static_assert(C_IDENTIFIER_BYTE['_'] == 2 && C_IDENTIFIER_BYTE['z'] == 2 &&
              C_IDENTIFIER_BYTE['0'] == 1 && C_IDENTIFIER_BYTE['$'] == 0 &&
              C_IDENTIFIER_BYTE[0xE9] == 0);

// Whether the name is a C identifier: a letter or '_', then letters, digits and '_'. Inline:
// the compiler asks it of every name it declares.
constexpr bool is_c_identifier(std::string_view name) {
  if (name.empty() || C_IDENTIFIER_BYTE[static_cast<unsigned char>(name[0])] != 2) return false;
  for (char c : name.substr(1))
    if (C_IDENTIFIER_BYTE[static_cast<unsigned char>(c)] == 0) return false;
  return true;
}

// Why a header cannot use a name as a struct tag or member for C and C++ alike.
enum class NameFault : std::uint8_t {
  none,
  not_identifier,
  keyword_of_c_and_cpp,
  keyword_of_c,
  keyword_of_cpp,
  reserved,          // to the compiler and its library
  predefined_macro,  // by GNU compilers in their default modes
  standard_header,   // declared or defined by <stddef.h> or <stdint.h>
  header_macro,      // a macro the header itself defines
};

// The first fault of the name, in the order above: the identifiers in `taken` are the macros
// the header defines.
NameFault name_fault(std::string_view name, std::span<const std::string_view> taken = {});

// The fault in words, one line without the name.
std::string_view fault_text(NameFault fault);

// The names of a schema as the hazard rules read them: its records in order, each with its
// fields in order.
class SchemaNames {
 public:
  virtual std::size_t record_count() const = 0;
  virtual std::string_view record_name(std::size_t record) const = 0;
  virtual std::size_t field_count(std::size_t record) const = 0;
  virtual std::string_view field_name(std::size_t record, std::size_t field) const = 0;

 protected:
  ~SchemaNames() = default;
};

// A decoded definition's names.
class DefinitionNames final : public SchemaNames {
 public:
  explicit DefinitionNames(const Definition& definition) : definition_(definition) {}
  std::size_t record_count() const override { return definition_.records.size(); }
  std::string_view record_name(std::size_t record) const override {
    return definition_.records[record].name;
  }
  std::size_t field_count(std::size_t record) const override {
    return definition_.records[record].fields.size();
  }
  std::string_view field_name(std::size_t record, std::size_t field) const override {
    return definition_.records[record].fields[field].name;
  }

 private:
  const Definition& definition_;
};

// One finding, kept as what it is about rather than as its text: a schema with a hazard on
// every record holds a few words per record, and the text is made when it is shown.
struct HeaderHazard {
  enum class Kind : std::uint8_t {
    record_name,     // the record's name is unusable (`fault` says why)
    no_fields,       // the record has no fields
    field_name,      // the field's name is unusable (`fault` says why)
    repeated_field,  // the field repeats the name of an earlier field of its record
  };
  std::uint32_t record = 0;   // its position among the records
  std::uint32_t field = 0;    // field_name, repeated_field: its position among the fields
  std::uint32_t earlier = 0;  // repeated_field: the position of the earlier field
  Kind kind = Kind::no_fields;
  NameFault fault = NameFault::none;
  bool about_field() const { return kind == Kind::field_name || kind == Kind::repeated_field; }
};

// Which hazards a header has: the macros it defines, and whether a record without fields is
// one (SCHEMAC's header writes an empty struct, which ISO C rejects and C++ sizes at 1 byte).
struct HazardRules {
  std::span<const std::string_view> taken;
  bool empty_records = true;
};

// In record order, each record's own hazards (its name, then its lack of fields) before
// those of its fields, in field order; a repeated name is reported as such rather than by its
// own fault. The first `at_most` of them.
std::vector<HeaderHazard> find_header_hazards(const SchemaNames& names,
                                              const HazardRules& rules = {},
                                              std::size_t at_most = SIZE_MAX);

// `record "R": reason` or `record "R", field N "F": reason`, each name as `spell` shows it
// (as it is, without one).
using Spelling = std::string (*)(std::string_view name);
std::string hazard_text(const SchemaNames& names, const HeaderHazard& hazard,
                        Spelling spell = nullptr);

}  // namespace dbd
