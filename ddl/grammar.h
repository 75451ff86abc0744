// The grammar of a struct body: every statement form as a row of token kinds, derived from
// the field type table, with the checks that pin the table's shape. The parser matches body
// statements against these rows and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "dbd/field_types.h"
#include "ddl/token.h"

namespace ddl {

inline constexpr std::size_t TEMPLATE_WIDTH = 8;

// The type of a row that declares no field (a connection): one past the type table.
inline constexpr std::size_t NO_TYPE = dbd::FIELD_TYPE_COUNT;

// One statement form: up to eight token kinds, TK_NONE after the last, and what a statement
// of that form declares.
struct StatementTemplate {
  std::array<Token, TEMPLATE_WIDTH> cells{};
  bool connect = false;  // a connection; otherwise a field
  bool key = false;      // a key field
  // A field's type: its row of dbd::FIELD_TYPES. An index, not a pointer, since a pointer
  // into the table cannot be compared in a constant expression under every build's flags.
  std::size_t type = NO_TYPE;
};

namespace statement_grammar {

// The token of a keyword, or TK_NONE for a word that is none.
constexpr Token keyword_token(std::string_view word) {
  for (std::size_t i = 0; i < std::size(KEYWORDS); ++i)
    if (KEYWORDS[i] == word) return static_cast<Token>(TK_PREFIX + i);
  return TK_NONE;
}

struct RowBuilder {
  StatementTemplate row;
  std::size_t length = 0;
  // A row longer than TEMPLATE_WIDTH writes past its cells, which does not compile.
  constexpr RowBuilder& add(Token token) {
    row.cells[length++] = token;
    return *this;
  }
  // The type's keywords, one token each.
  constexpr RowBuilder& add_type(const dbd::FieldType& type) {
    std::string_view words = type.keywords;
    while (!words.empty()) {
      std::size_t blank = words.find(' ');
      add(keyword_token(words.substr(0, blank)));
      words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
    }
    return *this;
  }
};

// Every body statement:
//   "connect" NAME ";"
//   "connect" NAME "key" NAME ";"
//   ["key"] TYPE NAME ["[" CONSTANT "]"] ";"      for each TYPE of dbd::FIELD_TYPES
// one row per form, in this order: key fields before the others, the types in the table's
// order, the plain field before the array. Rows that share their leading cells stand
// together, which is what lets the matcher compare only one column when it moves to the
// next row.
inline constexpr std::size_t TEMPLATE_COUNT = 2 + 2 * dbd::FIELD_TYPE_COUNT * 2;

constexpr std::array<StatementTemplate, TEMPLATE_COUNT> make_statement_templates() {
  std::array<StatementTemplate, TEMPLATE_COUNT> rows{};
  std::size_t n = 0;
  rows[n++] = RowBuilder{}.add(TK_CONNECT).add(TK_IDENT).add(TK_SEMICOLON).row;
  rows[n++] =
      RowBuilder{}.add(TK_CONNECT).add(TK_IDENT).add(TK_KEY).add(TK_IDENT).add(TK_SEMICOLON).row;
  rows[0].connect = rows[1].connect = true;
  for (bool key : {true, false})
    for (std::size_t type = 0; type < dbd::FIELD_TYPE_COUNT; ++type)
      for (bool array : {false, true}) {
        RowBuilder row;
        if (key) row.add(TK_KEY);
        row.add_type(dbd::FIELD_TYPES[type]).add(TK_IDENT);
        if (array) row.add(TK_LBRACKET).add(TK_CONSTANT).add(TK_RBRACKET);
        row.add(TK_SEMICOLON);
        row.row.key = key;
        row.row.type = type;
        rows[n++] = row.row;
      }
  return rows;
}

// A keyword is of the class `type` exactly when it is a word of some field type.
constexpr bool keyword_classes_agree_with_types() {
  for (std::size_t k = 0; k < std::size(KEYWORDS); ++k) {
    bool in_a_type = false;
    for (const dbd::FieldType& type : dbd::FIELD_TYPES) {
      std::string_view words = type.keywords;
      while (!words.empty()) {
        std::size_t blank = words.find(' ');
        in_a_type = in_a_type || words.substr(0, blank) == KEYWORDS[k];
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
      }
    }
    TokenClass c = TOKEN_CLASSES[TK_PREFIX + k];
    if (c != (in_a_type ? TokenClass::type : TokenClass::keyword)) return false;
  }
  return true;
}
static_assert(keyword_classes_agree_with_types());

}  // namespace statement_grammar

using statement_grammar::TEMPLATE_COUNT;
inline constexpr std::array<StatementTemplate, TEMPLATE_COUNT> STATEMENT_TEMPLATES =
    statement_grammar::make_statement_templates();

namespace statement_grammar {

constexpr std::size_t template_length(const StatementTemplate& row) {
  std::size_t n = 0;
  while (n < TEMPLATE_WIDTH && row.cells[n] != TK_NONE)
    ++n;
  return n;
}

// Every row ends with ';' and holds nothing after its end (so every keyword of a type was
// found and every row fits), and every field row has its type.
constexpr bool rows_well_formed() {
  for (const auto& row : STATEMENT_TEMPLATES) {
    std::size_t n = template_length(row);
    if (n == 0 || row.cells[n - 1] != TK_SEMICOLON) return false;
    for (std::size_t i = n; i < TEMPLATE_WIDTH; ++i)
      if (row.cells[i] != TK_NONE) return false;
    if (row.connect == (row.type < dbd::FIELD_TYPE_COUNT)) return false;
  }
  return true;
}

// Rows that begin with the same cells in columns 0..k are consecutive, for every k: once a
// run of rows sharing a prefix ends, that prefix never appears again further down.
constexpr bool rows_grouped() {
  for (std::size_t k = 0; k < TEMPLATE_WIDTH; ++k)
    for (std::size_t a = 0; a < TEMPLATE_COUNT; ++a)
      for (std::size_t b = a + 2; b < TEMPLATE_COUNT; ++b) {
        auto same_prefix = [&](std::size_t x, std::size_t y) {
          for (std::size_t i = 0; i <= k; ++i)
            if (STATEMENT_TEMPLATES[x].cells[i] != STATEMENT_TEMPLATES[y].cells[i]) return false;
          return true;
        };
        if (same_prefix(a, b))
          for (std::size_t m = a + 1; m < b; ++m)
            if (!same_prefix(a, m)) return false;
      }
  return true;
}

// The first row whose column 0 holds each token kind, or the last row when none does (the
// walk then rejects the token there, as it would after searching the whole table).
constexpr std::array<std::uint8_t, TOKEN_KIND_COUNT> first_rows() {
  std::array<std::uint8_t, TOKEN_KIND_COUNT> first{};
  for (std::size_t kind = 0; kind < TOKEN_KIND_COUNT; ++kind) {
    first[kind] = TEMPLATE_COUNT - 1;
    for (std::size_t row = 0; row < TEMPLATE_COUNT; ++row)
      if (STATEMENT_TEMPLATES[row].cells[0] == kind) {
        first[kind] = static_cast<std::uint8_t>(row);
        break;
      }
  }
  return first;
}
inline constexpr std::array<std::uint8_t, TOKEN_KIND_COUNT> FIRST_ROW = first_rows();

static_assert(rows_well_formed());
static_assert(rows_grouped());

// The row of a field statement as the rows are laid out above: after the two connection rows
// the key fields, then the others, the types in the table's order, the plain field before the
// array.
constexpr std::size_t field_row(bool key, std::uint8_t type_bits, bool array) {
  return 2 + ((key ? 0 : dbd::FIELD_TYPE_COUNT) + dbd::field_type_index(type_bits)) * 2 +
         (array ? 1 : 0);
}

// A few rows spelled out, so that the derivation is pinned to the grammar as written. The rows
// are found by their types, so that a new type is a row of the type table and nothing here.
constexpr bool row_is(std::size_t row, std::initializer_list<Token> cells) {
  std::size_t i = 0;
  for (Token cell : cells)
    if (STATEMENT_TEMPLATES[row].cells[i++] != cell) return false;
  return i == template_length(STATEMENT_TEMPLATES[row]);
}
static_assert(TEMPLATE_COUNT ==
              field_row(false, dbd::FIELD_TYPES[dbd::FIELD_TYPE_COUNT - 1].bits, true) + 1);
static_assert(row_is(0, {TK_CONNECT, TK_IDENT, TK_SEMICOLON}));
static_assert(row_is(1, {TK_CONNECT, TK_IDENT, TK_KEY, TK_IDENT, TK_SEMICOLON}));
static_assert(row_is(field_row(true, dbd::TYPE_UNSIGNED | dbd::TYPE_CHAR, true),
                     {TK_KEY, TK_UNSIGNED, TK_CHAR, TK_IDENT, TK_LBRACKET, TK_CONSTANT, TK_RBRACKET,
                      TK_SEMICOLON}));
static_assert(row_is(field_row(true, dbd::TYPE_UNSIGNED, false),
                     {TK_KEY, TK_UNSIGNED, TK_IDENT, TK_SEMICOLON}));
static_assert(row_is(field_row(false, dbd::TYPE_UNSIGNED, false),
                     {TK_UNSIGNED, TK_IDENT, TK_SEMICOLON}));
static_assert(row_is(field_row(false, dbd::TYPE_DOUBLE, true),
                     {TK_DOUBLE, TK_IDENT, TK_LBRACKET, TK_CONSTANT, TK_RBRACKET, TK_SEMICOLON}));
static_assert(STATEMENT_TEMPLATES[field_row(true, 0x81, true)].key &&
              dbd::FIELD_TYPES[STATEMENT_TEMPLATES[field_row(true, 0x81, true)].type].bits == 0x81);
static_assert(!STATEMENT_TEMPLATES[field_row(false, 0x20, false)].key &&
              dbd::FIELD_TYPES[STATEMENT_TEMPLATES[field_row(false, 0x20, false)].type].bits ==
                  0x20);
static_assert(FIRST_ROW[TK_CONNECT] == 0 && FIRST_ROW[TK_KEY] == 2 &&
              FIRST_ROW[TK_UNSIGNED] ==
                  field_row(false, dbd::TYPE_UNSIGNED | dbd::TYPE_CHAR, false) &&
              FIRST_ROW[TK_DOUBLE] == field_row(false, dbd::TYPE_DOUBLE, false));

// The statement matcher as a state machine, derived from the rows by running the row walk
// once for every (row, column) the walk can stand at and every token kind: the parser then
// takes one table step per token instead of walking the rows. A state is row * TEMPLATE_WIDTH
// + column; state 0 is the start, where the walk begins at the token's FIRST_ROW (no walk
// ever continues to column 0, so no other state is 0). A step is REJECT, ACCEPT | row when
// the token completes that row, or the next state.
//
// The row walk: at a column, move down the rows while the token differs from the cell, until
// the next row leaves the group of rows that agree with the current one in the column before;
// a token that no row of the group holds there is rejected.
inline constexpr std::size_t MATCH_STATES = TEMPLATE_COUNT * TEMPLATE_WIDTH;
inline constexpr std::uint16_t REJECT = 0;
inline constexpr std::uint16_t ACCEPT = 0x8000;
static_assert(MATCH_STATES < ACCEPT && TEMPLATE_COUNT < ACCEPT);

constexpr std::uint16_t walk_rows(std::size_t row, std::size_t column, Token token) {
  for (;;) {
    const auto& cells = STATEMENT_TEMPLATES[row].cells;
    if (cells[column] != token) {
      bool leaves_group =
          row + 1 == TEMPLATE_COUNT ||
          (column > 0 && STATEMENT_TEMPLATES[row + 1].cells[column - 1] != cells[column - 1]);
      if (leaves_group) return REJECT;
      ++row;
      continue;
    }
    if (column + 1 == TEMPLATE_WIDTH || cells[column + 1] == TK_NONE)
      return static_cast<std::uint16_t>(ACCEPT | row);
    return static_cast<std::uint16_t>(row * TEMPLATE_WIDTH + column + 1);
  }
}

using MatchTable = std::array<std::array<std::uint16_t, TOKEN_KIND_COUNT>, MATCH_STATES>;
constexpr MatchTable make_match_table() {
  MatchTable table{};
  for (std::size_t kind = 0; kind < TOKEN_KIND_COUNT; ++kind) {
    Token token = static_cast<Token>(kind);
    table[0][kind] = walk_rows(FIRST_ROW[kind], 0, token);
    for (std::size_t row = 0; row < TEMPLATE_COUNT; ++row)
      for (std::size_t column = 1; column < TEMPLATE_WIDTH; ++column)
        table[row * TEMPLATE_WIDTH + column][kind] = walk_rows(row, column, token);
  }
  return table;
}
inline constexpr MatchTable MATCH_TABLE = make_match_table();

// The row a run of tokens completes from the start, or -1 when it is rejected or not yet
// complete at its end.
constexpr long matched_row(std::initializer_list<Token> tokens) {
  std::uint16_t state = 0;
  for (Token token : tokens) {
    if (state & ACCEPT) return -1;  // tokens after a complete statement
    std::uint16_t step = MATCH_TABLE[state][token];
    if (step == REJECT) return -1;
    state = step;
  }
  return (state & ACCEPT) ? static_cast<long>(state & ~ACCEPT) : -1;
}

// Every row is matched by its own cells and by nothing shorter.
constexpr bool every_row_matches_itself() {
  for (std::size_t row = 0; row < TEMPLATE_COUNT; ++row) {
    std::uint16_t state = 0;
    std::size_t length = template_length(STATEMENT_TEMPLATES[row]);
    for (std::size_t column = 0; column < length; ++column) {
      if (state & ACCEPT) return false;
      state = MATCH_TABLE[state][STATEMENT_TEMPLATES[row].cells[column]];
      if (state == REJECT) return false;
    }
    if (state != (ACCEPT | row)) return false;
  }
  return true;
}
static_assert(every_row_matches_itself());
static_assert(matched_row({TK_CONNECT, TK_IDENT, TK_KEY, TK_IDENT, TK_SEMICOLON}) == 1);
static_assert(matched_row({TK_KEY, TK_UNSIGNED, TK_IDENT, TK_SEMICOLON}) == 10);
static_assert(matched_row({TK_CONNECT, TK_IDENT, TK_KEY, TK_SEMICOLON}) == -1);
static_assert(matched_row({TK_INT, TK_IDENT, TK_LBRACKET, TK_RBRACKET}) == -1);
static_assert(matched_row({TK_KEY, TK_KEY}) == -1);
static_assert(matched_row({TK_IDENT}) == -1);

}  // namespace statement_grammar

using statement_grammar::FIRST_ROW;
using statement_grammar::MATCH_TABLE;
using statement_grammar::template_length;

}  // namespace ddl
