// The two writers: the header generator's member lines for every type and dimension, the
// definition file image, and what a compilation leaves on disk (replaced files, warnings,
// errors, base names with a directory). Also shows that a generated header is real C.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "compiler/dbd_writer.h"
#include "compiler/diagnostics.h"
#include "compiler/driver.h"
#include "compiler/header_writer.h"
#include "dbd/checker.h"
#include "dbd/dbd_format.h"
#include "ddl/analysis.h"
#include "ddl/phases.h"
#include "io/console.h"
#include "tests/support/compile.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

using testing_support::CompilerRun;
using testing_support::kBanner;
using testing_support::run_compiler;

ddl::Field field(std::uint8_t type, std::uint16_t dimension, std::string_view name) {
  ddl::Field f;
  f.type = static_cast<std::uint8_t>(dbd::field_type_index(type));
  f.dimension = dimension;
  f.size = static_cast<std::uint16_t>(dimension * dbd::find_field_type(type)->element_size);
  f.name = name;
  return f;
}

ddl::Record record(std::string_view name, std::uint32_t first_field, std::uint32_t fields) {
  ddl::Record r;
  r.name = name;
  r.first_field = first_field;
  r.field_count = fields;
  return r;
}

// A model built by hand, so that a value the parser never makes (dimension 0) can be given
// to the generator too.
TEST(HeaderWriter, MemberLineOfEveryTypeAndDimension) {
  ddl::Analysis a;
  const std::string long_name(dbd::MAX_NAME_LENGTH, 'n');
  a.fields = {
      field(0x01, 1, "a"),     field(0x02, 0, "b"), field(0x04, 2, "c"),
      field(0x08, 65535, "d"), field(0x10, 1, "e"), field(0x20, 1, "f"),
      field(0x80, 1, "g"),     field(0x81, 3, "h"), field(0x82, 1, "i"),
      field(0x84, 1, "j"),     field(0x88, 1, "k"), field(0x20, 1, long_name.c_str()),
  };
  a.records = {record("every_type", 0, static_cast<std::uint32_t>(a.fields.size()))};
  a.name_order = {0};
  EXPECT_EQ(schemac::build_header_text(a),
            "\n/* SCHEMAC Version 1.03 */\n\n"
            "struct every_type\n"
            "    {\n"
            "    char                a;\n"
            "    int                 b;\n"
            "    short               c[2];\n"
            "    long                d[65535];\n"
            "    float               e;\n"
            "    double              f;\n"
            "    unsigned            g;\n"
            "    unsigned char       h[3];\n"
            "    unsigned int        i;\n"
            "    unsigned short      j;\n"
            "    unsigned long       k;\n"
            "    double              " +
                long_name +
                ";\n"
                "    };\n\n");
}

// A record's fields are taken from its own first_field on, whatever lies before them.
TEST(HeaderWriter, RecordsInNameOrderWithTheirOwnFields) {
  ddl::Analysis a;
  a.records = {record("beta", 0, 2), record("Alpha", 2, 1), record("empty", 3, 0)};
  a.fields = {field(0x01, 1, "b0"), field(0x02, 1, "b1"), field(0x04, 1, "a0")};
  ddl::number_records(a);
  EXPECT_EQ(schemac::build_header_text(a),
            "\n/* SCHEMAC Version 1.03 */\n\n"
            "struct Alpha\n    {\n    short               a0;\n    };\n\n"
            "struct beta\n    {\n    char                b0;\n    int                 b1;\n"
            "    };\n\n"
            "struct empty\n    {\n    };\n\n");
}

TEST(DbdWriter, ImageOfTheBundledExampleKeepsEveryRuleAndItsLength) {
  TempDir dir;
  dir.write("library.ddl", testing_support::library_source());
  CompilerRun run = run_compiler(dir.file("library"));
  ASSERT_EQ(run.status, 0) << run.printed;
  EXPECT_EQ(run.printed, kBanner);
  std::string image = dir.read("library.dbd");
  ASSERT_GE(image.size(), dbd::HEADER_SIZE);
  auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  dbd::DbdHeader header = dbd::decode_header(bytes);
  EXPECT_EQ(header.banner, dbd::make_banner());
  EXPECT_EQ(std::string(header.prefix.data()), "lib");
  dbd::Layout layout = dbd::Layout::of(header);
  EXPECT_EQ(image.size(), layout.file_size());
  EXPECT_EQ(header.record_count, 12);
  EXPECT_EQ(header.owner_count, 12);
  EXPECT_EQ(header.member_count, 12);
  // Record names strictly ascend in byte order: Audit (upper case) comes first.
  std::string previous;
  for (std::size_t n = 0; n < header.record_count; ++n) {
    std::string name(dbd::name_text(dbd::decode_record(bytes + layout.record_entry(n)).name));
    if (n == 0) {
      EXPECT_EQ(name, "Audit");
    }
    EXPECT_LT(previous, name);
    previous = name;
  }
  for (const dbd::Violation& v : dbd::check_definition(image))
    ADD_FAILURE() << v.text();
}

