// lint: what makes SCHEMAC's own header fail to compile or mislead. That header includes
// nothing and declares nothing but the structs, so only the names themselves and records
// without fields can break it (the rules are dbd/c_names.h's).
#include "dbd/c_names.h"
#include "dbdtool/dbdtool.h"

namespace dbdtool {

int lint(const Definition& definition, io::Console& out) {
  const dbd::DefinitionNames names(definition);
  const std::vector<dbd::HeaderHazard> hazards = dbd::find_header_hazards(names);
  for (const dbd::HeaderHazard& hazard : hazards)
    out.print("%s\n", dbd::hazard_text(names, hazard, printable).c_str());
  return hazards.empty() ? kOk : kFound;
}

}  // namespace dbdtool
