// The 16-bit counts of the definition file: the last record and field that fit are accepted,
// and the one after the last record, field or connection stops the compilation with no
// output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dbd/dbd_format.h"
#include "tests/support/compile.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

using testing_support::kBanner;

std::string numbered(const char* format, unsigned i) {
  char text[64];
  std::snprintf(text, sizeof text, format, i);
  return text;
}

// Records R00000, R00001, ... each with an empty body.
std::string records(unsigned count) {
  std::string source = "prefix p;\n";
  for (unsigned i = 0; i < count; ++i)
    source += numbered("struct R%05u { };\n", i);
  return source;
}

// Fields spread over two records so that no record passes 65535 bytes.
std::string fields(unsigned count) {
  std::string source = "prefix p;\nstruct A {\n";
  for (unsigned i = 0; i < count; ++i) {
    if (i == 40000) source += "};\nstruct B {\n";
    source += numbered("char f%05u;\n", i);
  }
  return source + "};\n";
}

// Connections of one record, each to a different member record.
std::string connections(unsigned count) {
  std::string source = "prefix p;\nstruct A {\n";
  for (unsigned i = 0; i < count; ++i)
    source += numbered("connect m%05u;\n", i);
  return source + "};\n";
}

// Compiles `source` as big.ddl in `dir`.
testing_support::CompilerRun compile_big(const std::string& source, const TempDir& dir) {
  dir.write("big.ddl", source);
  return testing_support::run_compiler(dir.file("big"));
}

TEST(Limits, OneMoreThanFitsStops) {
  struct Case {
    const char* what;
    std::string source;
  };
  const Case cases[] = {
      {"records", records(65536)}, {"fields", fields(65536)}, {"connections", connections(65536)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.source.size(), 65535u);
    TempDir dir;
    auto got = compile_big(c.source, dir);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.printed, kBanner + "Fatal Error : more than 65535 " + c.what + "\n");
    EXPECT_EQ(dir.listing(), "big.ddl\n");
  }
}

TEST(Limits, LastThatFitsIsWritten) {
  struct Case {
    const char* what;
    std::string source;
    std::size_t count_at;  // offset of the count in the definition file's header
  };
  const Case cases[] = {{"records", records(65535), dbd::header_at::record_count},
                        {"fields", fields(65535), dbd::header_at::field_count}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto got = compile_big(c.source, dir);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.printed, kBanner);
    ASSERT_EQ(dir.listing(), "big.dbd\nbig.ddl\nbig.h\n");
    std::string dbd_file = dir.read("big.dbd");
    ASSERT_GE(dbd_file.size(), dbd::HEADER_SIZE);
    EXPECT_EQ(dbd::load_u16(reinterpret_cast<const std::uint8_t*>(dbd_file.data()) + c.count_at),
              65535);
  }
}

}  // namespace
