// Positions in both encodings and the document store's changes and limits.
#include "ddltool/documents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ddltool/positions.h"

namespace {

using ddltool::lsp::Change;
using ddltool::lsp::DocumentStore;
using ddltool::lsp::Encoding;
using ddltool::lsp::LineIndex;
using ddltool::lsp::Position;

// Line 1 holds a comment with "é" (2 bytes, 1 UTF-16 unit) and "𝄞" (4 bytes, 2 units), then
// a word; lines end in LF, CR LF and a lone CR.
const std::string kText = "prefix a;\r\n/* é 𝄞 */ word\rstruct x\n";

TEST(Positions, BothEncodingsOnALineWithNonAsciiBytes) {
  LineIndex lines(kText);
  const std::size_t word = kText.find("word");
  struct Case {
    std::size_t offset;
    Position utf8, utf16;
  };
  const Case cases[] = {
      {0, {0, 0}, {0, 0}},
      {9, {0, 9}, {0, 9}},   // the end of line 0, before "\r\n"
      {10, {0, 9}, {0, 9}},  // between "\r" and "\n": still the end of line 0
      {11, {1, 0}, {1, 0}},
      {word, {1, 14}, {1, 11}},  // after "/* é 𝄞 */ ": 14 bytes, 11 units
      {kText.find("struct"), {2, 0}, {2, 0}},
      {kText.size(), {3, 0}, {3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(lines.position(c.offset, Encoding::utf8), c.utf8);
    EXPECT_EQ(lines.position(c.offset, Encoding::utf16), c.utf16);
    std::size_t back = std::min(c.offset, c.offset == 10 ? std::size_t{9} : c.offset);
    EXPECT_EQ(lines.offset(c.utf8, Encoding::utf8), back);
    EXPECT_EQ(lines.offset(c.utf16, Encoding::utf16), back);
  }
  // Past the line's end: the line's end; past the last line: the text's end; inside a code
  // point: its end.
  EXPECT_EQ(lines.offset({0, 99}, Encoding::utf16), 9u);
  EXPECT_EQ(lines.offset({99, 0}, Encoding::utf8), kText.size());
  const std::size_t clef = kText.find("𝄞");
  EXPECT_EQ(lines.offset({1, 6}, Encoding::utf16), clef + 4);  // the second unit of the pair
  EXPECT_EQ(lines.offset({1, static_cast<std::uint32_t>(clef - 11 + 1)}, Encoding::utf8), clef + 4);
}

// Every offset of the text, in both encodings, where `lines` and an index built afresh put it.
void expect_same_positions(const LineIndex& lines, const std::string& text) {
  const LineIndex fresh(text);
  ASSERT_EQ(lines.line_count(), fresh.line_count());
  for (std::size_t at = 0; at <= text.size(); ++at) {
    ASSERT_EQ(lines.position(at, Encoding::utf8), fresh.position(at, Encoding::utf8)) << at;
    ASSERT_EQ(lines.position(at, Encoding::utf16), fresh.position(at, Encoding::utf16)) << at;
  }
}

// An index kept in step with edits reads as one built on the edited text, also where an edit
// joins or parts the two bytes of a "\r\n", or makes or takes away a line break at its ends.
TEST(Positions, EditedIndexReadsAsARebuiltOne) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t start, end;
    std::string inserted;
  };
  const Case cases[] = {
      {"a line feed typed at the start", "ab\ncd", 0, 0, "\n"},
      {"the first line removed", "ab\ncd\nef", 0, 3, ""},
      {"lines put inside a line", "ab\ncd", 1, 1, "x\ny\r\nz\r"},
      {"a line feed after a lone carriage return", "ab\rcd", 3, 3, "\n"},
      {"a carriage return before a line feed", "ab\ncd", 2, 2, "\r"},
      {"between the two bytes of a pair", "ab\r\ncd", 3, 3, "x"},
      {"the line feed of a pair taken away", "ab\r\ncd", 3, 4, ""},
      {"the carriage return of a pair taken away", "ab\r\ncd", 2, 3, ""},
      {"everything replaced", "a\nb\r\nc\rd", 0, 9, "x\r"},
      {"typed at the end", "ab\r", 3, 3, "\n"},
      {"a wide character replaced by a line", "é\n𝄞\n", 3, 7, "q\nr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineIndex lines(c.text);
    std::string edited = c.text;
    edited.replace(c.start, c.end - c.start, c.inserted);
    lines.edit(edited, c.start, c.end, c.inserted.size());
    expect_same_positions(lines, edited);
  }
  // And over a run of edits of every kind, made at random places of a text of line breaks.
  std::string text = "a\r\nb\rc\n\r\n";
  LineIndex lines(text);
  unsigned seed = 7;
  auto next = [&seed](std::size_t bound) {
    seed = seed * 1103515245u + 12345u;
    return bound == 0 ? 0 : (seed >> 16) % bound;
  };
  const std::string pieces[] = {"", "\r", "\n", "\r\n", "x", "\n\r", "y\rz\n"};
  for (int i = 0; i < 400; ++i) {
    std::size_t start = next(text.size() + 1);
    std::size_t end = start + next(std::min<std::size_t>(4, text.size() - start) + 1);
    const std::string& inserted = pieces[next(std::size(pieces))];
    text.replace(start, end - start, inserted);
    lines.edit(text, start, end, inserted.size());
    SCOPED_TRACE(i);
    expect_same_positions(lines, text);
  }
}

// A walker puts every offset where the index does, asked in rising order (as replies ask),
// with repeats, jumps of many lines and steps back among them, in both encodings.
TEST(Positions, AWalkerReadsAsTheIndex) {
  std::string text = kText;
  for (int i = 0; i < 40; ++i)
    text += "struct r" + std::to_string(i) + " { int \u00e9; }; /* \U0001d11e */\r\n\n";
  const LineIndex lines(text);
  std::vector<std::size_t> rising(text.size() + 3);
  for (std::size_t at = 0; at < rising.size(); ++at)
    rising[at] = std::min(at, text.size() + 2);  // the last two past the end
  std::vector<std::size_t> mixed;
  for (std::size_t at = 0; at < text.size(); at += 37) {
    mixed.push_back(at);
    mixed.push_back(at);                     // the same again
    mixed.push_back(at + (at % 3) * 200);    // far on
    mixed.push_back(at > 50 ? at - 50 : 0);  // back
  }
  for (Encoding encoding : {Encoding::utf8, Encoding::utf16})
    for (const auto* order : {&rising, &mixed}) {
      LineIndex::Walker walker(lines, encoding);
      for (std::size_t at : *order)
        ASSERT_EQ(walker.position(at), lines.position(at, encoding))
            << at << (encoding == Encoding::utf8 ? " utf-8" : " utf-16");
    }
}

TEST(DocumentStore, FullAndIncrementalChanges) {
  DocumentStore store(100, 150);
  ASSERT_EQ(store.open("u", kText, 1), DocumentStore::Result::ok);
  // Replace "word" (line 1, units 11 to 15) in UTF-16, then insert at the start in UTF-8.
  Change rename{false, {1, 11}, {1, 15}, "name"};
  Change insert{false, {0, 0}, {0, 0}, "/**/"};
  ASSERT_EQ(store.change("u", 2, {rename}, Encoding::utf16), DocumentStore::Result::ok);
  ASSERT_EQ(store.change("u", 3, {insert}, Encoding::utf8), DocumentStore::Result::ok);
  EXPECT_EQ(store.find("u")->text(), "/**/prefix a;\r\n/* é 𝄞 */ name\rstruct x\n");
  EXPECT_EQ(store.find("u")->version, 3);
  // Several changes apply in order, each to the text the one before left.
  Change whole{true, {}, {}, "ab"};
  Change append{false, {0, 2}, {0, 2}, "c"};
  ASSERT_EQ(store.change("u", 4, {whole, append}, Encoding::utf8), DocumentStore::Result::ok);
  EXPECT_EQ(store.find("u")->text(), "abc");
  // A range that ends before it starts is refused and leaves the text.
  Change backwards{false, {0, 2}, {0, 1}, ""};
  EXPECT_EQ(store.change("u", 5, {backwards}, Encoding::utf8), DocumentStore::Result::bad_range);
  EXPECT_EQ(store.find("u")->text(), "abc");
  EXPECT_EQ(store.change("v", 1, {whole}, Encoding::utf8), DocumentStore::Result::unknown);
}

// A change whose range does not fit the text leaves the document out of step; later ranges are
// not applied to a text they were not made for, and a whole new text (or a new open) brings
// it back, with the ranges after it in the same message.
TEST(DocumentStore, OutOfStepUntilSentWhole) {
  struct Case {
    const char* what;
    Change bad;
  };
  // "ab\ncd" has lines 0 and 1; line 2 is where a range that takes the last line may end.
  const Case cases[] = {
      {"a range that ends before it starts", {false, {1, 1}, {0, 1}, ""}},
      {"a range that starts past the text", {false, {3, 0}, {3, 0}, "x"}},
      {"a range that ends past the text", {false, {0, 0}, {7, 0}, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DocumentStore store(100, 150);
    ASSERT_EQ(store.open("u", "ab\ncd", 1), DocumentStore::Result::ok);
    ASSERT_EQ(store.change("u", 2, {Change{false, {1, 2}, {2, 0}, "!"}}, Encoding::utf8),
              DocumentStore::Result::ok);
    EXPECT_EQ(store.find("u")->text(), "ab\ncd!");
    // In a list of changes too the bad one leaves the text as it was.
    Change fine{false, {0, 0}, {0, 0}, "y"};
    EXPECT_EQ(store.change("u", 3, {fine, c.bad}, Encoding::utf8),
              DocumentStore::Result::bad_range);
    EXPECT_EQ(store.find("u")->text(), "ab\ncd!");
    EXPECT_TRUE(store.find("u")->out_of_step);
    EXPECT_EQ(store.change("u", 4, {fine}, Encoding::utf8), DocumentStore::Result::ignored);
    EXPECT_EQ(store.find("u")->text(), "ab\ncd!");
    EXPECT_EQ(store.change("u", 5, {fine, Change{true, {}, {}, "new"}, fine}, Encoding::utf8),
              DocumentStore::Result::ok);
    EXPECT_EQ(store.find("u")->text(), "ynew");
    EXPECT_FALSE(store.find("u")->out_of_step);
    EXPECT_EQ(store.change("u", 6, {c.bad}, Encoding::utf8), DocumentStore::Result::bad_range);
    ASSERT_EQ(store.open("u", "again", 7), DocumentStore::Result::ok);
    EXPECT_FALSE(store.find("u")->out_of_step);
    EXPECT_EQ(store.change("u", 8, {fine}, Encoding::utf8), DocumentStore::Result::ok);
    EXPECT_EQ(store.find("u")->text(), "yagain");
  }
}

TEST(DocumentStore, SizeLimitsOnBothSides) {
  DocumentStore store(100, 150);
  EXPECT_EQ(store.open("a", std::string(100, 'x'), 1), DocumentStore::Result::ok);
  EXPECT_EQ(store.open("b", std::string(101, 'x'), 1), DocumentStore::Result::too_large);
  EXPECT_EQ(store.open("b", std::string(50, 'x'), 1), DocumentStore::Result::ok);
  EXPECT_EQ(store.open("c", "x", 1), DocumentStore::Result::too_large);  // 151 in all
  // Reopening replaces, so it counts its new size only.
  EXPECT_EQ(store.open("a", std::string(99, 'x'), 2), DocumentStore::Result::ok);
  EXPECT_EQ(store.open("c", "x", 1), DocumentStore::Result::ok);
  Change grow{false, {0, 0}, {0, 0}, "y"};
  EXPECT_EQ(store.change("a", 3, {grow}, Encoding::utf8), DocumentStore::Result::too_large);
  EXPECT_EQ(store.find("a")->text().size(), 99u);
  store.close("c");
  EXPECT_EQ(store.change("a", 3, {grow}, Encoding::utf8), DocumentStore::Result::ok);
  EXPECT_EQ(store.find("c"), nullptr);
}

}  // namespace
