// Header hazards on the model of a source. The naming rules are DBDTOOL's (tool/c_names.h);
// what is added here is only where each finding stands in the source.
#include "ddltool/lint.h"

#include <map>
#include <optional>

#include "tool/c_names.h"

namespace ddltool {

namespace {

std::optional<std::string> nothing_taken(std::string_view) {
  return std::nullopt;
}

std::string quoted(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

}  // namespace

std::vector<Hazard> find_hazards(const ddl::Analysis& analysis, std::size_t at_most) {
  using Kind = Hazard::Kind;
  std::vector<Hazard> hazards;
  for (std::uint32_t r = 0; r < analysis.records.size() && hazards.size() < at_most; ++r) {
    const ddl::Record& record = analysis.records[r];
    if (dbdtool::name_unusable(record.name, nothing_taken))
      hazards.push_back({record.name_span, r, 0, 0, Kind::record_name});
    if (record.field_count == 0) hazards.push_back({record.name_span, r, 0, 0, Kind::no_fields});
    std::map<std::string_view, std::uint32_t> seen;
    std::uint32_t position = 0;
    for (const ddl::Field& field : analysis.fields_of(record)) {
      auto [first, fresh] = seen.emplace(field.name, position);
      if (!fresh)
        hazards.push_back({field.name_span, r, position, first->second, Kind::repeated_field});
      else if (dbdtool::name_unusable(field.name, nothing_taken))
        hazards.push_back({field.name_span, r, position, 0, Kind::field_name});
      ++position;
    }
  }
  if (hazards.size() > at_most) hazards.resize(at_most);
  return hazards;
}

std::string hazard_text(const ddl::Analysis& analysis, const Hazard& hazard) {
  using Kind = Hazard::Kind;
  const ddl::Record& record = analysis.records[hazard.record];
  std::string text = "record " + quoted(record.name);
  if (hazard.kind == Kind::record_name)
    return text + ": " + dbdtool::name_unusable(record.name, nothing_taken).value_or("");
  if (hazard.kind == Kind::no_fields) return text + ": " + std::string(dbdtool::NO_FIELDS_REASON);
  const ddl::Field& field = analysis.fields_of(record)[hazard.field];
  text += ", field " + std::to_string(hazard.field) + " " + quoted(field.name) + ": ";
  if (hazard.kind == Kind::repeated_field)
    return text + "repeats the name of field " + std::to_string(hazard.earlier);
  return text + dbdtool::name_unusable(field.name, nothing_taken).value_or("");
}

}  // namespace ddltool