// An older, longer pair is replaced whole; a warning does not keep the files from being
// written; the argument with and without ".ddl" names the same outputs, beside the source.
TEST(DbdWriter, ReplacesOlderLongerOutputsBesideTheSource) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  dir.write("sub/shop.ddl", "prefix toolong;\nstruct s { int x; };\n");
  dir.write("sub/shop.dbd", std::string(10000, 'o'));
  dir.write("sub/shop.h", std::string(10000, 'h'));
  CompilerRun first = run_compiler(dir.file("sub/shop"));
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.printed, kBanner +
                               "Line (1) Warning (101) : prefix too long, truncating to "
                               "\"toolo\"\n");
  std::string dbd_bytes = dir.read("sub/shop.dbd");
  EXPECT_EQ(dbd_bytes.size(), 128u + 46u + 40u);
  EXPECT_EQ(dbd_bytes.substr(104, 6), std::string("toolo\0", 6));
  const std::string header_text =
      "\n/* SCHEMAC Version 1.03 */\n\nstruct s\n    {\n    int                 x;\n    };\n\n";
  EXPECT_EQ(dir.read("sub/shop.h"), header_text);
  CompilerRun second = run_compiler(dir.file("sub/shop.ddl"));
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(dir.read("sub/shop.dbd"), dbd_bytes);
  EXPECT_EQ(dir.listing(), "sub\n");
  EXPECT_EQ(dir.read("sub/shop.h"), header_text);
}

// A source with errors writes nothing and leaves an older pair exactly as it was.
TEST(DbdWriter, SourceWithErrorsLeavesOlderOutputsAlone) {
  TempDir dir;
  dir.write("bad.ddl", "prefix b;\nstruct s { int x; connect t; connect u; };\n");
  dir.write("bad.dbd", "old dbd");
  dir.write("bad.h", "old h");
  CompilerRun run = run_compiler(dir.file("bad"));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.printed, kBanner +
                             "Line (2) Error (113) : record does not exist \"t\"\n"
                             "Line (2) Error (113) : record does not exist \"u\"\n");
  EXPECT_EQ(dir.read("bad.dbd"), "old dbd");
  EXPECT_EQ(dir.read("bad.h"), "old h");
  EXPECT_EQ(dir.listing(), "bad.dbd\nbad.ddl\nbad.h\n");
}

bool have_c_compiler() {
  return testing_support::run_program("/bin/sh", {"-c", "command -v cc >/dev/null"}).status == 0;
}

// The header of the bundled example is C that a compiler accepts, and its members have the
// declared types and dimensions.
TEST(HeaderWriter, HeaderOfTheBundledExampleIsRealC) {
  if (!have_c_compiler()) GTEST_SKIP() << "no C compiler (cc) on the PATH";
  TempDir dir;
  dir.write("library.ddl", testing_support::library_source());
  CompilerRun run = run_compiler(dir.file("library"));
  ASSERT_EQ(run.status, 0) << run.printed;
  auto cc = [&](const std::string& command) {
    return testing_support::run_program("/bin/sh", {"-c", command + " 2>&1"},
                                        {.working_dir = dir.path()});
  };
  auto plain = cc("cc -fsyntax-only -x c library.h");
  EXPECT_EQ(plain.status, 0) << plain.stdout_text;

  dir.write("probe.c",
            "#include \"library.h\"\n"
            "#define SIZE(s, m) sizeof(((struct s*)0)->m)\n"
            "_Static_assert(SIZE(branch, name) == 40, \"char name[40]\");\n"
            "_Static_assert(SIZE(branch, opening_hours) == 7 * sizeof(unsigned short), \"\");\n"
            "_Static_assert(SIZE(Audit, detail) == 200, \"char detail[200]\");\n"
            "_Static_assert(SIZE(Audit, stamp) == 2 * sizeof(long), \"long stamp[2]\");\n"
            "_Static_assert(SIZE(fine, paid) == sizeof(unsigned), \"unsigned alone\");\n"
            "_Static_assert(SIZE(copy, barcode) == sizeof(unsigned long), \"\");\n"
            "_Static_assert(SIZE(title, isbn) == 13, \"char isbn[13]\");\n"
            "struct reading_list *none;\n"
            "int probe(struct staff *s) { return s->grade + (int)sizeof(struct loan); }\n");
  auto strict = cc("cc -std=gnu11 -Wall -Wextra -Werror -fsyntax-only probe.c");
  EXPECT_EQ(strict.status, 0) << strict.stdout_text;
}

}  // namespace
