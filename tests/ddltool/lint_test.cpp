// Header hazards found on a source: repeated field names point at the first field of the name,
// whether a record has a few fields or many, and a repeat is reported as such rather than by
// the name's own hazard.
#include "ddltool/lint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> hazards_of(const std::string& source) {
  const ddl::Analysis a = ddl::analyze(source);
  std::vector<std::string> out;
  for (const ddltool::Hazard& h : ddltool::find_hazards(a))
    out.push_back(ddltool::hazard_text(a, h));
  return out;
}

TEST(Hazards, RepeatedFieldsInSmallAndLargeRecords) {
  // A record of a few fields, then one of forty: "f2" again at 5, 17 and 33; "while" at 20
  // (a keyword) and again at 39.
  std::string source = "prefix p;\nstruct s { long a; long class; long a; long class; };\n";
  source += "struct w {";
  for (int i = 0; i < 40; ++i) {
    std::string name = "f" + std::to_string(i);
    if (i == 5 || i == 17 || i == 33) name = "f2";
    if (i == 20 || i == 39) name = "while";
    source += " long " + name + ";";
  }
  source += " };\n";
  const std::vector<std::string> expected = {
      R"(record "s", field 1 "class": a keyword of C++)",
      R"(record "s", field 2 "a": repeats the name of field 0)",
      R"(record "s", field 3 "class": repeats the name of field 1)",
      R"(record "w", field 5 "f2": repeats the name of field 2)",
      R"(record "w", field 17 "f2": repeats the name of field 2)",
      R"(record "w", field 20 "while": a keyword of C and C++)",
      R"(record "w", field 33 "f2": repeats the name of field 2)",
      R"(record "w", field 39 "while": repeats the name of field 20)",
  };
  EXPECT_EQ(hazards_of(source), expected);
}

}  // namespace
