// The scanner: source texts to tokens (kind, text, line), the diagnostics it prints on the
// way, the end of the source, rewinding, and that every call makes progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/compiler/front_harness.h"

namespace {

using namespace std::literals;
using front_test::kind_name;
using schemac::Diagnostics;
using schemac::FatalStop;
using schemac::Scanner;
using schemac::SourceBuffer;
using schemac::Token;

// Collects one whole scan as plain text, so that a case compares every token and every message in
// a single EXPECT_EQ; when stopped is set, tokens holds only what was scanned before the
// FatalStop.
struct Scanned {
  std::string tokens;   // "KIND:text@line" for every token before TK_EOF, space separated
  std::string printed;  // what the diagnostics printed
  bool stopped = false;
};

// Scans with the end of the source allowed until TK_EOF.
Scanned scan_all(std::string_view text) {
  // Each scan gets its own console and diagnostics, so printed holds only this text's messages and
  // the line count starts at 1.
  io::Console console;
  Diagnostics diagnostics(console);
  SourceBuffer source = SourceBuffer::from_text(text);
  Scanner scanner(source, diagnostics);
  Scanned out;
  try {
    // The guard allows text.size() + 2 calls; a scanner that consumes a byte on every non-EOF call
    // reaches TK_EOF well within that, so the loop cannot run on without bound.
    for (std::size_t guard = 0; guard <= text.size() + 1; ++guard) {
      // Passing true lets the end of the source come back as TK_EOF instead of error 100; a
      // comment left open still throws FatalStop, as EndWhereNotAllowedIsFatal shows.
      Token kind = scanner.next_token(true);
      if (kind == schemac::TK_EOF) break;
      if (!out.tokens.empty()) out.tokens += ' ';
      // The line is read after the token is scanned, so it is the line the token ends on: "a\nb"
      // gives IDENT:a@1 IDENT:b@2.
      out.tokens += std::string(kind_name(kind)) + ":" + std::string(scanner.text()) + "@" +
                    std::to_string(diagnostics.line());
    }
  } catch (const FatalStop&) {
    // The tokens gathered so far are kept, and printed below still picks up the message that came
    // with the stop.
    out.stopped = true;
  }
  out.printed = console.text();
  return out;
}

// printed defaults to empty, so a case that leaves it out requires the scan to print nothing at
// all.
struct ScanCase {
  std::string name;
  std::string source;
  std::string tokens;
  std::string printed = "";
};

std::vector<ScanCase> scan_cases() {
  // id31 is the longest identifier kept whole; id32 is one byte over, so it is cut back to id31
  // with warning 102. long_number is 300 digits, and its expected token 9999999999 shows that only
  // the first ten digits are kept, with error 106.
  const std::string id31 = "abcdefghijklmnopqrstuvwxyz01234";
  const std::string id32 = id31 + "5";
  const std::string long_word = std::string(150, 'w') + std::string(150, 'z');
  const std::string long_number = std::string(299, '9') + "0";
  // The star cases show that a word byte directly before a star comes back alone as STRAY and the
  // star starts a new word: "ab*c" gives IDENT:a, STRAY:b, IDENT:*c, and "10*;" gives CONSTANT:1,
  // STRAY:0, IDENT:*.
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
      {"identifier of 32 characters", "\n" + id32, "IDENT:" + id31 + "@2",
       "Line (2) Warning (102) : identifier too long \"" + id31 + "\"\n"},
      {"constant of 10 digits", "1234567890", "CONSTANT:1234567890@1"},
      {"constant of 11 digits", "12345678901", "CONSTANT:1234567890@1",
       "Line (1) Error (106) : constant too big \"12345678901\"\n"},
      {"word of 300 characters", "x " + long_word + " y",
       "IDENT:x@1 IDENT:" + long_word.substr(0, 31) + "@1 IDENT:y@1",
       "Line (1) Warning (102) : identifier too long \"" + long_word.substr(0, 31) + "\"\n"},
      {"constant of 300 digits", long_number + ";", "CONSTANT:9999999999@1 SEMICOLON:;@1",
       "Line (1) Error (106) : constant too big \"" + long_number + "\"\n"},
  };
}

