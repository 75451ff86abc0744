// The scanner: source texts to tokens (kind, kept text, line, and the flags the parser
// reports from), comments as tokens, the end of the source, and that the tokens tile the
// source without a gap that holds anything but blanks.
#include "ddl/scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "ddl/analysis.h"
#include "tests/ddl/front_harness.h"

namespace {

using namespace std::literals;
using front_test::kind_name;

ddl::TokenList tokens_of(const std::string& marked) {
  ddl::TokenList tokens;
  ddl::scan(marked, tokens);
  return tokens;
}

// "KIND:text@line" for every token but comments and TK_EOF, space separated, the text as the
// language keeps it and "!cut" after a word it cuts.
std::string scan_all(std::string_view text) {
  const std::string marked = std::string(text) + ddl::END_MARKER;
  ddl::LineMap lines(text);
  std::string out;
  for (const ddl::Lexeme& t : tokens_of(marked)) {
    if (t.kind == ddl::TK_EOF || t.kind == ddl::TK_COMMENT) continue;
    if (!out.empty()) out += ' ';
    out += std::string(kind_name(t.kind)) + ":" + std::string(ddl::kept_text(marked, t)) + "@" +
           std::to_string(lines.line(t.offset)) + (t.cut() ? "!cut" : "");
  }
  return out;
}

struct ScanCase {
  std::string name;
  std::string source;
  std::string tokens;
};

std::vector<ScanCase> scan_cases() {
  // The longest name the language keeps, and one byte more.
  const std::string id31 =
      std::string("abcdefghijklmnopqrstuvwxyz0123456789", ddl::MAX_NAME_LENGTH);
  const std::string id32 = id31 + "5";
  const std::string long_word = std::string(150, 'w') + std::string(150, 'z');
  const std::string long_number = std::string(299, '9') + "0";
  return {
      {"keyword", "struct", "STRUCT:struct@1"},
      {"keyword case-sensitive", "Struct", "IDENT:Struct@1"},
      {"keyword must be the whole word", "structure", "IDENT:structure@1"},
      {"constant keeps leading zeros", "007", "CONSTANT:007@1"},
      {"digits then letters", "12ab", "IDENT:12ab@1"},
      {"minus sign is a word byte", "-1", "IDENT:-1@1"},
      {"hyphen inside a word", "my-field", "IDENT:my-field@1"},
      {"comma inside a word", "a,b", "IDENT:a,b@1"},
      {"array form", "x[10];", "IDENT:x@1 LBRACKET:[@1 CONSTANT:10@1 RBRACKET:]@1 SEMICOLON:;@1"},
      {"brace ends a word", "name{", "IDENT:name@1 LBRACE:{@1"},
      {"comment between tokens", "name/*c*/;", "IDENT:name@1 SEMICOLON:;@1"},
      {"lone star and slash inside a comment", "/* a * b / c */ x", "IDENT:x@1"},
      {"empty comment", "/**/ x", "IDENT:x@1"},
      {"banner comment of stars", "/******************/\nx", "IDENT:x@2"},
      {"slash star slash does not close", "/*/ x */ y", "IDENT:y@1"},
      {"comments do not nest", "/* /* */ x */", "IDENT:x@1 IDENT:*@1 STRAY:/@1"},
      {"every keyword", "prefix connect key struct unsigned char int short long float double",
       "PREFIX:prefix@1 CONNECT:connect@1 KEY:key@1 STRUCT:struct@1 UNSIGNED:unsigned@1 "
       "CHAR:char@1 INT:int@1 SHORT:short@1 LONG:long@1 FLOAT:float@1 DOUBLE:double@1"},
      {"punctuation glued together", "{}[];",
       "LBRACE:{@1 RBRACE:}@1 LBRACKET:[@1 RBRACKET:]@1 SEMICOLON:;@1"},
      {"keyword glued to punctuation", "int;}", "INT:int@1 SEMICOLON:;@1 RBRACE:}@1"},
      {"line feeds count lines", "a\nb\n\nc", "IDENT:a@1 IDENT:b@2 IDENT:c@4"},
      {"CR LF counts like LF", "a\r\nb\r\n\r\nc", "IDENT:a@1 IDENT:b@2 IDENT:c@4"},
      {"CR alone is only a blank", "a\rb", "IDENT:a@1 IDENT:b@1"},
      {"line feeds inside a comment count", "/* one\ntwo\n*/ x\ny", "IDENT:x@3 IDENT:y@4"},
      {"blank bytes separate words",
       "a\tb\fc\0d\x7f"s
       "e\x80"s
       "f\xff"s
       "g\x01h",
       "IDENT:a@1 IDENT:b@1 IDENT:c@1 IDENT:d@1 IDENT:e@1 IDENT:f@1 IDENT:g@1 IDENT:h@1"},
      {"non-ASCII byte inside a word splits it",
       "ab\xe9"s
       "cd",
       "IDENT:ab@1 IDENT:cd@1"},
      {"end marker in the middle ends the source",
       "a\x1A"s
       " b; c",
       "IDENT:a@1"},
      {"end marker directly after a word",
       "int\x1A"s
       "x",
       "INT:int@1"},
      {"lone slash between words", "a/b", "IDENT:a@1 STRAY:/@1 IDENT:b@1"},
      {"slash as the last byte", "x /", "IDENT:x@1 STRAY:/@1"},
      {"word byte directly before a star", "a*b", "STRAY:a@1 IDENT:*b@1"},
      {"star ends a longer word one byte early", "ab*c", "IDENT:a@1 STRAY:b@1 IDENT:*c@1"},
      {"run of stars", "x**", "STRAY:x@1 STRAY:*@1 IDENT:*@1"},
      {"digits before a star", "10*;", "CONSTANT:1@1 STRAY:0@1 IDENT:*@1 SEMICOLON:;@1"},
      {"identifier of 31 characters", id31, "IDENT:" + id31 + "@1"},
      {"identifier of 32 characters", "\n" + id32, "IDENT:" + id31 + "@2!cut"},
      {"constant of 10 digits", "1234567890", "CONSTANT:1234567890@1"},
      {"constant of 11 digits", "12345678901", "CONSTANT:1234567890@1!cut"},
      {"word of 300 characters", "x " + long_word + " y",
       "IDENT:x@1 IDENT:" + long_word.substr(0, ddl::MAX_NAME_LENGTH) + "@1!cut IDENT:y@1"},
      {"constant of 300 digits", long_number + ";", "CONSTANT:9999999999@1!cut SEMICOLON:;@1"},
  };
}

TEST(Scanner, SourceTextsGiveTheirTokens) {
  for (const ScanCase& c : scan_cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan_all(c.source), c.tokens);
  }
}

