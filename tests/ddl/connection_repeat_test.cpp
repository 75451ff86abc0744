// A body that connects to the same member twice: error 112 on the repeat, whatever the number
// of connections already made (the check changes method past 32 of them).
#include <gtest/gtest.h>

#include <string>

#include "tests/ddl/front_harness.h"

namespace {

// A body with `count` connections to m0, m1, ..., one per line, then a repeat of m<repeat>.
std::string body_with_repeat(int count, int repeat) {
  std::string text = "prefix p;\nstruct owner {\n";
  for (int i = 0; i < count; ++i)
    text += "connect m" + std::to_string(i) + ";\n";
  text += "connect m" + std::to_string(repeat) + " key k;\n};\n";
  return text;
}

TEST(ConnectionRepeat, IsRefusedAtAnyPositionAndAnyCount) {
  struct Case {
    int count, repeat;
  } cases[] = {{1, 0}, {32, 0}, {32, 31}, {33, 0}, {33, 32}, {34, 17}, {80, 0}, {80, 79}, {80, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + " repeat " + std::to_string(c.repeat));
    front_test::Parsed parsed = front_test::parse_text(body_with_repeat(c.count, c.repeat));
    EXPECT_EQ(parsed.printed, "Line (" + std::to_string(c.count + 3) +
                                  ") Error (112) : connection already made to \"m" +
                                  std::to_string(c.repeat) + "\"\n");
    EXPECT_EQ(parsed.errors, 1);
    EXPECT_NE(parsed.model.find("connections " + std::to_string(c.count) + "\n"), std::string::npos)
        << parsed.model;
  }
}

TEST(ConnectionRepeat, DistinctMembersPastTheHandfulAreAllKept) {
  std::string text = "prefix p;\nstruct owner {\n";
  for (int i = 0; i < 71; ++i)
    text += "connect m" + std::to_string(i) + ";\n";
  front_test::Parsed parsed = front_test::parse_text(text + "};\n");
  EXPECT_EQ(parsed.printed, "");
  EXPECT_NE(parsed.model.find("connections 71\n"), std::string::npos) << parsed.model;
}

TEST(ConnectionRepeat, EachBodyStartsAfresh) {
  std::string text = "prefix p;\nstruct a {\n";
  for (int i = 0; i < 40; ++i)
    text += "connect m" + std::to_string(i) + ";\n";
  text += "};\nstruct b {\n";
  for (int i = 0; i < 40; ++i)
    text += "connect m" + std::to_string(i) + ";\n";
  text += "connect m11;\n};\n";
  front_test::Parsed parsed = front_test::parse_text(text);
  EXPECT_EQ(parsed.printed, "Line (85) Error (112) : connection already made to \"m11\"\n");
  EXPECT_NE(parsed.model.find("connections 80\n"), std::string::npos) << parsed.model;
}

}  // namespace