// Every case must scan to TK_EOF without a FatalStop and must match both the tokens and the
// printed text exactly.
TEST(Scanner, SourceTextsGiveTheirTokens) {
  for (const ScanCase& c : scan_cases()) {
    SCOPED_TRACE(c.name);
    Scanned got = scan_all(c.source);
    EXPECT_FALSE(got.stopped);
    EXPECT_EQ(got.tokens, c.tokens);
    EXPECT_EQ(got.printed, c.printed);
  }
}

// text() is cut to 31 bytes while offset() moves past all 1000 bytes, so the next call gives the
// semicolon; the cut counts as a warning, not an error.
TEST(Scanner, OverLongWordIsConsumedWhole) {
  const std::string word(1000, 'q');
  io::Console console;
  Diagnostics diagnostics(console);
  SourceBuffer source = SourceBuffer::from_text(word + ";");
  Scanner scanner(source, diagnostics);
  EXPECT_EQ(scanner.next_token(false), schemac::TK_IDENT);
  EXPECT_EQ(scanner.text(), word.substr(0, 31));
  EXPECT_EQ(scanner.offset(), word.size());
  EXPECT_EQ(scanner.next_token(false), schemac::TK_SEMICOLON);
  EXPECT_EQ(diagnostics.error_count(), 0);
}

TEST(Scanner, EndAllowedRepeatsAndKeepsTheText) {
  io::Console console;
  Diagnostics diagnostics(console);
  SourceBuffer source = SourceBuffer::from_text("x\n\n");
  Scanner scanner(source, diagnostics);
  ASSERT_EQ(scanner.next_token(true), schemac::TK_IDENT);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(scanner.next_token(true), schemac::TK_EOF);
    EXPECT_EQ(scanner.text(), "x");
    EXPECT_EQ(diagnostics.line(), 3);
  }
  EXPECT_EQ(console.text(), "");
  EXPECT_THROW(scanner.next_token(false), FatalStop);
  EXPECT_EQ(console.text(), "Line (3) Error (100) : unexpected end of file\n");
  EXPECT_EQ(diagnostics.error_count(), 1);
}

