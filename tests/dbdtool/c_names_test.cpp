// Names that look like the limits <stdint.h> and <stddef.h> define are refused only when they
// are those limits: a schema's own LEN_MAX or COUNT_C is a usable name.
#include "dbdtool/c_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(CNames, LimitLookalikesAreUsableUnlessTheHeadersDefineThem) {
  struct Case {
    const char* name;
    bool refused;
  };
  const Case cases[] = {
      {"INT8_MAX", true},      {"UINT_LEAST16_WIDTH", true}, {"SIZE_MAX", true},
      {"WINT_MIN", true},      {"SIG_ATOMIC_WIDTH", true},   {"INT64_C", true},
      {"LEN_MAX", false},      {"COUNT_C", false},           {"SIZES_MAX", false},
      {"SIZE_MAXIMUM", false}, {"RECORD_WIDTH", false},      {"MAX_SIZE", false},
  };
  auto nothing_taken = [](std::string_view) { return std::optional<std::string>(); };
  for (const Case& c : cases) {
    std::optional<std::string> why = dbdtool::name_unusable(c.name, nothing_taken);
    EXPECT_EQ(why.has_value(), c.refused) << c.name << ": " << why.value_or("usable");
    if (why) {
      EXPECT_NE(why->find("<stdint.h>"), std::string::npos) << *why;
    }
  }
}

}  // namespace
