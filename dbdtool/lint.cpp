// lint: what makes SCHEMAC's own header fail to compile or mislead. That header includes
// nothing and declares nothing but the structs, so only the names themselves (see
// c_names.h) and records without fields can break it.
#include <algorithm>

#include "dbdtool/c_names.h"
#include "dbdtool/dbdtool.h"

namespace dbdtool {

namespace {

std::optional<std::string> nothing_taken(std::string_view) {
  return std::nullopt;
}

}  // namespace

int lint(const Definition& definition, io::Console& out) {
  std::vector<NameProblem> problems = find_name_problems(definition, nothing_taken);
  for (std::size_t n = 0; n < definition.records.size(); ++n)
    if (definition.records[n].fields.empty())
      problems.push_back({n, std::nullopt, std::string(NO_FIELDS_REASON)});
  // In record order, each record's own findings before its fields'.
  std::stable_sort(problems.begin(), problems.end(),
                   [](const NameProblem& a, const NameProblem& b) {
                     if (a.record != b.record) return a.record < b.record;
                     return !a.field && b.field;
                   });
  for (const NameProblem& p : problems)
    out.print("%s\n", describe(definition, p).c_str());
  return problems.empty() ? kOk : kFound;
}

}  // namespace dbdtool
