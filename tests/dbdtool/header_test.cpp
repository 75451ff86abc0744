// DBDTOOL header: the header of the bundled example and of schemas holding every type and
// dimension compiles without a warning as C11 and C++17 with GCC and clang (and with -m32
// where the 32-bit libraries are installed), and a program built from it finds every size
// and offset equal to the file's at run time; names that cannot make a header are refused.
#include <cstdlib>
#include <sstream>

#include "dbd/c_names.h"
#include "dbd/field_types.h"
#include "tests/dbdtool/tool_harness.h"

namespace {

using testing_support::TempDir;
using tool_test::run_on;

// A record per type with a plain and an array field, laid out so that no member falls on
// its natural alignment; a record of arrays only; a record without fields; keys.
std::string every_type_source() {
  std::string source = "prefix types;\n";
  for (std::size_t i = 0; i < dbd::FIELD_TYPE_COUNT; ++i) {
    std::string type(dbd::FIELD_TYPES[i].keywords);
    source += "struct t" + std::to_string(i) + " { key unsigned char tag; " + type +
              " one; char gap[3]; key " + type + " many[7]; connect empty; };\n";
  }
  source += "struct empty { };\n";
  source += "struct arrays { double d[2]; char c[1]; long l[65]; unsigned u[3]; };\n";
  return source;
}

struct Toolchain {
  std::string compiler;
  std::string language;  // "c" or "c++"
  std::string standard;
  bool m32;
  std::string label() const { return compiler + " " + standard + (m32 ? " -m32" : ""); }
};

std::vector<Toolchain> toolchains() {
  std::vector<Toolchain> all;
  for (bool m32 : {false, true}) {
    all.push_back({"gcc", "c", "-std=c11", m32});
    all.push_back({"g++", "c++", "-std=c++17", m32});
    all.push_back({"clang", "c", "-std=c11", m32});
    all.push_back({"clang++", "c++", "-std=c++17", m32});
  }
  return all;
}

int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the compiler is there and, for -m32, has the 32-bit libraries: it builds a program.
bool can_build(const TempDir& dir, const Toolchain& t) {
  dir.write("probe.c", "#include <stdint.h>\n#include <stdio.h>\nint main(void) { return 0; }\n");
  return shell(t.compiler + " -x " + t.language + (t.m32 ? " -m32" : "") + " " +
               dir.file("probe.c") + " -o " + dir.file("probe") + " >/dev/null 2>&1") == 0;
}

// Whether the program can_build made runs here: a kernel without 32-bit support cannot run
// a -m32 program, though it builds one.
bool can_run(const TempDir& dir) {
  return testing_support::run_program(dir.file("probe"), {}).status == 0;
}

// The table layout_check.c reads: a line per record and per field.
std::string layout_table(const dbdtool::Definition& d) {
  std::string table;
  for (const dbdtool::Record& r : d.records) {
    table += (r.fields.empty() ? "EMPTY(" : "RECORD(") + r.name + ")\n";
    for (std::size_t f = 0; f < r.fields.size(); ++f)
      table += "FIELD(" + r.name + ", " + r.fields[f].name + ", " + std::to_string(f) + ")\n";
  }
  return table;
}

dbdtool::Definition definition_of(const std::string& image) {
  io::Console quiet;
  auto d = dbdtool::read_definition(image, quiet, "schema.dbd");
  EXPECT_TRUE(d) << quiet.text();
  return d ? *d : dbdtool::Definition{};
}

void build_and_run(const std::string& name, const std::string& image) {
  TempDir dir;
  auto header = run_on(dir, "header", image);
  ASSERT_EQ(header.status, 0) << header.text;
  dir.write("schema.h", header.text);
  dir.write("schema.dbd", image);
  dbdtool::Definition d = definition_of(image);
  std::size_t fields = 0;
  for (const auto& r : d.records)
    fields += r.fields.size();
  dir.write("layout_table.inc", layout_table(d));
  const std::string expected = std::to_string(d.records.size()) + " records and " +
                               std::to_string(fields) + " fields compared, 0 mismatches\n";
  std::vector<std::string> skipped, not_run;
  for (const Toolchain& t : toolchains()) {
    if (!can_build(dir, t)) {
      skipped.push_back(t.label());
      continue;
    }
    SCOPED_TRACE(name + " with " + t.label());
    // The header's checks of sizes and offsets fail this compilation if the layout differs.
    const std::string compile = t.compiler + " -x " + t.language + " " + t.standard +
                                (t.m32 ? " -m32" : "") + " -Wall -Wextra -pedantic -Werror -I" +
                                dir.path() + " " + testing_support::kSourceRoot +
                                "/tests/dbdtool/layout_check.c -o " + dir.file("check");
    ASSERT_EQ(shell(compile), 0) << compile;
    if (!can_run(dir)) {
      not_run.push_back(t.label());
      continue;
    }
    auto run = testing_support::run_program(dir.file("check"), {dir.file("schema.dbd")});
    EXPECT_EQ(run.status, 0) << run.stdout_text;
    EXPECT_EQ(run.stdout_text, expected);
  }
  for (const std::string& s : skipped)
    std::printf(
        "[ SKIPPED  ] %s: %s cannot build here (not installed, or no 32-bit "
        "libraries: gcc-multilib)\n",
        name.c_str(), s.c_str());
  for (const std::string& s : not_run)
    std::printf("[ SKIPPED  ] %s: built with %s, but this machine cannot run what it builds\n",
                name.c_str(), s.c_str());
  // Native GCC is the one toolchain every build of this suite has.
  EXPECT_TRUE(std::find(skipped.begin(), skipped.end(), "gcc -std=c11") == skipped.end());
}

TEST(Header, LibraryCompilesEverywhereAndMatchesTheFile) {
  build_and_run("library", tool_test::library_example());
}

TEST(Header, EveryTypeAndDimensionCompilesEverywhereAndMatchesTheFile) {
  build_and_run("every type", testing_support::compile(every_type_source()));
}

TEST(Header, UsesTheFixedWidthTypeOfEachRow) {
  TempDir dir;
  auto out = run_on(dir, "header", testing_support::compile(every_type_source()));
  ASSERT_EQ(out.status, 0);
  for (std::size_t i = 0; i < dbd::FIELD_TYPE_COUNT; ++i) {
    std::string type(dbd::FIELD_TYPES[i].fixed_c_type);
    EXPECT_NE(out.text.find("struct t" + std::to_string(i) + " {\n    unsigned char tag;\n    " +
                            type + " one;\n    char gap[3];\n    " + type + " many[7];\n};\n"),
              std::string::npos)
        << type;
  }
  EXPECT_NE(out.text.find("/* struct empty: the record has no fields and is 0 bytes long. */"),
            std::string::npos);
  EXPECT_NE(out.text.find("    empty_RECORD = 1,\n"), std::string::npos) << out.text;
}

// The prefix is quoted in the opening comment: one holding "*/" or "/*" would end or nest it
// and is refused; '/' and '*' apart are kept, the macros spelling them in hex, and the header
// compiles without a warning.
TEST(Header, APrefixThatWouldEndOrNestTheOpeningCommentIsRefused) {
  for (const std::string prefix : {"a*/", "a/*", "/*/", "*/*"}) {
    std::string image = testing_support::compile("prefix a_b; struct r { int a; };");
    image.replace(image.find("a_b"), 3, prefix);
    TempDir dir;
    auto out = run_on(dir, "header", image);
    EXPECT_EQ(out.status, 1) << prefix;
    EXPECT_EQ(out.text, "") << prefix;
    EXPECT_EQ(out.errors, "prefix \"" + prefix +
                              "\": holds \"/*\" or \"*/\", which would nest or end the header's "
                              "opening comment\n");
  }
  std::string image = testing_support::compile("prefix a_b; struct r { int a; };");
  image.replace(image.find("a_b"), 3, "*a/");
  TempDir dir;
  auto out = run_on(dir, "header", image);
  ASSERT_EQ(out.status, 0) << out.errors;
  EXPECT_NE(out.text.find("database \"*a/\""), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("#ifndef DBD__2Aa_2F_H\n"), std::string::npos) << out.text;
  dir.write("schema.h", out.text);
  dir.write("unit.c", "#include \"schema.h\"\n");
  EXPECT_EQ(
      shell("gcc -std=c11 -Wall -Wextra -pedantic -Werror -fsyntax-only " + dir.file("unit.c")), 0);
}

// The checks are what stands between a wrong layout and a silent one: a member one size off
// stops the compilation.
TEST(Header, AWrongLayoutDoesNotCompile) {
  TempDir dir;
  auto out = run_on(dir, "header", tool_test::library_example());
  ASSERT_EQ(out.status, 0);
  std::string wrong = out.text;
  const std::string member = "    int16_t branch_no;\n";
  ASSERT_NE(wrong.find(member), std::string::npos);
  wrong.replace(wrong.find(member), member.size(), "    int32_t branch_no;\n");
  dir.write("schema.h", wrong);
  dir.write("unit.c", "#include \"schema.h\"\n");
  const std::string compile = "gcc -std=c11 -c -o /dev/null " + dir.file("unit.c") + " 2>&1";
  dir.write("schema.h", out.text);
  EXPECT_EQ(shell(compile + " >/dev/null"), 0);
  dir.write("schema.h", wrong);
  EXPECT_EQ(shell(compile + " | grep -q 'size of struct branch'"), 0) << "no size failure";
  EXPECT_NE(shell(compile + " >/dev/null"), 0);
}

const std::string kReserved =
    "reserved to the compiler and its library (two leading underscores, or an underscore and "
    "a capital)";

// One line per name that cannot be used, and nothing else.
TEST(Header, RefusesNamesThatCannotMakeAHeader) {
  struct Case {
    std::string source;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"prefix p; struct r { int a; long a; char b; char a; };",
       {"record \"r\", field 1 \"a\": repeats the name of field 0",
        "record \"r\", field 3 \"a\": repeats the name of field 0"}},
      {"prefix p; struct class { int new; int do2; };",
       {"record \"class\": a keyword of C++",
        "record \"class\", field 0 \"new\": a keyword of C++"}},
      {"prefix p; struct r { int restrict; int _Bool; int bool; };",
       {"record \"r\", field 0 \"restrict\": a keyword of C",
        "record \"r\", field 1 \"_Bool\": a keyword of C",
        "record \"r\", field 2 \"bool\": a keyword of C and C++"}},
      {"prefix p; struct *a { int b$; int a.b; int 1x; };",
       {"record \"*a\": not a C identifier", "record \"*a\", field 0 \"b$\": not a C identifier",
        "record \"*a\", field 1 \"a.b\": not a C identifier",
        "record \"*a\", field 2 \"1x\": not a C identifier"}},
      {"prefix p; struct int16_t { int NULL; int INT16_MAX; int uint_least8_t; int DBD_p_H; "
       "int DBD_p_CHECK; int INT_RECORD; int SIZE_WIDTH; int INT8_WIDTH; int WINT_MIN; "
       "int SIZE; int INT; };",
       {"record \"int16_t\": a name <stddef.h> or <stdint.h> declares or defines",
        "record \"int16_t\", field 0 \"NULL\": a name <stddef.h> or <stdint.h> declares or "
        "defines",
        "record \"int16_t\", field 1 \"INT16_MAX\": a name <stddef.h> or <stdint.h> declares or "
        "defines",
        "record \"int16_t\", field 2 \"uint_least8_t\": a name <stddef.h> or <stdint.h> declares "
        "or defines",
        "record \"int16_t\", field 3 \"DBD_p_H\": a macro the header defines",
        "record \"int16_t\", field 4 \"DBD_p_CHECK\": a macro the header defines",
        "record \"int16_t\", field 6 \"SIZE_WIDTH\": a name <stddef.h> or <stdint.h> declares or "
        "defines",
        "record \"int16_t\", field 7 \"INT8_WIDTH\": a name <stddef.h> or <stdint.h> declares or "
        "defines",
        "record \"int16_t\", field 8 \"WINT_MIN\": a name <stddef.h> or <stdint.h> declares or "
        "defines"}},
      {"prefix p; struct unix { int linux; int i386; int __STDC__; int _Pragma; int __x; "
       "int _X; int _x; int x__; };",
       {"record \"unix\": a macro GNU C and C++ compilers predefine",
        "record \"unix\", field 0 \"linux\": a macro GNU C and C++ compilers predefine",
        "record \"unix\", field 1 \"i386\": a macro GNU C and C++ compilers predefine",
        "record \"unix\", field 2 \"__STDC__\": " + kReserved,
        "record \"unix\", field 3 \"_Pragma\": " + kReserved,
        "record \"unix\", field 4 \"__x\": " + kReserved,
        "record \"unix\", field 5 \"_X\": " + kReserved}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    auto out = run_on(dir, "header", testing_support::compile(c.source));
    EXPECT_EQ(out.status, 1) << c.source;
    EXPECT_EQ(tool_test::lines_of(out.errors), c.lines) << c.source;
    EXPECT_EQ(out.text, "") << c.source;
  }
}

// The include guard and the check macro come from the prefix; a byte that cannot be in an
// identifier is spelled in hex, so prefixes that differ give different macros.
TEST(Header, MacroNamesFromAnyPrefix) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"lib", "DBD_lib_H"},
                                                                  {"a_b", "DBD_a_5Fb_H"},
                                                                  {"a-b", "DBD_a_2Db_H"},
                                                                  {"12345", "DBD_12345_H"}};
  for (const auto& [prefix, guard] : cases) {
    TempDir dir;
    auto out = run_on(dir, "header",
                      testing_support::compile("prefix " + prefix + "; struct r { int a; };"));
    EXPECT_EQ(out.status, 0);
    EXPECT_NE(out.text.find("#ifndef " + guard + "\n#define " + guard + "\n"), std::string::npos)
        << out.text;
  }
}

