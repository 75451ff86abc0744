// Cleaning and escaping of names and comments: what reaches a page or the search index.
#include "docsite/text.h"

#include <gtest/gtest.h>

namespace {

TEST(CleanText, MakesAnyBytesValidTextForAPage) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"tab\tand\nline", "tab\tand\nline"},
      {"dos\r\nline\rmac", "dos\nline\nmac"},
      {"latin1 caf\xE9!", "latin1 caf\xEF\xBF\xBD!"},
      {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"past max \xF4\x90\x80\x80", "past max \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("nul\0bell\x07", 9),
       "nul\xEF\xBF\xBD"
       "bell\xEF\xBF\xBD"},
      {"del\x7F c1\xC2\x85", "del\xEF\xBF\xBD c1\xEF\xBF\xBD"},
      {"nonchar \xEF\xB7\x90 \xEF\xBF\xBF \xF0\x9F\xBF\xBE",
       "nonchar \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
      {"end marker \x1A", "end marker \xEF\xBF\xBD"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(docsite::clean_text(c.in), c.out) << c.in;
}

TEST(Escaping, MarkupInAComment) {
  std::string html;
  docsite::append_html(html, "</script><img src=x onerror=\"alert('1')\"> & co");
  EXPECT_EQ(html,
            "&lt;/script&gt;&lt;img src=x onerror=&quot;alert(&#39;1&#39;)&quot;&gt; &amp; co");

  struct Case {
    std::string in, out;
  } cases[] = {
      {"</script>", "\"\\u003c/script\\u003e\""},
      {"a \"quote\" and \\", "\"a \\\"quote\\\" and \\\\\""},
      {"line\nbreak\ttab", "\"line\\nbreak\\u0009tab\""},
      {"sep\xE2\x80\xA8par\xE2\x80\xA9", "\"sep\\u2028par\\u2029\""},
      {"euro \xE2\x82\xAC stays", "\"euro \xE2\x82\xAC stays\""},
      {"<!-- & -->", "\"\\u003c!-- \\u0026 --\\u003e\""},
  };
  for (const Case& c : cases) {
    std::string script;
    docsite::append_script_string(script, c.in);
    EXPECT_EQ(script, c.out) << c.in;
  }
}

// Markdown text shows as written: no character of a name or comment starts markup, a table
// cell's end, an entity or raw HTML, and a line of a description starts no block.
TEST(Escaping, MarkdownTextHoldsNoMarkup) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain words, 12 of them.", "plain words, 12 of them."},
      {"a|b", "a\\|b"},
      {"*bold* _it_ `code` ~del~", "\\*bold\\* \\_it\\_ \\`code\\` \\~del\\~"},
      {"[link](x.md) ![img](y.svg)", "\\[link\\](x.md) !\\[img\\](y.svg)"},
      {"<img src=x onerror=alert(1)>", "\\<img src=x onerror=alert(1)\\>"},
      {"&amp; &#60;", "\\&amp; \\&\\#60;"},
      {"back\\slash", "back\\\\slash"},
      {"# not a heading", "\\# not a heading"},
      {"- not an item", "\\- not an item"},
      {"+ nor this", "\\+ nor this"},
      {"=== no underline", "\\=== no underline"},
      {"12. not a list", "12\\. not a list"},
      {"3) nor this", "3\\) nor this"},
      {"7.", "7\\."},
      {"12.5 bytes", "12.5 bytes"},
      {"a - b + c = d", "a - b + c = d"},
      {"two\nlines", "two lines"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    std::string md;
    docsite::append_markdown(md, c.in);
    EXPECT_EQ(md, c.out) << c.in;
  }
}

// A description keeps its lines and paragraphs; each line is escaped as a line of its own and
// its leading blanks (which would make a code block) are dropped.
TEST(Escaping, MarkdownParagraphs) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"\n  \n", ""},
      {"One line.", "One line.\n"},
      {"First\n- second\n    code?\n\n\n# Third|\n", "First\n\\- second\ncode?\n\n\\# Third\\|\n"},
      {"trailing  \nbreak", "trailing\nbreak\n"},
  };
  for (const Case& c : cases) {
    std::string md;
    docsite::append_markdown_paragraphs(md, c.in);
    EXPECT_EQ(md, c.out) << c.in;
  }
}

TEST(FirstLine, SkipsBlankLinesAndOuterBlanks) {
  EXPECT_EQ(docsite::first_line(""), "");
  EXPECT_EQ(docsite::first_line(" \n\t\n"), "");
  EXPECT_EQ(docsite::first_line("\n  One line.  \nTwo."), "One line.");
  EXPECT_EQ(docsite::first_line("last"), "last");
}

}  // namespace
