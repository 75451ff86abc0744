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

std::vector<Hazard> find_hazards(const ddl::Analysis& analysis) {
  std::vector<Hazard> hazards;
  for (const ddl::Record& record : analysis.records) {
    const std::string subject = "record " + quoted(record.name);
    if (auto why = dbdtool::name_unusable(record.name, nothing_taken))
      hazards.push_back({record.name_span, subject + ": " + *why});
    if (record.field_count == 0)
      hazards.push_back(
          {record.name_span, subject + ": " + std::string(dbdtool::NO_FIELDS_REASON)});
    std::map<std::string_view, std::size_t> seen;
    std::size_t position = 0;
    for (const ddl::Field& field : analysis.fields_of(record)) {
      const std::string where =
          subject + ", field " + std::to_string(position) + " " + quoted(field.name) + ": ";
      auto [first, fresh] = seen.emplace(field.name, position++);
      if (!fresh)
        hazards.push_back({field.name_span,
                           where + "repeats the name of field " + std::to_string(first->second)});
      else if (auto why = dbdtool::name_unusable(field.name, nothing_taken))
        hazards.push_back({field.name_span, where + *why});
    }
  }
  return hazards;
}

}  // namespace ddltool
