// Header hazards on a source: the names and records that make the C header SCHEMAC writes
// fail to compile or mislead (the same rules DBDTOOL lint applies to a compiled file), each
// on the declaration it is about, so an editor and `check --lint` can point at it.
#pragma once

#include <string>
#include <vector>

#include "ddl/analysis.h"

namespace ddltool {

struct Hazard {
  ddl::Span span;    // the name of the record or field
  std::string text;  // `record "R": reason` or `record "R", field "F": reason`
};

// In declaration order, each record's own hazards before those of its fields.
std::vector<Hazard> find_hazards(const ddl::Analysis& analysis);

}  // namespace ddltool
