// The phases of an analysis, in the order analyze runs them: scanning (scanner.h), parsing
// with the declaration rules of the model, numbering the records and resolving the
// connections. Descriptions are found when asked for (Analysis::description).
#pragma once

#include <cstdint>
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

// Finds every connection's member and key field; reports the members that do not exist and,
// when the source has no error, builds the owner and member chains.
void resolve(Analysis& analysis, Reporter& reporter);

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
