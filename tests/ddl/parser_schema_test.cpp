// The parser and the schema model: sources to the diagnostics they print and the records,
// fields and connections they leave in the model, including every recovery path.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddl/analysis.h"
#include "tests/ddl/front_harness.h"

namespace {

using front_test::parse_text;
using front_test::Parsed;

// The warning printed once when the first token is not "prefix"; each case puts its own "Line (n)
// " in front of it, and the model then carries the prefix "test".
const std::string kNoPrefix = "Warning (100) : \"prefix\" not defined, assuming \"test\"\n";

// One source, together with the exact text its diagnostics print, the model dump it should leave,
// and whether the compiler reports itself stopped. stopped defaults to false, so cases that run to
// a normal end can leave it out.
struct ParseCase {
  std::string name;
  std::string source;
  std::string printed;
  std::string model;
  bool stopped = false;
};

// Parses through parse_text and compares all three results exactly. The trace names the case,
// because every test runs all its cases in one loop.
void check(const ParseCase& c) {
  SCOPED_TRACE(c.name);
  Parsed got = parse_text(c.source);
  EXPECT_EQ(got.printed, c.printed);
  EXPECT_EQ(got.model, c.model);
  EXPECT_EQ(got.stopped, c.stopped);
}

// The prefix statement, and what happens when it is missing or malformed.
TEST(Parser, PrefixStatement) {
  // Thirty-one bytes is the length the identifier warning cuts a too-long word to. The case below
  // appends "5" to make a 32-byte word.
  const std::string id31 = "abcdefghijklmnopqrstuvwxyz01234";
  // Two cases expect the scanner diagnostic twice, once before and once after the missing-prefix
  // warning: the first token is read once as a possible prefix and again as the expected struct
  // keyword. A prefix name, whether a word or digits, is cut to its first five bytes. A keyword or
  // semicolon where the name belongs leaves the prefix empty. Without its semicolon, the prefix
  // takes the struct keyword as the semicolon, so A's header fails and only B is kept.
  const std::vector<ParseCase> cases = {
      {"missing prefix after blank lines and a comment",
       "\n/* head\n */\n\nstruct A {\n  int x[0];\n};\n",
       "Line (5) " + kNoPrefix + "Line (6) Error (108) : invalid constant \"0\"\n",
       "prefix \"test\" records 1 fields 1 connections 0\n"
       "A first_field 0 fields 1 length 2\n"
       "  x type 0x02 length 2 dimension 1 key 0/0\n"},
      {"first token not prefix is scanned twice (long identifier)", id31 + "5 { };",
       "Line (1) Warning (102) : identifier too long \"" + id31 + "\"\nLine (1) " + kNoPrefix +
           "Line (1) Warning (102) : identifier too long \"" + id31 +
           "\"\nLine (1) Error (103) : expecting \"struct\" key word\n",
       "prefix \"test\" records 0 fields 0 connections 0\n"},
      {"first token not prefix is scanned twice (long constant)", "12345678901 };",
       "Line (1) Error (106) : constant too big \"12345678901\"\nLine (1) " + kNoPrefix +
           "Line (1) Error (106) : constant too big \"12345678901\"\n"
           "Line (1) Error (103) : expecting \"struct\" key word\n",
       "prefix \"test\" records 0 fields 0 connections 0\n"},
      {"long prefix is cut to five", "prefix abcdefgh;\nstruct A { char c; };",
       "Line (1) Warning (101) : prefix too long, truncating to \"abcde\"\n",
       "prefix \"abcde\" records 1 fields 1 connections 0\n"
       "A first_field 0 fields 1 length 1\n"
       "  c type 0x01 length 1 dimension 1 key 0/0\n"},
      {"prefix of exactly five", "prefix abcde; struct A { };", "",
       "prefix \"abcde\" records 1 fields 0 connections 0\n"
       "A first_field 0 fields 0 length 0\n"},
      {"numeric prefix", "prefix 12345; struct A { };", "",
       "prefix \"12345\" records 1 fields 0 connections 0\n"
       "A first_field 0 fields 0 length 0\n"},
      {"eleven-digit prefix", "prefix 12345678901; struct A { };",
       "Line (1) Error (106) : constant too big \"12345678901\"\n"
       "Line (1) Warning (101) : prefix too long, truncating to \"12345\"\n",
       "prefix \"12345\" records 1 fields 0 connections 0\n"
       "A first_field 0 fields 0 length 0\n"},
      {"keyword as prefix", "prefix struct;\nstruct A { char c; };",
       "Line (1) Error (101) : unexpected token \"struct\"\n",
       "prefix \"\" records 1 fields 1 connections 0\n"
       "A first_field 0 fields 1 length 1\n"
       "  c type 0x01 length 1 dimension 1 key 0/0\n"},
      {"prefix without a name skips into the first body",
       "prefix ;\nstruct A {\n int x;\n int y;\n};",
       "Line (1) Error (101) : unexpected token \";\"\n"
       "Line (4) Error (103) : expecting \"struct\" key word\n",
       "prefix \"\" records 0 fields 0 connections 0\n"},
      {"prefix without semicolon eats the struct keyword",
       "prefix abc\nstruct A { int x; };\nstruct B { char c; };",
       "Line (2) Error (102) : expecting semicolon\n"
       "Line (2) Error (103) : expecting \"struct\" key word\n",
       "prefix \"abc\" records 1 fields 1 connections 0\n"
       "B first_field 0 fields 1 length 1\n"
       "  c type 0x01 length 1 dimension 1 key 0/0\n"},
  };
  for (const ParseCase& c : cases)
    check(c);
}

// Struct headers and bodies, and how the parser gets back on its feet.
TEST(Parser, HeadersBodiesAndRecovery) {
  std::string fifty_one;
  std::string fifty_one_printed;
  for (int i = 1; i <= 51; ++i) {
    fifty_one += "x" + std::to_string(i) + ";\n";
    fifty_one_printed += "Line (" + std::to_string(i + 2) + ") Error (101) : unexpected token \"x" +
                         std::to_string(i) + "\"\n";
  }
  const std::vector<ParseCase> cases = {
      {"rejected statements",
       "prefix p;\nstruct A {\n key x;\n unsigned float f;\n x;\n int ok1;\n"
       " connect A key;\n connect B C;\n char c[x];\n long l[2;\n int y;\n struct;\n"
       " int ;\n int z;\n int ok2;\n};",
       "Line (3) Error (101) : unexpected token \"x\"\n"
       "Line (4) Error (101) : unexpected token \"float\"\n"
       "Line (5) Error (101) : unexpected token \"x\"\n"
       "Line (7) Error (101) : unexpected token \";\"\n"
       "Line (9) Error (101) : unexpected token \"x\"\n"
       "Line (10) Error (101) : unexpected token \";\"\n"
       "Line (12) Error (101) : unexpected token \"struct\"\n"
       "Line (13) Error (101) : unexpected token \";\"\n",
       "prefix \"p\" records 1 fields 2 connections 0\n"
       "A first_field 0 fields 2 length 4\n"
       "  ok1 type 0x02 length 2 dimension 1 key 0/0\n"
       "  ok2 type 0x02 length 2 dimension 1 key 0/0\n"},
      {"stray bytes are unexpected tokens", "prefix p;\nstruct A { int a*b; int c; / ; int d; };",
       "Line (2) Error (101) : unexpected token \"a\"\n"
       "Line (2) Error (101) : unexpected token \"/\"\n",
       "prefix \"p\" records 1 fields 2 connections 0\n"
       "A first_field 0 fields 2 length 4\n"
       "  c type 0x02 length 2 dimension 1 key 0/0\n"
       "  d type 0x02 length 2 dimension 1 key 0/0\n"},
      {"missing semicolon before the closing brace",
       "prefix p;\nstruct A { int x };\nstruct B { char c; };\nstruct C { long l; };",
       "Line (2) Error (101) : unexpected token \"}\"\n"
       "Line (3) Error (101) : unexpected token \"struct\"\n",
       "prefix \"p\" records 2 fields 1 connections 0\n"
       "A first_field 0 fields 0 length 0\n"
       "C first_field 0 fields 1 length 4\n"
       "  l type 0x08 length 4 dimension 1 key 0/0\n"},
      {"closing brace followed by a word", "prefix p;\nstruct A { int x; } x\nstruct B { };",
       "Line (2) Error (102) : expecting semicolon\n",
       "prefix \"p\" records 2 fields 1 connections 0\n"
       "A first_field 0 fields 1 length 2\n"
       "  x type 0x02 length 2 dimension 1 key 0/0\n"
       "B first_field 0 fields 0 length 0\n"},
      {"closing brace followed by the next struct",
       "prefix p;\nstruct A { int x; }\nstruct B { char c; };\nstruct C { };",
       "Line (3) Error (102) : expecting semicolon\n"
       "Line (3) Error (103) : expecting \"struct\" key word\n",
       "prefix \"p\" records 2 fields 1 connections 0\n"
       "A first_field 0 fields 1 length 2\n"
       "  x type 0x02 length 2 dimension 1 key 0/0\n"
       "C first_field 0 fields 0 length 0\n"},
      {"header without a name, header without a brace",
       "prefix p;\nstruct 5 { int x; };\nstruct A int x; };\nstruct B { char c; };",
       "Line (2) Error (104) : expecting identifier\n"
       "Line (3) Error (105) : expecting '{'\n",
       "prefix \"p\" records 2 fields 1 connections 0\n"
       "A first_field 0 fields 0 length 0\n"
       "B first_field 0 fields 1 length 1\n"
       "  c type 0x01 length 1 dimension 1 key 0/0\n"},
      {"statement at the top level", "prefix p;\nint x;\nstruct A { int y; };\nstruct B { };",
       "Line (2) Error (103) : expecting \"struct\" key word\n",
       "prefix \"p\" records 1 fields 0 connections 0\n"
       "B first_field 0 fields 0 length 0\n"},
      {"fifty-one errors stop the compiler; the parse goes on",
       "prefix p;\nstruct A {\n" + fifty_one + "int z[0];\n};",
       fifty_one_printed + "Fatal Error : maximum number of errors exceeded, stop compilation\n",
       "prefix \"p\" records 1 fields 1 connections 0\n"
       "A first_field 0 fields 1 length 2\n"
       "  z type 0x02 length 2 dimension 1 key 0/0\n",
       true},
      {"over-long field name is cut", "prefix p; struct A { int " + std::string(40, 'n') + "; };",
       "Line (1) Warning (102) : identifier too long \"" + std::string(31, 'n') + "\"\n",
       "prefix \"p\" records 1 fields 1 connections 0\n"
       "A first_field 0 fields 1 length 2\n"
       "  " +
           std::string(31, 'n') + " type 0x02 length 2 dimension 1 key 0/0\n"},
  };
  // After a closing brace, a stray word is taken in place of the semicolon, but a following struct
  // keyword is consumed instead, which costs that record. A header with a bad name is dropped,
  // while one missing its brace is still recorded empty. Once fifty-one errors are counted, only
  // the fatal line follows them: z[0] prints nothing, yet z is still recorded with dimension 1.
  for (const ParseCase& c : cases)
    check(c);
}

// The end of the source is allowed only where a struct header would begin.
TEST(Parser, EndOfSource) {
  const std::string eof = "Error (100) : unexpected end of file\n";
  const std::string none = "prefix \"p\" records 0 fields 0 connections 0\n";
  const std::string a_only =
      "prefix \"p\" records 1 fields 0 connections 0\nA first_field 0 fields 0 length 0\n";
  // Every case but the first stops the compiler. Records whose name was read before the end stay
  // in the model. An empty source prints no missing-prefix warning yet still carries "test", while
  // a prefix keyword with no name after it leaves the prefix empty. The byte 0x1A ends the source,
  // so the brace and semicolon behind it are never read, but x is kept.
  const std::vector<ParseCase> cases = {
      {"after the last closing brace and semicolon", "prefix p; struct A { };\n\n", "", a_only},
      {"empty source", "", "Line (1) " + eof, "prefix \"test\" records 0 fields 0 connections 0\n",
       true},
      {"only comments and blanks", "/* nothing */\n\n", "Line (3) " + eof,
       "prefix \"test\" records 0 fields 0 connections 0\n", true},
      {"after prefix", "prefix", "Line (1) " + eof,
       "prefix \"\" records 0 fields 0 connections 0\n", true},
      {"after the prefix name", "prefix p\n", "Line (2) " + eof, none, true},
      {"after struct", "prefix p; struct", "Line (1) " + eof, none, true},
      {"after the record name", "prefix p; struct A", "Line (1) " + eof, a_only, true},
      {"after the opening brace", "prefix p; struct A {", "Line (1) " + eof, a_only, true},
      {"inside a statement", "prefix p; struct A { int x", "Line (1) " + eof, a_only, true},
      {"after the closing brace", "prefix p; struct A { }", "Line (1) " + eof, a_only, true},
      {"inside a comment in a body", "prefix p; struct A { /* int x; };", "Line (1) " + eof, a_only,
       true},
      {"recovery reads past the last brace", "prefix p;\nint x; }\n",
       "Line (2) Error (103) : expecting \"struct\" key word\nLine (3) " + eof, none, true},
      {"end marker inside a body", "prefix p; struct A { int x; \x1A };", "Line (1) " + eof,
       "prefix \"p\" records 1 fields 1 connections 0\nA first_field 0 fields 1 length 2\n"
       "  x type 0x02 length 2 dimension 1 key 0/0\n",
       true},
  };
  for (const ParseCase& c : cases)
    check(c);
}

// Records in name order, fields with their dimensions, lengths and key numbers.
TEST(Schema, RecordsAndFields) {
  // Names sort by byte value, so upper case comes before the underscore and the underscore before
  // lower case. first_field counts fields across records in declaration order, not name order: Z's
  // fields are 0 and 1, B's is 2, C's is 3, and an empty record shows 0. The key column gives the
  // field's number among its record's keys, then 1 for a key field; so e at 2/1 is A's third key,
  // and A's length 21 is 2 + 2 + 1 + 2 × 8.
  const std::vector<ParseCase> cases = {
      {"records sort by byte value",
       "prefix p; struct b {}; struct B {}; struct _ {}; struct AB {}; struct A {};"
       " struct Zeta {}; struct alpha {};",
       "",
       "prefix \"p\" records 7 fields 0 connections 0\n"
       "A first_field 0 fields 0 length 0\n"
       "AB first_field 0 fields 0 length 0\n"
       "B first_field 0 fields 0 length 0\n"
       "Zeta first_field 0 fields 0 length 0\n"
       "_ first_field 0 fields 0 length 0\n"
       "alpha first_field 0 fields 0 length 0\n"
       "b first_field 0 fields 0 length 0\n"},
      {"first_field follows declaration order",
       "prefix p; struct Z { int a; int b; }; struct B { char c; }; struct E { };"
       " struct C { long d; };",
       "",
       "prefix \"p\" records 4 fields 4 connections 0\n"
       "B first_field 2 fields 1 length 1\n"
       "  c type 0x01 length 1 dimension 1 key 0/0\n"
       "C first_field 3 fields 1 length 4\n"
       "  d type 0x08 length 4 dimension 1 key 0/0\n"
       "E first_field 0 fields 0 length 0\n"
       "Z first_field 0 fields 2 length 4\n"
       "  a type 0x02 length 2 dimension 1 key 0/0\n"
       "  b type 0x02 length 2 dimension 1 key 0/0\n"},
      {"key numbers count per record",
       "prefix p; struct A { key int a; int b; key char c; key double e[2]; };"
       " struct B { key long d; };",
       "",
       "prefix \"p\" records 2 fields 5 connections 0\n"
       "A first_field 0 fields 4 length 21\n"
       "  a type 0x02 length 2 dimension 1 key 0/1\n"
       "  b type 0x02 length 2 dimension 1 key 0/0\n"
       "  c type 0x01 length 1 dimension 1 key 1/1\n"
       "  e type 0x20 length 16 dimension 2 key 2/1\n"
       "B first_field 4 fields 1 length 4\n"
       "  d type 0x08 length 4 dimension 1 key 0/1\n"},
      {"dimension limits",
       "prefix p;\n"
       "struct A { char z[0]; };\n"
       "struct B { char m[65535]; };\n"
       "struct C { char n[65536]; char o[9999999999]; };\n"
       "struct D { int p[32767]; };\n"
       "struct E { int q[32768]; double r[8191]; };\n"
       "struct F { double s[8192]; char t[0000000001]; char u[00000]; };\n",
       "Line (2) Error (108) : invalid constant \"0\"\n"
       "Line (4) Error (109) : maximum size of a constant is 65535\n"
       "Line (4) Error (109) : maximum size of a constant is 65535\n"
       "Line (6) Error (110) : maximum size of a field is 65535\n"
       "Line (7) Error (110) : maximum size of a field is 65535\n"
       "Line (7) Error (108) : invalid constant \"00000\"\n",
       "prefix \"p\" records 6 fields 10 connections 0\n"
       "A first_field 0 fields 1 length 1\n"
       "  z type 0x01 length 1 dimension 1 key 0/0\n"
       "B first_field 1 fields 1 length 65535\n"
       "  m type 0x01 length 65535 dimension 65535 key 0/0\n"
       "C first_field 2 fields 2 length 2\n"
       "  n type 0x01 length 1 dimension 1 key 0/0\n"
       "  o type 0x01 length 1 dimension 1 key 0/0\n"
       "D first_field 4 fields 1 length 65534\n"
       "  p type 0x02 length 65534 dimension 32767 key 0/0\n"
       "E first_field 5 fields 2 length 65530\n"
       "  q type 0x02 length 2 dimension 1 key 0/0\n"
       "  r type 0x20 length 65528 dimension 8191 key 0/0\n"
       "F first_field 7 fields 3 length 10\n"
       "  s type 0x20 length 8 dimension 1 key 0/0\n"
       "  t type 0x01 length 1 dimension 1 key 0/0\n"
       "  u type 0x01 length 1 dimension 1 key 0/0\n"},
      {"record length wraps after error 111",
       "prefix p;\n"
       "struct A {\n char a[40000];\n char b[40000];\n char c[40000];\n};\n"
       "struct B { char a[65534]; char b; };\n"
       "struct C { char a[65535]; unsigned char b; long c; };\n",
       "Line (4) Error (111) : maximum size of a record is 65535\n"
       "Line (8) Error (111) : maximum size of a record is 65535\n",
       "prefix \"p\" records 3 fields 8 connections 0\n"
       "A first_field 0 fields 3 length 54464\n"
       "  a type 0x01 length 40000 dimension 40000 key 0/0\n"
       "  b type 0x01 length 40000 dimension 40000 key 0/0\n"
       "  c type 0x01 length 40000 dimension 40000 key 0/0\n"
       "B first_field 3 fields 2 length 65535\n"
       "  a type 0x01 length 65534 dimension 65534 key 0/0\n"
       "  b type 0x01 length 1 dimension 1 key 0/0\n"
       "C first_field 5 fields 3 length 4\n"
       "  a type 0x01 length 65535 dimension 65535 key 0/0\n"
       "  b type 0x81 length 1 dimension 1 key 0/0\n"
       "  c type 0x08 length 4 dimension 1 key 0/0\n"},
      {"duplicate field names are both kept", "prefix p; struct A { int x; char x; };", "",
       "prefix \"p\" records 1 fields 2 connections 0\n"
       "A first_field 0 fields 2 length 3\n"
       "  x type 0x02 length 2 dimension 1 key 0/0\n"
       "  x type 0x01 length 1 dimension 1 key 0/0\n"},
      {"duplicate record name stops the compiler; the parse goes on",
       "prefix p;\nstruct A { };\nstruct B { };\nstruct A { int x[0]; };\nstruct C { };",
       "Line (4) Error (107) : structure already defined \"A\"\n",
       "prefix \"p\" records 4 fields 1 connections 0\n"
       "A first_field 0 fields 0 length 0\n"
       "A first_field 0 fields 1 length 2\n"
       "  x type 0x02 length 2 dimension 1 key 0/0\n"
       "B first_field 0 fields 0 length 0\n"
       "C first_field 0 fields 0 length 0\n",
       true},
  };
  // A rejected dimension, or a field over 65535 bytes, leaves the field with dimension 1:
  // int[32768] would take 65536 bytes, while double[8191] takes 65528 and passes. Record length is
  // kept modulo 65536. A reaches 120000 and is stored as 54464, with error 111 only at b, the
  // field that first crosses the limit; C's 65535 + 1 wraps to 0, so its long leaves 4. A repeated
  // field name raises nothing, but a second A raises error 107 and stops printing, so x[0] stays
  // silent.
  for (const ParseCase& c : cases)
    check(c);
}

// A connection to the record itself (114) and a second connection to the same record (112) are
// rejected and not stored. A keyed connection to another record, the same target from a different
// record, and a target that is never declared are all kept. The line stored is that of the
// semicolon, and the dump lists connections after fields.
TEST(Schema, Connections) {
  const std::vector<ParseCase> cases = {
      {"connections, self and repeated",
       "prefix p;\nstruct A {\n connect B;\n connect C key k;\n connect A;\n"
       " connect B key k;\n};\n"
       "struct D { connect B; connect Nowhere key z; };\n",
       "Line (5) Error (114) : cannot connect structure to itself\n"
       "Line (6) Error (112) : connection already made to \"B\"\n",
       "prefix \"p\" records 2 fields 0 connections 4\n"
       "A first_field 0 fields 0 length 0\n"
       "  connect B key \"\" line 3\n"
       "  connect C key \"k\" line 4\n"
       "D first_field 0 fields 0 length 0\n"
       "  connect B key \"\" line 8\n"
       "  connect Nowhere key \"z\" line 8\n"},
      {"the line is that of the closing semicolon",
       "prefix p;\nstruct A {\n connect\n B\n key\n\n k\n /* done */\n ;\n};", "",
       "prefix \"p\" records 1 fields 0 connections 1\n"
       "A first_field 0 fields 0 length 0\n"
       "  connect B key \"k\" line 9\n"},
      {"connections and fields mixed",
       "prefix p;\nstruct B { int x; connect A; key char k; };\nstruct A { connect B key k; };", "",
       "prefix \"p\" records 2 fields 2 connections 2\n"
       "A first_field 0 fields 0 length 0\n"
       "  connect B key \"k\" line 3\n"
       "B first_field 0 fields 2 length 3\n"
       "  x type 0x02 length 2 dimension 1 key 0/0\n"
       "  k type 0x01 length 1 dimension 1 key 0/1\n"
       "  connect A key \"\" line 2\n"},
  };
  for (const ParseCase& c : cases)
    check(c);
}

// Every one of the 44 field rows: each type prefix, scalar and array, with and without key.
TEST(Schema, EveryFieldForm) {
  // One spelling of a field type with its expected type code and byte size. An unsigned form's
  // code is its base code plus 0x80, and bare "unsigned" is 0x80 with the size of int.
  struct Form {
    const char* text;
    unsigned type;
    unsigned size;
  };
  const Form forms[] = {
      {"unsigned char", 0x81, 1}, {"unsigned int", 0x82, 2}, {"unsigned short", 0x84, 2},
      {"unsigned long", 0x88, 4}, {"unsigned", 0x80, 2},     {"char", 0x01, 1},
      {"int", 0x02, 2},           {"short", 0x04, 2},        {"long", 0x08, 4},
      {"float", 0x10, 4},         {"double", 0x20, 8}};
  // Counts the runs so the test fails if the table loses a row: 11 forms × key or not × array or
  // not gives 44.
  int checked = 0;
  for (const Form& form : forms)
    for (bool key : {false, true})
      for (bool array : {false, true}) {
        std::string statement =
            std::string(key ? "key " : "") + form.text + " f" + (array ? "[3]" : "") + ";";
        SCOPED_TRACE(statement);
        Parsed got = parse_text("prefix p; struct A { " + statement + " };");
        // The array form always declares [3], so, for example, a double array expects length 24
        // and dimension 3. A key field is A's only key, hence 0/1.
        unsigned dimension = array ? 3 : 1;
        char expected[200];
        std::snprintf(expected, sizeof expected,
                      "prefix \"p\" records 1 fields 1 connections 0\n"
                      "A first_field 0 fields 1 length %u\n"
                      "  f type 0x%02x length %u dimension %u key 0/%u\n",
                      form.size * dimension, form.type, form.size * dimension, dimension,
                      key ? 1u : 0u);
        EXPECT_EQ(got.printed, "");
        EXPECT_EQ(got.model, expected);
        ++checked;
      }
  EXPECT_EQ(checked, 44);
}

// Record numbers follow the names in unsigned byte order, also where names agree in their
// first eight bytes or more, or one is the start of another; the order of std::string is the
// reference. Every record is then found by its name.
TEST(Schema, NameOrderWhereNamesShareLongBeginnings) {
  // Several of these names share eight or more leading bytes. Some are the start of others
  // ("cust", "customer"), two differ only in their last byte, and "Customer" differs from
  // "customer" only in case.
  const std::vector<std::string> declared = {"customer_b",
                                             "customers",
                                             "customer",
                                             "customer_a",
                                             "customerZ",
                                             "cust",
                                             "customer_address_line_two_long",
                                             "customer_address_line_one_long",
                                             "Customer",
                                             "customer_address_line_one_lonG",
                                             "customer_0",
                                             "a"};
  std::string source = "prefix p;\n";
  for (const std::string& name : declared)
    source += "struct " + name + " { };\n";
  // Analyzes directly, rather than through parse_text, so the test can reach name_order,
  // find_record and each record's number.
  ddl::Analysis a = ddl::analyze(source);
  std::vector<std::string> expected = declared;
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> got;
  // name_order holds declaration indices, listed in name order.
  for (std::uint32_t index : a.name_order)
    got.emplace_back(a.records[index].name);
  EXPECT_EQ(got, expected);
  // find_record returns the declaration index, and number is the record's position in name order,
  // so both views must agree for every name.
  for (std::size_t i = 0; i < declared.size(); ++i) {
    EXPECT_EQ(a.find_record(declared[i]), static_cast<long>(i)) << declared[i];
    EXPECT_EQ(a.records[i].number, std::find(got.begin(), got.end(), declared[i]) - got.begin());
  }
  // A name missing from the table yields -1; this one would sort among the customer_ names.
  EXPECT_EQ(a.find_record("customer_c"), -1);
  EXPECT_TRUE(a.diagnostics.empty());
}

}  // namespace
