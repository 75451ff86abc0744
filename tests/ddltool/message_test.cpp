// Reading a message body with its long literals decoded in pieces: the value is the one the
// JSON library makes of the whole body, and a body it refuses is refused, wherever an escape,
// an escaped pair or a multi-byte character falls against the cut between two pieces.
#include "ddltool/message.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using ddltool::lsp::kLiteralPiece;
using ddltool::lsp::kLongLiteral;
using ddltool::lsp::parse_body;
using ddltool::lsp::shape_of;
using Json = nlohmann::json;

// What the server makes of a body, and what the library makes of it whole, agree.
void expect_as_the_library_reads(const std::string& body) {
  const Json whole = Json::parse(body, nullptr, false);
  const Json read = parse_body(std::string(body), shape_of(body));
  ASSERT_EQ(read.is_discarded(), whole.is_discarded());
  if (!whole.is_discarded()) {
    EXPECT_EQ(read, whole);
  }
}

std::string open_message(const std::string& text_literal) {
  return R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
         R"({"uri":"file:///a.ddl","version":1,"text":")" +
         text_literal + R"(","languageId":"ddl"}}})";
}

// The escapes and characters a text may hold, as JSON writes them: one byte each before the
// cut, then the same after it, so that each stands across or against the cut in turn.
TEST(MessageBody, EveryEscapeAndCharacterAgainstTheCut) {
  const std::vector<std::string> units = {
      R"(\n)",     R"(\r)", R"(\t)",     R"(\")",           R"(\\)",    R"(\/)",
      R"(\b)",     R"(\f)", R"(\u00e9)", R"(\ud834\udd1e)", "\xc3\xa9", "\xf0\x9d\x84\x9e",
      R"(\u0000)", "x"};
  for (const std::string& unit : units)
    for (std::size_t shift = 0; shift < 14; ++shift) {
      SCOPED_TRACE(unit + " at " + std::to_string(kLiteralPiece - 7 + shift));
      std::string text(kLiteralPiece - 7 + shift, 'a');
      for (int i = 0; i < 8; ++i)
        text += unit;
      text += std::string(kLongLiteral, 'z');
      expect_as_the_library_reads(open_message(text));
    }
}

// Faults inside a long literal, near the cut and far from it: each body is refused.
TEST(MessageBody, FaultsInALongLiteralAreRefused) {
  const std::string before(kLiteralPiece - 2, 'a'), after(kLongLiteral, 'z');
  const std::vector<std::string> faults = {
      R"(\q)",            // no such escape
      R"(\u12x)",         // a short escape
      R"(\ud834)",        // the first half of a pair alone
      R"(\ud834\u0041)",  // ... followed by no second half
      R"(\udd1e)",        // a second half alone
      "\x01",             // a control character
      "\xc3",             // a cut multi-byte character
      "\xff",             // no character at all
  };
  for (const std::string& fault : faults)
    for (const std::string& where : {before + fault + after, fault + before + after,
                                     before + after + fault, before + "x" + fault + after}) {
      SCOPED_TRACE(where.substr(before.size() - 2, 16));
      const std::string body = open_message(where);
      EXPECT_TRUE(Json::parse(body, nullptr, false).is_discarded());
      EXPECT_TRUE(parse_body(std::string(body), shape_of(body)).is_discarded());
    }
}

// Bodies around the long literals: several of them (the last decoded over the body), one as
// a key, short strings after them, a literal never closed, a body cut or with more after it,
// and nesting past the limit; and bodies without one, good and bad.
TEST(MessageBody, BodiesAroundLongLiterals) {
  const std::string long_a(kLongLiteral, 'a'), long_b(kLongLiteral + 5, 'b');
  const std::string quoted_a = '"' + long_a + '"', quoted_b = '"' + long_b + '"';
  const std::vector<std::string> bodies = {
      open_message(long_a),
      R"({"contentChanges":[{"text":)" + quoted_a + R"(},{"text":)" + quoted_b +
          R"(},{"text":"c"}],"after":["d",{"e":"f"}]})",
      "{" + quoted_a + R"(:1,"x":)" + quoted_b + "}",
      "[" + quoted_a + "," + quoted_a + "," + quoted_b + "]",
      quoted_a,
      R"({"text":")" + long_a,
      R"({"text":)" + quoted_a,
      R"({"text":)" + quoted_a + "} 1",
      R"({"text":)" + quoted_a + R"(,"n":[1,-2,3.5e2,true,false,null]})",
      R"({"a":"\"", "text":)" + quoted_a + "}",
      std::string(40, '[') + quoted_a + std::string(40, ']'),
      // Bodies with no long literal, read by the same builder.
      R"({"a":[1,2,{"b":null}],"c":-0.5e-3,"d":"\u00e9\n","e":{}})",
      R"({"a":1,"a":[2]})",
      "[]",
      R"("x")",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775809",
      "1 2",
      R"({"a":})",
      R"({"a" 1})",
      "[1,]",
      "",
      " \t\r\n[ true , false ] ",
  };
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body.substr(0, 40));
    expect_as_the_library_reads(body);
  }
  const std::string deep = std::string(65, '[') + std::string(65, ']');
  EXPECT_TRUE(shape_of(deep).too_deep);
  EXPECT_FALSE(shape_of(std::string(64, '[') + std::string(64, ']')).too_deep);
  EXPECT_FALSE(shape_of(R"(")" + std::string(100, '[') + R"(")").too_deep);
}

// Random texts of every character JSON may carry, written by the library (escaped as it
// escapes them, or raw), each read back as the library reads it.
TEST(MessageBody, RandomTextsReadBackAsWritten) {
  std::mt19937 random(20);
  const std::vector<std::string> pieces = {
      "a",    "\n",       "\r\n",         "\t",   "\"",   "\\", "/",
      "\x01", "\xc3\xa9", "\xe2\x82\xac", "\x7f", "\x1f", " ",  "\xf0\x9d\x84\x9e"};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const std::size_t size = kLongLiteral + random() % (4 * kLiteralPiece);
    while (text.size() < size)
      text += pieces[random() % pieces.size()];
    const Json message = {{"params", {{"textDocument", {{"text", text}, {"version", round}}}}}};
    const std::string body = round % 2 ? message.dump() : message.dump(-1, ' ', true);
    SCOPED_TRACE(round);
    const Json read = parse_body(std::string(body), shape_of(body));
    ASSERT_FALSE(read.is_discarded());
    EXPECT_EQ(read["params"]["textDocument"]["text"], text);
    EXPECT_EQ(read, message);
  }
}

}  // namespace
