// Header hazards on the model of a source: the rules are dbd/c_names.h's, read through the
// analysis's names; what is added here is only where each finding stands in the source.
#include "ddltool/lint.h"

namespace ddltool {

std::vector<Hazard> find_hazards(const ddl::Analysis& analysis, std::size_t at_most) {
  return dbd::find_header_hazards(AnalysisNames(analysis), {}, at_most);
}

ddl::Span hazard_span(const ddl::Analysis& analysis, const Hazard& hazard) {
  const ddl::Record& record = analysis.records[hazard.record];
  if (!hazard.about_field()) return record.name_span;
  return analysis.fields[record.first_field + hazard.field].name_span;
}

std::string hazard_text(const ddl::Analysis& analysis, const Hazard& hazard) {
  return dbd::hazard_text(AnalysisNames(analysis), hazard);
}

}  // namespace ddltool