// The names the compilers and <stddef.h> and <stdint.h> define as macros in their GNU modes
// (where g++ always defines _GNU_SOURCE, and gcc and clang predefine unix and linux), each
// asked of the compilers themselves: every one that is an identifier of the program's own is
// refused, and the bundled example's header compiles in those modes without a warning.
TEST(Header, EveryMacroOfTheCompilersInGnuModesIsRefused) {
  TempDir dir;
  dir.write("unit.c", "#include <stddef.h>\n#include <stdint.h>\n");
  const std::vector<std::string> modes = {"gcc -x c -std=gnu11",     "gcc -x c -std=gnu17",
                                          "g++ -x c++ -std=gnu++17", "g++ -x c++ -std=c++17",
                                          "clang -x c -std=gnu17",   "clang++ -x c++ -std=gnu++17",
                                          "gcc -x c -std=gnu17 -m32"};
  std::size_t asked = 0;
  for (const std::string& mode : modes) {
    const std::string macros = dir.file("macros.txt");
    if (shell(mode + " -dM -E " + dir.file("unit.c") + " -o " + macros + " 2>/dev/null") != 0)
      continue;  // not installed, or no 32-bit headers
    ++asked;
    std::istringstream lines(testing_support::read_file(macros));
    std::string define, name;
    std::size_t refused = 0;
    while (lines >> define >> name) {
      std::string rest;
      std::getline(lines, rest);
      name = name.substr(0, name.find('('));
      EXPECT_NE(dbd::name_fault(name), dbd::NameFault::none) << mode << ": " << name;
      ++refused;
    }
    EXPECT_GT(refused, 100u) << mode;
  }
  EXPECT_GE(asked, 1u);

  auto out = run_on(dir, "header", tool_test::library_example());
  ASSERT_EQ(out.status, 0);
  dir.write("schema.h", out.text);
  dir.write("unit.c", "#include \"schema.h\"\n");
  for (const std::string mode : {"gcc -x c -std=gnu17", "g++ -x c++ -std=gnu++17"})
    EXPECT_EQ(shell(mode + " -Wall -Wextra -pedantic -Werror -fsyntax-only " + dir.file("unit.c")),
              0)
        << mode;
}

}  // namespace
