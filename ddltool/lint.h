// Header hazards on a source: the names and records that make the C header SCHEMAC writes
// fail to compile or mislead (the same rules DBDTOOL lint applies to a compiled file), each
// on the declaration it is about, so an editor and `check --lint` can point at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ddl/analysis.h"

namespace ddltool {

// One finding, kept as what it is about rather than as its text: a source with a hazard on
// every record holds a few words per record, and the text is made when it is shown.
struct Hazard {
  enum class Kind : std::uint8_t {
    record_name,     // the record's name is unusable in a header
    no_fields,       // the record has no fields
    field_name,      // the field's name is unusable in a header
    repeated_field,  // the field repeats the name of an earlier field of its record
  };
  ddl::Span span;             // the name of the record or field
  std::uint32_t record = 0;   // declaration index
  std::uint32_t field = 0;    // the field's position among its record's fields
  std::uint32_t earlier = 0;  // repeated_field: the position of the earlier field
  Kind kind = Kind::no_fields;
};

// In declaration order, each record's own hazards before those of its fields; the first
// `at_most` of them.
std::vector<Hazard> find_hazards(const ddl::Analysis& analysis, std::size_t at_most = SIZE_MAX);

// `record "R": reason` or `record "R", field N "F": reason`.
std::string hazard_text(const ddl::Analysis& analysis, const Hazard& hazard);

}  // namespace ddltool
