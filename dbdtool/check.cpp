// check: every rule of the format, on each file given.
#include "dbd/checker.h"
#include "dbdtool/dbdtool.h"

namespace dbdtool {

namespace {
// Findings printed per file; one more is looked for to tell that the list was cut.
constexpr std::size_t kShown = 100;
}  // namespace

int run_check(const std::vector<std::string>& files, io::Console& out, io::Console& err,
              io::FileSystem& fs) {
  bool all_sound = true;
  for (const std::string& path : files) {
    // On a terminal the two streams show each file's lines in the order of the files.
    out.flush();
    err.flush();
    std::optional<std::string> image = load_definition(fs, err, path);
    if (!image) {
      all_sound = false;
      continue;
    }
    std::vector<dbd::Violation> findings = dbd::check_definition(*image, kShown + 1);
    if (findings.empty()) {
      out.print("%s: ok\n", path.c_str());
      continue;
    }
    all_sound = false;
    for (std::size_t i = 0; i < findings.size() && i < kShown; ++i)
      out.print("%s: %s\n", path.c_str(), findings[i].text().c_str());
    if (findings.size() > kShown)
      out.print("%s: more faults follow; only the first %zu are shown\n", path.c_str(), kShown);
  }
  return all_sound ? kOk : kFound;
}

}  // namespace dbdtool
