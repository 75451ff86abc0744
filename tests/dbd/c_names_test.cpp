// The C naming rules and the header hazards: each fault in its order and words, names that
// look like the limits <stdint.h> and <stddef.h> define refused only when they are those
// limits, and the hazards of a schema found through its view of names, under the rules of
// SCHEMAC's header and of a header that defines macros and writes empty records as comments.
#include "dbd/c_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CNames, EachFaultInOrderAndWords) {
  struct Case {
    const char* name;
    dbd::NameFault fault;
    const char* words;
  };
  using F = dbd::NameFault;
  const Case cases[] = {
      {"record_1", F::none, ""},
      {"2x", F::not_identifier, "not a C identifier"},
      {"a-b", F::not_identifier, "not a C identifier"},
      {"", F::not_identifier, "not a C identifier"},
      {"while", F::keyword_of_c_and_cpp, "a keyword of C and C++"},
      {"restrict", F::keyword_of_c, "a keyword of C"},
      {"class", F::keyword_of_cpp, "a keyword of C++"},
      {"wchar_t", F::keyword_of_cpp, "a keyword of C++"},  // before <stddef.h>'s name
      {"__count", F::reserved, "reserved to the compiler and its library"},
      {"_Total", F::reserved, "reserved to the compiler and its library"},
      {"linux", F::predefined_macro, "a macro GNU C and C++ compilers predefine"},
      {"size_t", F::standard_header, "a name <stddef.h> or <stdint.h> declares or defines"},
      {"uint_fast8_t", F::standard_header, "a name <stddef.h> or <stdint.h> declares"},
      {"DBD_shop_H", F::header_macro, "a macro the header defines"},
  };
  const std::string_view taken[] = {"DBD_shop_H", "DBD_shop_CHECK"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dbd::name_fault(c.name, taken), c.fault);
    EXPECT_EQ(dbd::fault_text(c.fault).substr(0, std::string_view(c.words).size()), c.words);
    EXPECT_EQ(dbd::is_c_identifier(c.name), c.fault != F::not_identifier);
  }
  // Without the header's macros, its guard is a usable name.
  EXPECT_EQ(dbd::name_fault("DBD_shop_H"), F::none);
}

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
  for (const Case& c : cases) {
    const dbd::NameFault fault = dbd::name_fault(c.name);
    EXPECT_EQ(fault != dbd::NameFault::none, c.refused) << c.name;
    if (c.refused) {
      EXPECT_EQ(fault, dbd::NameFault::standard_header) << c.name;
    }
  }
}

// A definition of records holding only names.
void add_record(dbd::Definition& d, std::string name, std::vector<std::string> fields) {
  dbd::Record& r = d.records.emplace_back();
  r.name = std::move(name);
  for (std::string& field : fields)
    r.fields.emplace_back().name = std::move(field);
}

dbd::Definition schema() {
  dbd::Definition d;
  auto record = [&d](std::string name, std::vector<std::string> fields) {
    add_record(d, std::move(name), std::move(fields));
  };
  record("class", {});
  record("order", {"id", "DBD_shop_CHECK", "id", "int", "int"});
  record("empty", {});
  return d;
}

std::vector<std::string> texts(const dbd::SchemaNames& names, const dbd::HazardRules& rules,
                               std::size_t at_most = SIZE_MAX) {
  std::vector<std::string> out;
  for (const dbd::HeaderHazard& h : dbd::find_header_hazards(names, rules, at_most))
    out.push_back(dbd::hazard_text(names, h));
  return out;
}

TEST(HeaderHazards, UnderEachHeadersRules) {
  const dbd::Definition d = schema();
  const dbd::DefinitionNames names(d);
  const std::string no_fields =
      ": no fields: SCHEMAC's header holds an empty struct, which ISO C rejects and C++ sizes at "
      "1 byte, not 0";
  // SCHEMAC's header: records without fields are hazards; it defines no macros.
  const std::vector<std::string> schemac = {
      R"(record "class": a keyword of C++)",
      R"(record "class")" + no_fields,
      R"(record "order", field 2 "id": repeats the name of field 0)",
      R"(record "order", field 3 "int": a keyword of C and C++)",
      R"(record "order", field 4 "int": repeats the name of field 3)",
      R"(record "empty")" + no_fields,
  };
  EXPECT_EQ(texts(names, {}), schemac);
  EXPECT_EQ(texts(names, {}, 3), std::vector<std::string>(schemac.begin(), schemac.begin() + 3));
  // A header that writes empty records as comments and defines two macros.
  const std::string_view taken[] = {"DBD_shop_H", "DBD_shop_CHECK"};
  const std::vector<std::string> header = {
      R"(record "class": a keyword of C++)",
      R"(record "order", field 1 "DBD_shop_CHECK": a macro the header defines)",
      R"(record "order", field 2 "id": repeats the name of field 0)",
      R"(record "order", field 3 "int": a keyword of C and C++)",
      R"(record "order", field 4 "int": repeats the name of field 3)",
  };
  EXPECT_EQ(texts(names, {taken, false}), header);
}

TEST(HeaderHazards, NamesAreShownAsTheSpellingGivesThem) {
  dbd::Definition d;
  add_record(d, "a b", {"x\\y"});
  const dbd::DefinitionNames names(d);
  const std::vector<dbd::HeaderHazard> found = dbd::find_header_hazards(names);
  ASSERT_EQ(found.size(), 2u);
  auto bracketed = [](std::string_view name) { return "[" + std::string(name) + "]"; };
  EXPECT_EQ(dbd::hazard_text(names, found[1], bracketed),
            R"(record "[a b]", field 0 "[x\y]": not a C identifier)");
  EXPECT_EQ(dbd::hazard_text(names, found[1]),
            R"(record "a b", field 0 "x\y": not a C identifier)");
}

}  // namespace
