// diff: the changes between two definitions (dbd/compare.h), as DBDTOOL prints them: a group
// per subject, a line per change with its verdict and reason, and the tally.
#include "dbdtool/dbdtool.h"

namespace dbdtool {

namespace {

using Kind = dbd::Subject::Kind;

std::string heading(const Subject& subject) {
  return subject.kind == Kind::renumbering ? "renumbering" : "record " + printable(subject.record);
}

bool same_group(const Subject& a, const Subject& b) {
  bool a_record = a.kind != Kind::prefix && a.kind != Kind::renumbering;
  bool b_record = b.kind != Kind::prefix && b.kind != Kind::renumbering;
  return a_record == b_record && (a_record ? a.record == b.record : a.kind == b.kind);
}

}  // namespace

int print_changes(const std::vector<Change>& changes, io::Console& out) {
  std::size_t breaking = 0;
  const Subject* group = nullptr;
  for (const Change& c : changes) {
    const char* verdict = c.breaking ? "breaking" : "compatible";
    if (c.subject.kind == Kind::prefix) {
      out.print("prefix: %s: %s -- %s\n", verdict, c.what.c_str(), c.reason.c_str());
    } else {
      if (!group || !same_group(*group, c.subject)) out.print("%s:\n", heading(c.subject).c_str());
      out.print("  %s: %s%s -- %s\n", verdict, dbd::item_words(c.subject).c_str(), c.what.c_str(),
                c.reason.c_str());
    }
    group = &c.subject;
    breaking += c.breaking;
  }
  if (changes.empty())
    out.write("no changes\n");
  else
    out.print("%zu change%s: %zu breaking, %zu compatible\n", changes.size(),
              changes.size() == 1 ? "" : "s", breaking, changes.size() - breaking);
  return breaking ? kFound : kOk;
}

}  // namespace dbdtool
