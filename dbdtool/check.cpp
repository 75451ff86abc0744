// check: every rule of the format, on each file given, through libdbd's list of findings.
#include "dbd.h"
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
    std::vector<dbd_diagnostic> findings(kShown + 1);
    std::size_t found = 0;
    const dbd_status status =
        dbd_check_memory(image->data(), image->size(), findings.data(), findings.size(), &found);
    if (status == DBD_OK) {
      out.print("%s: ok\n", path.c_str());
      continue;
    }
    all_sound = false;
    if (status != DBD_INVALID) {
      err.print("%s: %s\n", path.c_str(), dbd_status_text(status));
      continue;
    }
    for (std::size_t i = 0; i < found && i < kShown; ++i)
      out.print("%s: %s\n", path.c_str(), findings[i].text);
    if (found > kShown)
      out.print("%s: more faults follow; only the first %zu are shown\n", path.c_str(), kShown);
  }
  return all_sound ? kOk : kFound;
}

}  // namespace dbdtool
