// Header hazards on a source: the names and records that make the C header SCHEMAC writes
// fail to compile or mislead (the rules of dbd/c_names.h, which DBDTOOL lint applies to a
// compiled file), each on the declaration it is about, so an editor and `check --lint` can
// point at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dbd/c_names.h"
#include "ddl/analysis.h"

namespace ddltool {

// A source's names, as its analysis holds them, in declaration order.
class AnalysisNames final : public dbd::SchemaNames {
 public:
  explicit AnalysisNames(const ddl::Analysis& analysis) : analysis_(analysis) {}
  std::size_t record_count() const override { return analysis_.records.size(); }
  std::string_view record_name(std::size_t record) const override {
    return analysis_.records[record].name;
  }
  std::size_t field_count(std::size_t record) const override {
    return analysis_.records[record].field_count;
  }
  std::string_view field_name(std::size_t record, std::size_t field) const override {
    return analysis_.fields[analysis_.records[record].first_field + field].name;
  }

 private:
  const ddl::Analysis& analysis_;
};

using Hazard = dbd::HeaderHazard;

// The hazards of SCHEMAC's header, in declaration order; the first `at_most` of them.
std::vector<Hazard> find_hazards(const ddl::Analysis& analysis, std::size_t at_most = SIZE_MAX);

// Where the hazard stands: the name of its record or field.
ddl::Span hazard_span(const ddl::Analysis& analysis, const Hazard& hazard);

// `record "R": reason` or `record "R", field N "F": reason`.
std::string hazard_text(const ddl::Analysis& analysis, const Hazard& hazard);

}  // namespace ddltool
