// DBDTOOL lint: each finding names the record, the field and the reason, and each is real:
// SCHEMAC's header of a schema with that one finding, included after <stddef.h> and
// <stdint.h> as a program would, fails to compile as C11, C++17, GNU C17 or GNU C++17 with
// -pedantic-errors, and the header of a schema without findings compiles in all four.
#include <cstdlib>

#include "tests/dbdtool/tool_harness.h"

namespace {

using testing_support::TempDir;

struct Compiled {
  std::string dbd, header;
};

Compiled compile_with_header(const std::string& source) {
  TempDir dir;
  dir.write("schema.ddl", source);
  auto run = testing_support::run_compiler(dir.file("schema"));
  EXPECT_EQ(run.status, 0) << run.printed;
  if (run.status != 0) return {};
  return {dir.read("schema.dbd"), dir.read("schema.h")};
}

// Whether a unit including the header compiles with the compiler and standard given.
bool header_compiles(const std::string& header, const std::string& compiler,
                     const std::string& options) {
  TempDir dir;
  dir.write("schema.h", header);
  dir.write("unit.c",
            "#include <stddef.h>\n#include <stdint.h>\n#include \"schema.h\"\n"
            "int main(void) { return 0; }\n");
  const std::string command = compiler + " " + options + " -pedantic-errors -fsyntax-only " +
                              dir.file("unit.c") + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

bool compiles_as_c_and_cpp(const std::string& header) {
  return header_compiles(header, "gcc", "-x c -std=c11") &&
         header_compiles(header, "g++", "-x c++ -std=c++17") &&
         header_compiles(header, "gcc", "-x c -std=gnu17") &&
         header_compiles(header, "g++", "-x c++ -std=gnu++17");
}

TEST(Lint, ACleanSchemaHasNoFindingsAndItsHeaderCompiles) {
  Compiled clean = compile_with_header(testing_support::kWorkedExample);
  TempDir dir;
  auto out = tool_test::run_on(dir, "lint", clean.dbd);
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.text, "");
  EXPECT_TRUE(compiles_as_c_and_cpp(clean.header));
}

TEST(Lint, EachFindingIsOneLineAndBreaksTheHeader) {
  struct Case {
    std::string source;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"prefix p; struct r { int a; long b; char a[3]; };",
       {"record \"r\", field 2 \"a\": repeats the name of field 0"}},
      {"prefix p; struct r { int a; long class; };",
       {"record \"r\", field 1 \"class\": a keyword of C++"}},
      {"prefix p; struct r { int a; short volatile; };",
       {"record \"r\", field 1 \"volatile\": a keyword of C and C++"}},
      {"prefix p; struct *r { int a; };", {"record \"*r\": not a C identifier"}},
      {"prefix p; struct r { int a.b; };", {"record \"r\", field 0 \"a.b\": not a C identifier"}},
      {"prefix p; struct r { int a; }; struct s { connect r; };",
       {"record \"s\": no fields: SCHEMAC's header holds an empty struct, which ISO C rejects "
        "and C++ sizes at 1 byte, not 0"}},
      {"prefix p; struct *s { };",
       {"record \"*s\": not a C identifier",
        "record \"*s\": no fields: SCHEMAC's header holds an empty struct, which ISO C rejects "
        "and C++ sizes at 1 byte, not 0"}},
      // The names the compilers or the standard headers define as macros, and reserved ones.
      {"prefix p; struct r { int a; long unix; };",
       {"record \"r\", field 1 \"unix\": a macro GNU C and C++ compilers predefine"}},
      {"prefix p; struct r { int INT8_WIDTH; };",
       {"record \"r\", field 0 \"INT8_WIDTH\": a name <stddef.h> or <stdint.h> declares or "
        "defines"}},
      {"prefix p; struct r { int __STDC__; };",
       {"record \"r\", field 0 \"__STDC__\": reserved to the compiler and its library (two "
        "leading underscores, or an underscore and a capital)"}},
      {"prefix p; struct _Pragma { int a; };",
       {"record \"_Pragma\": reserved to the compiler and its library (two leading underscores, "
        "or an underscore and a capital)"}},
      // Several in one file: by record, the record's own finding before its fields'.
      {"prefix p; struct b { int x; int x; }; struct a { };",
       {"record \"a\": no fields: SCHEMAC's header holds an empty struct, which ISO C rejects "
        "and C++ sizes at 1 byte, not 0",
        "record \"b\", field 1 \"x\": repeats the name of field 0"}},
  };
  for (const Case& c : cases) {
    Compiled compiled = compile_with_header(c.source);
    TempDir dir;
    auto out = tool_test::run_on(dir, "lint", compiled.dbd);
    EXPECT_EQ(out.status, 1) << c.source;
    EXPECT_EQ(tool_test::lines_of(out.text), c.lines) << c.source;
    EXPECT_FALSE(compiles_as_c_and_cpp(compiled.header)) << c.source << "\n" << compiled.header;
  }
}

}  // namespace
