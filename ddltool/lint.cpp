// Header hazards on the model of a source. The naming rules are DBDTOOL's (tool/c_names.h);
// what is added here is only where each finding stands in the source.
#include "ddltool/lint.h"

#include <algorithm>
#include <optional>
#include <span>

#include "dbdtool/c_names.h"

namespace ddltool {

namespace {

std::optional<std::string> nothing_taken(std::string_view) {
  return std::nullopt;
}
// Made once rather than for every name asked about.
const dbdtool::TakenBy NOTHING_TAKEN = nothing_taken;

// For each field of a record, the position of the first field of its name (its own when it
// is the first). A record has a few fields, and they are compared with those before them; a
// record of many is sorted by name instead, so that the work stays near its size.
void find_first_of_names(std::span<const ddl::Field> fields, std::vector<std::uint32_t>& first,
                         std::vector<std::uint32_t>& by_name) {
  constexpr std::size_t kCompared = 16;
  const auto count = static_cast<std::uint32_t>(fields.size());
  first.resize(count);
  if (count <= kCompared) {
    for (std::uint32_t i = 0; i < count; ++i) {
      first[i] = i;
      for (std::uint32_t j = 0; j < i; ++j)
        if (fields[j].name == fields[i].name) {
          first[i] = j;
          break;
        }
    }
    return;
  }
  by_name.resize(count);
  for (std::uint32_t i = 0; i < count; ++i)
    by_name[i] = i;
  std::stable_sort(by_name.begin(), by_name.end(), [&fields](std::uint32_t a, std::uint32_t b) {
    return fields[a].name < fields[b].name;
  });
  for (std::uint32_t i = 0; i < count; ++i)
    first[by_name[i]] = i > 0 && fields[by_name[i - 1]].name == fields[by_name[i]].name
                            ? first[by_name[i - 1]]
                            : by_name[i];
}

std::string quoted(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

}  // namespace

std::vector<Hazard> find_hazards(const ddl::Analysis& analysis, std::size_t at_most) {
  using Kind = Hazard::Kind;
  std::vector<Hazard> hazards;
  std::vector<std::uint32_t> first, by_name;
  for (std::uint32_t r = 0; r < analysis.records.size() && hazards.size() < at_most; ++r) {
    const ddl::Record& record = analysis.records[r];
    if (dbdtool::name_unusable(record.name, NOTHING_TAKEN))
      hazards.push_back({record.name_span, r, 0, 0, Kind::record_name});
    if (record.field_count == 0) hazards.push_back({record.name_span, r, 0, 0, Kind::no_fields});
    const std::span<const ddl::Field> fields = analysis.fields_of(record);
    find_first_of_names(fields, first, by_name);
    for (std::uint32_t position = 0; position < fields.size(); ++position) {
      const ddl::Field& field = fields[position];
      if (first[position] != position)
        hazards.push_back({field.name_span, r, position, first[position], Kind::repeated_field});
      else if (dbdtool::name_unusable(field.name, NOTHING_TAKEN))
        hazards.push_back({field.name_span, r, position, 0, Kind::field_name});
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
    return text + ": " + dbdtool::name_unusable(record.name, NOTHING_TAKEN).value_or("");
  if (hazard.kind == Kind::no_fields) return text + ": " + std::string(dbdtool::NO_FIELDS_REASON);
  const ddl::Field& field = analysis.fields_of(record)[hazard.field];
  text += ", field " + std::to_string(hazard.field) + " " + quoted(field.name) + ": ";
  if (hazard.kind == Kind::repeated_field)
    return text + "repeats the name of field " + std::to_string(hazard.earlier);
  return text + dbdtool::name_unusable(field.name, NOTHING_TAKEN).value_or("");
}

}  // namespace ddltool
