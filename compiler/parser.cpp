// The parser and the statement template table.
#include "compiler/parser.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace schemac {

namespace {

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
constexpr std::array<std::uint8_t, TK_STRAY + 1> first_rows() {
  std::array<std::uint8_t, TK_STRAY + 1> first{};
  for (std::size_t kind = 0; kind <= TK_STRAY; ++kind) {
    first[kind] = TEMPLATE_COUNT - 1;
    for (std::size_t row = 0; row < TEMPLATE_COUNT; ++row)
      if (STATEMENT_TEMPLATES[row].cells[0] == kind) {
        first[kind] = static_cast<std::uint8_t>(row);
        break;
      }
  }
  return first;
}
constexpr std::array<std::uint8_t, TK_STRAY + 1> FIRST_ROW = first_rows();
static_assert(FIRST_ROW[TK_CONNECT] == 0 && FIRST_ROW[TK_KEY] == 2 && FIRST_ROW[TK_DOUBLE] == 44);

static_assert(rows_well_formed());
static_assert(rows_grouped());

// A few rows spelled out, so that the derivation is pinned to the grammar as written.
constexpr bool row_is(std::size_t row, std::initializer_list<Token> cells) {
  std::size_t i = 0;
  for (Token cell : cells)
    if (STATEMENT_TEMPLATES[row].cells[i++] != cell) return false;
  return i == template_length(STATEMENT_TEMPLATES[row]);
}
static_assert(TEMPLATE_COUNT == 46);
static_assert(row_is(0, {TK_CONNECT, TK_IDENT, TK_SEMICOLON}));
static_assert(row_is(1, {TK_CONNECT, TK_IDENT, TK_KEY, TK_IDENT, TK_SEMICOLON}));
static_assert(row_is(3, {TK_KEY, TK_UNSIGNED, TK_CHAR, TK_IDENT, TK_LBRACKET, TK_CONSTANT,
                         TK_RBRACKET, TK_SEMICOLON}));
static_assert(row_is(10, {TK_KEY, TK_UNSIGNED, TK_IDENT, TK_SEMICOLON}));
static_assert(row_is(32, {TK_UNSIGNED, TK_IDENT, TK_SEMICOLON}));
static_assert(row_is(45,
                     {TK_DOUBLE, TK_IDENT, TK_LBRACKET, TK_CONSTANT, TK_RBRACKET, TK_SEMICOLON}));
static_assert(STATEMENT_TEMPLATES[3].key &&
              dbd::FIELD_TYPES[STATEMENT_TEMPLATES[3].type].bits == 0x81);
static_assert(!STATEMENT_TEMPLATES[44].key &&
              dbd::FIELD_TYPES[STATEMENT_TEMPLATES[44].type].bits == 0x20);

}  // namespace

// schema: prefix-statement { struct-definition }
void Parser::parse_schema() {
  parse_prefix_statement();
  for (;;) {
    Header header = parse_struct_header();
    if (header == Header::end_of_source) return;
    if (header == Header::accepted) {
      parse_struct_body();
    } else {
      skip_to_token(TK_RBRACE);
      read();  // the token after the brace goes with it
    }
  }
}

// prefix-statement: "prefix" (IDENT | CONSTANT) ";"   -- when absent, the prefix is "test"
void Parser::parse_prefix_statement() {
  if (read() != TK_PREFIX) {
    diagnostics_.report_warning(WARN_NO_PREFIX);
    schema_.header.prefix = {'t', 'e', 's', 't', 0, 0};
    scanner_.rewind_source();
    return;
  }
  Token name = read();
  if (name != TK_IDENT && name != TK_CONSTANT) {
    diagnostics_.report_error(ERR_UNEXPECTED_TOKEN, scanner_.text());
    skip_to_token(TK_SEMICOLON);
    return;
  }
  std::string_view text = scanner_.text();
  if (text.size() > dbd::MAX_PREFIX_LENGTH) {
    text = text.substr(0, dbd::MAX_PREFIX_LENGTH);
    diagnostics_.report_warning(WARN_PREFIX_TOO_LONG, text);
  }
  schema_.header.prefix = {};
  std::copy(text.begin(), text.end(), schema_.header.prefix.begin());
  if (read() != TK_SEMICOLON) diagnostics_.report_error(ERR_EXPECTING_SEMICOLON);
}

// struct-header: "struct" IDENT "{"
Parser::Header Parser::parse_struct_header() {
  Token first = scanner_.next_token(true);
  if (first == TK_EOF) return Header::end_of_source;
  if (first != TK_STRUCT) {
    diagnostics_.report_error(ERR_EXPECTING_STRUCT);
    return Header::rejected;
  }
  if (read() != TK_IDENT) {
    diagnostics_.report_error(ERR_EXPECTING_IDENTIFIER);
    return Header::rejected;
  }
  schema_.new_record(scanner_.text());
  if (read() != TK_LBRACE) {
    diagnostics_.report_error(ERR_EXPECTING_LBRACE);
    return Header::rejected;
  }
  return Header::accepted;
}

// struct-body: { statement } "}" ";"
void Parser::parse_struct_body() {
  for (;;) {
    Statement statement = match_statement();
    if (statement == Statement::end_of_body) return;
    if (statement == Statement::rejected) continue;
    const StatementTemplate& row = STATEMENT_TEMPLATES[row_];
    if (row.connect)
      schema_.new_connection(first_identifier_, second_identifier_);
    else
      schema_.new_field({row.key, dbd::FIELD_TYPES[row.type], first_identifier_, constant_});
  }
}

// statement: any row of STATEMENT_TEMPLATES, matched token by token. Moving to the next row
// compares only the column before the current one: the table's grouping keeps the search
// among the rows that agree with every token accepted so far.
Parser::Statement Parser::match_statement() {
  first_identifier_ = {};
  second_identifier_ = {};
  constant_ = {};

  Token token = read();
  if (token == TK_RBRACE) {
    if (read() != TK_SEMICOLON) diagnostics_.report_error(ERR_EXPECTING_SEMICOLON);
    return Statement::end_of_body;
  }
  // At column 0 the walk from row 0 stops at the first row that opens with the token, or
  // runs off the table: the table of first rows gives the same row without the walk.
  std::size_t row = FIRST_ROW[token], column = 0;
  for (;;) {
    const auto& cells = STATEMENT_TEMPLATES[row].cells;
    if (cells[column] != token) {
      bool leaves_group =
          row + 1 == TEMPLATE_COUNT ||
          (column > 0 && STATEMENT_TEMPLATES[row + 1].cells[column - 1] != cells[column - 1]);
      if (leaves_group) {
        diagnostics_.report_error(ERR_UNEXPECTED_TOKEN, scanner_.text());
        skip_to_token(TK_SEMICOLON);
        return Statement::rejected;
      }
      ++row;
      continue;
    }
    if (token == TK_IDENT)
      (first_identifier_.empty() ? first_identifier_ : second_identifier_) = scanner_.text();
    else if (token == TK_CONSTANT)
      constant_ = scanner_.text();
    if (column + 1 == TEMPLATE_WIDTH || cells[column + 1] == TK_NONE) {
      row_ = row;
      return Statement::complete;
    }
    ++column;
    token = read();
  }
}

void Parser::skip_to_token(Token kind) {
  while (read() != kind) {
  }
}

}  // namespace schemac
