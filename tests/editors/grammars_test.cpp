// The editors' highlighting files in the source tree are what the language's tables write,
// and the Emacs mode's written region is found and replaced with everything around it kept.
#include "editors/grammars/grammars.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string read_source_file(std::string_view path) {
  std::ifstream in(std::string(SOURCE_ROOT) + "/" + std::string(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EditorGrammars, CommittedFilesAreWhatTheTablesWrite) {
  ASSERT_EQ(editor_grammars::written_files().size(), 4u);
  for (const auto& file : editor_grammars::written_files()) {
    const std::string current = read_source_file(file.path);
    ASSERT_FALSE(current.empty()) << file.path;
    const auto written = file.text(current);
    ASSERT_TRUE(written.has_value()) << file.path;
    EXPECT_EQ(*written, current)
        << file.path << " differs from what the language's tables write; rewrite it with "
        << "cmake --build --preset default --target editor-grammars";
  }
}

TEST(EditorGrammars, EmacsRegionIsFoundOrRefused) {
  const std::string begin(editor_grammars::EMACS_BEGIN), end(editor_grammars::EMACS_END);
  const std::string words = editor_grammars::emacs_keywords();
  struct Case {
    std::string mode;
    bool written;
    std::string expected;
  };
  const Case cases[] = {
      {"(a)\n" + begin + "\nold\n" + end + "\n(b)\n", true, "(a)\n" + words + "(b)\n"},
      {begin + "\n" + end, true, words},         // at the file's edges, no line feed after the end
      {"(a)\n" + begin + "\nold\n", false, ""},  // no end
      {"(a)\nold\n" + end + "\n", false, ""},    // no beginning
      {end + "\n" + begin + "\n", false, ""},    // the end before the beginning
      {"(a) " + begin + "\n" + end + "\n", false, ""},  // the beginning not on a line of its own
  };
  for (const Case& c : cases) {
    const auto result = editor_grammars::with_emacs_keywords(c.mode);
    ASSERT_EQ(result.has_value(), c.written) << c.mode;
    if (!c.written) continue;
    EXPECT_EQ(*result, c.expected) << c.mode;
    // Writing again changes nothing.
    EXPECT_EQ(editor_grammars::with_emacs_keywords(*result), result) << c.mode;
  }
}

}  // namespace
