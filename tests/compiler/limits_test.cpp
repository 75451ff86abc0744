// The 16-bit counts of the definition file: the last record and field that fit are accepted,
// and the one after the last record, field or connection stops the compilation with no
// output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compiler/driver.h"
#include "dbd/dbd_format.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

const std::string kBanner = "Data Definition Language Parser, Version 1.03\n" +
                            std::string(schemac::BANNER_NOTICE) + "\n\n";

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

struct Outcome {
  int status;
  std::string printed;
  std::string listing;
};

Outcome compile(const std::string& source, TempDir& dir) {
  dir.write("big.ddl", source);
  io::Console console;
  int status = schemac::run_schemac({dir.file("big")}, console, io::real_file_system());
  return {status, console.text(), dir.listing()};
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
    Outcome got = compile(c.source, dir);
    EXPECT_EQ(got.status, 1);
    EXPECT_EQ(got.printed, kBanner + "Fatal Error : more than 65535 " + c.what + "\n");
    EXPECT_EQ(got.listing, "big.ddl\n");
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
    Outcome got = compile(c.source, dir);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.printed, kBanner);
    ASSERT_EQ(got.listing, "big.dbd\nbig.ddl\nbig.h\n");
    std::string dbd_file = dir.read("big.dbd");
    ASSERT_GE(dbd_file.size(), dbd::HEADER_SIZE);
    EXPECT_EQ(dbd::load_u16(reinterpret_cast<const std::uint8_t*>(dbd_file.data()) + c.count_at),
              65535);
  }
}

}  // namespace