// Where the end is not allowed, the end of the source (also an early end marker) and the
// end inside a comment stop with error 100 at the line where the source ended.
TEST(Scanner, EndWhereNotAllowedIsFatal) {
  struct Case {
    std::string name;
    std::string source;
    int tokens_before;  // tokens read (end not allowed) before the end is met
    bool end_allowed;   // flag of the call that meets the end
    std::string printed;
  };
  const std::vector<Case> cases = {
      {"empty source", "", 0, false, "Line (1) Error (100) : unexpected end of file\n"},
      {"only blanks and comments", " /* a */\n\n\t", 0, false,
       "Line (3) Error (100) : unexpected end of file\n"},
      {"end marker mid-source",
       "a\n\x1A"s
       "\nb;",
       1, false, "Line (2) Error (100) : unexpected end of file\n"},
      {"comment left open, end not allowed", "x /* a\nb", 1, false,
       "Line (2) Error (100) : unexpected end of file\n"},
      {"comment left open, end allowed", "x /* a\nb\n", 1, true,
       "Line (3) Error (100) : unexpected end of file\n"},
      {"comment closed by star only", "/* *", 0, true,
       "Line (1) Error (100) : unexpected end of file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    io::Console console;
    Diagnostics diagnostics(console);
    SourceBuffer source = SourceBuffer::from_text(c.source);
    Scanner scanner(source, diagnostics);
    // The leading tokens are read with the end not allowed, so each must be a real token before
    // the call that meets the end.
    for (int i = 0; i < c.tokens_before; ++i)
      EXPECT_NE(scanner.next_token(false), schemac::TK_EOF);
    EXPECT_THROW(scanner.next_token(c.end_allowed), FatalStop);
    EXPECT_EQ(console.text(), c.printed);
    EXPECT_EQ(diagnostics.error_count(), 1);
  }
}

// After the rewind, offset and line start over at 0 and 1, so the second pass reports the same
// lines as the first: prefix at 2, struct at 4, the 40-byte identifier at 5.
TEST(Scanner, RewindStartsOverAtLineOne) {
  io::Console console;
  Diagnostics diagnostics(console);
  SourceBuffer source =
      SourceBuffer::from_text("/* c */\nprefix\n\nstruct\n" + std::string(40, 'L'));
  Scanner scanner(source, diagnostics);
  ASSERT_EQ(scanner.next_token(false), schemac::TK_PREFIX);
  ASSERT_EQ(scanner.next_token(false), schemac::TK_STRUCT);
  ASSERT_EQ(scanner.next_token(false), schemac::TK_IDENT);
  // The identifier follows four line feeds: one after the comment, one after prefix, a blank line
  // and one after struct.
  EXPECT_EQ(diagnostics.line(), 5);
  scanner.rewind_source();
  EXPECT_EQ(diagnostics.line(), 1);
  EXPECT_EQ(scanner.offset(), 0u);
  EXPECT_EQ(scanner.next_token(false), schemac::TK_PREFIX);
  EXPECT_EQ(diagnostics.line(), 2);
  EXPECT_EQ(scanner.next_token(false), schemac::TK_STRUCT);
  EXPECT_EQ(diagnostics.line(), 4);
  EXPECT_EQ(scanner.next_token(false), schemac::TK_IDENT);
  // The over-long identifier warns each time it is scanned, at its own line.
  const std::string warning =
      "Line (5) Warning (102) : identifier too long \"" + std::string(31, 'L') + "\"\n";
  EXPECT_EQ(console.text(), warning + warning);
}

// Every short text over an alphabet of the awkward bytes: each call that does not return
// TK_EOF consumes at least one byte and gives a non-empty text, the scan never passes the
// end marker, and at the end the line number is one more than the line feeds passed.
TEST(Scanner, EveryCallMakesProgress) {
  // Eight bytes that open and close comments, form words and constants, end statements and braces,
  // and add blanks and line feeds.
  const std::string alphabet = "/*a1; \n{";
  std::vector<std::string> texts = {""};
  // Each round extends only the texts that are one byte shorter than length, so every text from
  // length 0 to 5 appears exactly once.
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
    io::Console console;
    Diagnostics diagnostics(console);
    SourceBuffer source = SourceBuffer::from_text(text);
    Scanner scanner(source, diagnostics);
    bool open_comment = false;
    try {
      for (std::size_t calls = 0;; ++calls) {
        // A non-EOF call consumes at least one byte, so a text of n bytes must reach TK_EOF by
        // call n.
        ASSERT_LE(calls, text.size()) << "no end for \"" << text << "\"";
        std::size_t before = scanner.offset();
        if (scanner.next_token(true) == schemac::TK_EOF) break;
        ASSERT_GT(scanner.offset(), before) << "\"" << text << "\"";
        ASSERT_LE(scanner.offset(), text.size()) << "\"" << text << "\"";
        ASSERT_FALSE(scanner.text().empty()) << "\"" << text << "\"";
      }
    } catch (const FatalStop&) {
      open_comment = true;  // only a comment left open can stop a scan that allows the end
      ASSERT_NE(text.find("/*"), std::string::npos) << "\"" << text << "\"";
    }
    if (!open_comment) {
      EXPECT_EQ(scanner.offset(), text.size()) << "\"" << text << "\"";
      EXPECT_EQ(diagnostics.line(), 1 + std::count(text.begin(), text.end(), '\n'))
          << "\"" << text << "\"";
    }
    ++checked;
  }
  // 8 to the power 0 through 5 gives 37449 texts, which shows that none was skipped.
  EXPECT_EQ(checked, 1 + 8 + 64 + 512 + 4096 + 32768);
}

}  // namespace
