// The parser: the prefix statement, struct headers and bodies by hand, and every body
// statement through the statement template table, which is the grammar of a body statement
// derived from the field type table. It turns what it reads into declarations for the schema
// model and recovers from syntax errors by skipping tokens.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "compiler/diagnostics.h"
#include "compiler/scanner.h"
#include "compiler/schema.h"
#include "dbd/field_types.h"

namespace schemac {

inline constexpr std::size_t TEMPLATE_WIDTH = 8;

// One statement form: up to eight token kinds, TK_NONE after the last, and what a statement
// of that form declares.
inline constexpr std::size_t NO_TYPE = dbd::FIELD_TYPE_COUNT;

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

}  // namespace statement_grammar

using statement_grammar::TEMPLATE_COUNT;
inline constexpr std::array<StatementTemplate, TEMPLATE_COUNT> STATEMENT_TEMPLATES =
    statement_grammar::make_statement_templates();

class Parser {
 public:
  Parser(Scanner& scanner, Diagnostics& diagnostics, Schema& schema)
      : scanner_(scanner), diagnostics_(diagnostics), schema_(schema) {}

  // Reads the whole source.
  void parse_schema();

 private:
  enum class Header { end_of_source, accepted, rejected };
  enum class Statement { end_of_body, complete, rejected };

  void parse_prefix_statement();
  Header parse_struct_header();
  void parse_struct_body();
  Statement match_statement();
  void skip_to_token(Token kind);
  Token read() { return scanner_.next_token(false); }

  Scanner& scanner_;
  Diagnostics& diagnostics_;
  Schema& schema_;

  // The statement being matched: its row and what it names, as views into the source, which
  // outlives the parse.
  std::size_t row_ = 0;
  std::string_view first_identifier_;
  std::string_view second_identifier_;
  std::string_view constant_;
};

}  // namespace schemac