TEST(Scanner, OverLongWordIsOneTokenCoveringItAll) {
  const std::string word(1000, 'q');
  ddl::TokenList tokens = tokens_of(word + ";" + ddl::END_MARKER);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].kind, ddl::TK_IDENT);
  EXPECT_EQ(tokens[0].length, word.size());
  EXPECT_TRUE(tokens[0].cut());
  EXPECT_EQ(tokens[1].kind, ddl::TK_SEMICOLON);
  EXPECT_EQ(tokens[1].offset, word.size());
}

// Comments are tokens of their own; one left open runs to the end and is flagged. The end
// of the source is the first end marker.
TEST(Scanner, CommentsAndTheEnd) {
  struct Case {
    std::string source;
    std::string comments;  // each comment's text, "|" after each; "!" after an open one
    std::size_t end;       // offset of TK_EOF
  };
  const std::vector<Case> cases = {
      {"", "", 0},
      {" /* a */\n\n\t", "/* a */|", 11},
      {"a\n\x1A"s
       "\nb;",
       "", 2},
      {"x /* a\nb", "/* a\nb!|", 8},
      {"/* *", "/* *!|", 4},
      {"/**/x/***/", "/**/|/***/|", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string marked = c.source + ddl::END_MARKER;
    ddl::TokenList tokens = tokens_of(marked);
    std::string comments;
    for (const ddl::Lexeme& t : tokens)
      if (t.kind == ddl::TK_COMMENT)
        comments += marked.substr(t.offset, t.length) + (t.unterminated() ? "!" : "") + "|";
    EXPECT_EQ(comments, c.comments);
    EXPECT_EQ(tokens.back().kind, ddl::TK_EOF);
    EXPECT_EQ(tokens.back().offset, c.end);
  }
}

// A text reads as one token only when nothing but blanks stands around it.
TEST(Scanner, SingleToken) {
  EXPECT_EQ(ddl::single_token("name")->kind, ddl::TK_IDENT);
  EXPECT_EQ(ddl::single_token(" 12 ")->kind, ddl::TK_CONSTANT);
  EXPECT_TRUE(ddl::single_token(std::string(40, 'x'))->cut());
  for (std::string_view text : {""sv, "a b"sv, "a/*"sv, "/* c */"sv, "a*b"sv, "a\x1A"sv, "x;"sv})
    EXPECT_FALSE(ddl::single_token(text)) << text;
}

// Every short text over an alphabet of the awkward bytes: every token but TK_EOF covers at
// least one byte, the tokens follow each other with only blanks between, and TK_EOF stands
// at the end of the text.
TEST(Scanner, TokensTileTheSource) {
  const std::string alphabet = "/*a1; \n{";
  std::vector<std::string> texts = {""};
  for (std::size_t length = 1; length <= 5; ++length) {
    std::vector<std::string> longer;
    for (const std::string& t : texts)
      if (t.size() == length - 1)
        for (char c : alphabet)
          longer.push_back(t + c);
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  int checked = 0;
  for (const std::string& text : texts) {
    ddl::TokenList tokens = tokens_of(text + ddl::END_MARKER);
    std::uint32_t at = 0;
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
      const ddl::Lexeme& t = tokens[i];
      ASSERT_GE(t.offset, at) << "\"" << text << "\"";
      for (std::uint32_t gap = at; gap < t.offset; ++gap)
        ASSERT_TRUE(text[gap] == ' ' || text[gap] == '\n') << "\"" << text << "\"";
      ASSERT_GT(t.length, 0u) << "\"" << text << "\"";
      at = t.end();
    }
    ASSERT_LE(at, text.size());
    EXPECT_EQ(tokens.back().kind, ddl::TK_EOF);
    EXPECT_EQ(tokens.back().offset, text.size()) << "\"" << text << "\"";
    ++checked;
  }
  EXPECT_EQ(checked, 1 + 8 + 64 + 512 + 4096 + 32768);
}

}  // namespace
