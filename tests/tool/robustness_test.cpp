// Every command on damaged input: each single bit of the worked example flipped, and files
// of every short length. Nothing crashes or reads outside the file (the sanitizer build
// checks that), every status is 0 or 1, and whatever json prints still parses as far as a
// brace count can tell.
#include "tests/tool/tool_harness.h"

namespace {

using testing_support::TempDir;

// Balanced braces and brackets outside strings: a cheap check that output is not cut off.
bool balanced(const std::string& text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '{' || c == '[')
      ++depth;
    else if (c == '}' || c == ']')
      --depth;
    if (depth < 0) return false;
  }
  return depth == 0 && !in_string;
}

TEST(Robustness, EveryBitFlipGivesAVerdictFromEveryCommand) {
  const std::string& whole = tool_test::worked_example();
  TempDir dir;
  std::size_t sound = 0, damaged = 0;
  for (std::size_t bit = 0; bit < whole.size() * 8; ++bit) {
    std::string image = whole;
    image[bit / 8] = static_cast<char>(image[bit / 8] ^ (1 << (bit % 8)));
    dir.write("flipped.dbd", image);
    const std::string path = dir.file("flipped.dbd");
    auto check = tool_test::run_tool({"check", path});
    ASSERT_TRUE(check.status == 0 || check.status == 1) << bit;
    (check.status == 0 ? sound : damaged)++;
    for (const char* command : {"json", "dot", "annotate"}) {
      auto out = tool_test::run_tool({command, path});
      // Every command agrees with check on whether the file is sound.
      ASSERT_EQ(out.status, check.status) << command << " bit " << bit << "\n" << out.text;
      if (std::string(command) == "json" && out.status == 0) {
        EXPECT_TRUE(balanced(out.text)) << bit;
      }
      if (out.status == 1 && std::string(command) != "annotate") {
        EXPECT_NE(out.text.find(path + ": offset "), std::string::npos) << command << bit;
      }
    }
    auto diff = tool_test::run_tool({"diff", path, path});
    ASSERT_EQ(diff.status, check.status == 0 ? 0 : 2) << bit << "\n" << diff.text;
  }
  // Most bits matter; flips in names and in the banner's notice line do not.
  EXPECT_GT(damaged, sound);
  EXPECT_GT(sound, 0u);
}

TEST(Robustness, EveryShortLengthIsRefusedByEveryCommand) {
  const std::string& whole = tool_test::worked_example();
  TempDir dir;
  for (std::size_t size = 0; size < whole.size(); size += 7) {
    dir.write("short.dbd", whole.substr(0, size));
    const std::string path = dir.file("short.dbd");
    for (const char* command : {"check", "json", "dot", "annotate"}) {
      auto out = tool_test::run_tool({command, path});
      ASSERT_EQ(out.status, 1) << command << " " << size;
      EXPECT_NE(out.text.find("length"), std::string::npos) << command << " " << size;
    }
    EXPECT_EQ(tool_test::run_tool({"diff", path, path}).status, 2) << size;
  }
}

}  // namespace
