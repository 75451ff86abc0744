// The forgiving reading: what may come at an offset, read off the statement table from the
// statement's start, and every struct of the text with its fields and connections, whatever
// unfinished statements stand before them.
#include "ddl/outline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddl/grammar.h"

namespace {

using namespace ddl;

// The kinds of a set, in kind order.
std::vector<Token> kinds_of(const std::bitset<TOKEN_KIND_COUNT>& set) {
  std::vector<Token> kinds;
  for (std::size_t k = 0; k < TOKEN_KIND_COUNT; ++k)
    if (set.test(k)) kinds.push_back(static_cast<Token>(k));
  return kinds;
}

const std::vector<Token> kStatementStart = {TK_RBRACE, TK_CONNECT, TK_KEY,  TK_UNSIGNED, TK_CHAR,
                                            TK_INT,    TK_SHORT,   TK_LONG, TK_FLOAT,    TK_DOUBLE};

TEST(Outline, WhatMayComeAtTheCursor) {
  const struct {
    const char* source;  // '|' marks the offset
    std::vector<Token> kinds;
    std::string member;  // after "connect NAME key"
  } cases[] = {
      {"|", {TK_PREFIX, TK_STRUCT}, ""},
      {"/* c */ |", {TK_PREFIX, TK_STRUCT}, ""},
      {"prefix p; |", {TK_STRUCT}, ""},
      {"prefix |", {TK_IDENT}, ""},
      {"prefix p|", {TK_IDENT}, ""},  // the word being typed
      {"struct |", {TK_IDENT}, ""},
      {"struct a |", {TK_LBRACE}, ""},
      {"struct a { |", kStatementStart, ""},
      {"struct a { int x; |", kStatementStart, ""},
      {"struct a { int x; }|", {TK_SEMICOLON}, ""},
      {"struct a { in|", kStatementStart, ""},
      {"struct a { key |",
       {TK_UNSIGNED, TK_CHAR, TK_INT, TK_SHORT, TK_LONG, TK_FLOAT, TK_DOUBLE},
       ""},
      {"struct a { unsigned |", {TK_IDENT, TK_CHAR, TK_INT, TK_SHORT, TK_LONG}, ""},
      {"struct a { char n|", {TK_IDENT}, ""},
      {"struct a { char n |", {TK_LBRACKET, TK_SEMICOLON}, ""},
      {"struct a { char n[|", {TK_CONSTANT}, ""},
      {"struct a { connect |", {TK_IDENT}, ""},
      {"struct a { connect b |", {TK_SEMICOLON, TK_KEY}, ""},
      {"struct a { connect b key |", {TK_IDENT}, "b"},
      {"struct a { int ; connect b key |", {TK_IDENT}, "b"},  // after a broken statement
      {"struct a { /* x| */", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    std::string source = c.source;
    const std::size_t cursor = source.find('|');
    source.erase(cursor, 1);
    Analysis a = analyze(source);
    Outline o = outline(a, static_cast<std::uint32_t>(cursor));
    EXPECT_EQ(kinds_of(o.next.kinds), c.kinds);
    EXPECT_EQ(o.next.member, c.member);
    EXPECT_EQ(o.next.in_comment, c.kinds.empty());
  }
}

TEST(Outline, EveryStructOfTheTextWithItsNames) {
  // The first body is never finished: the parser's recovery would read on into b.
  const std::string source =
      "prefix p;\nstruct a { key int k; connect \n"
      "struct b { char n[4]; connect c key l; connect a; };\n"
      "struct c { long l; unsigned ; double d; }\n"
      "struct { int lost; };";
  Analysis a = analyze(source);
  EXPECT_GT(a.error_count, 0);
  Outline o = outline(a, 0);
  ASSERT_EQ(o.records.size(), 4u);
  EXPECT_EQ(o.records[0].name, "a");
  ASSERT_EQ(o.records[0].fields.size(), 1u);
  EXPECT_TRUE(o.records[0].fields[0].key);
  EXPECT_EQ(o.records[0].fields[0].name, "k");
  EXPECT_TRUE(o.records[0].connections.empty());
  EXPECT_EQ(o.records[1].name, "b");
  ASSERT_EQ(o.records[1].fields.size(), 1u);
  EXPECT_EQ(o.records[1].fields[0].dimension, "4");
  ASSERT_EQ(o.records[1].connections.size(), 2u);
  EXPECT_EQ(o.records[1].connections[0].member, "c");
  EXPECT_EQ(o.records[1].connections[0].key, "l");
  EXPECT_EQ(o.records[1].connections[1].member, "a");
  EXPECT_EQ(o.records[1].connections[1].key, "");
  EXPECT_EQ(o.records[2].name, "c");
  ASSERT_EQ(o.records[2].fields.size(), 2u) << "the broken statement between them is skipped";
  EXPECT_EQ(o.records[2].fields[1].name, "d");
  EXPECT_EQ(dbd::FIELD_TYPES[o.records[2].fields[1].type].keywords, std::string_view("double"));
  EXPECT_EQ(o.records[3].name, "");
  EXPECT_EQ(o.find("c"), &o.records[2]);
  EXPECT_EQ(o.find("z"), nullptr);
}

}  // namespace
