// The parser: the prefix statement, struct headers and bodies by hand, and every body
// statement through the statement template table. It turns what it reads into calls on the
// schema model and recovers from syntax errors by skipping tokens.
#pragma once

#include <string>

#include "compiler/diagnostics.h"
#include "compiler/scanner.h"
#include "compiler/schema.h"

namespace schemac {

inline constexpr std::size_t TEMPLATE_COUNT = 46;
inline constexpr std::size_t TEMPLATE_WIDTH = 8;

// clang-format off
namespace template_cells {
inline constexpr Token CN = TK_CONNECT, KY = TK_KEY, UN = TK_UNSIGNED, CH = TK_CHAR, IN = TK_INT,
                SH = TK_SHORT, LO = TK_LONG, FL = TK_FLOAT, DO = TK_DOUBLE, ID = TK_IDENT,
                LB = TK_LBRACKET, CO = TK_CONSTANT, RB = TK_RBRACKET, SC = TK_SEMICOLON;

// Every body statement, row by row. Rows that share their leading cells stand together,
// which is what lets the matcher compare only one column when it moves to the next row.
inline constexpr StatementTemplate STATEMENT_TEMPLATES[TEMPLATE_COUNT] = {
    {CN, ID, SC},                          //  0 connect NAME ;
    {CN, ID, KY, ID, SC},                  //  1 connect NAME key NAME ;
    {KY, UN, CH, ID, SC},                  //  2
    {KY, UN, CH, ID, LB, CO, RB, SC},      //  3
    {KY, UN, IN, ID, SC},                  //  4
    {KY, UN, IN, ID, LB, CO, RB, SC},      //  5
    {KY, UN, SH, ID, SC},                  //  6
    {KY, UN, SH, ID, LB, CO, RB, SC},      //  7
    {KY, UN, LO, ID, SC},                  //  8
    {KY, UN, LO, ID, LB, CO, RB, SC},      //  9
    {KY, UN, ID, SC},                      // 10
    {KY, UN, ID, LB, CO, RB, SC},          // 11
    {KY, CH, ID, SC},                      // 12
    {KY, CH, ID, LB, CO, RB, SC},          // 13
    {KY, IN, ID, SC},                      // 14
    {KY, IN, ID, LB, CO, RB, SC},          // 15
    {KY, SH, ID, SC},                      // 16
    {KY, SH, ID, LB, CO, RB, SC},          // 17
    {KY, LO, ID, SC},                      // 18
    {KY, LO, ID, LB, CO, RB, SC},          // 19
    {KY, FL, ID, SC},                      // 20
    {KY, FL, ID, LB, CO, RB, SC},          // 21
    {KY, DO, ID, SC},                      // 22
    {KY, DO, ID, LB, CO, RB, SC},          // 23
    {UN, CH, ID, SC},                      // 24
    {UN, CH, ID, LB, CO, RB, SC},          // 25
    {UN, IN, ID, SC},                      // 26
    {UN, IN, ID, LB, CO, RB, SC},          // 27
    {UN, SH, ID, SC},                      // 28
    {UN, SH, ID, LB, CO, RB, SC},          // 29
    {UN, LO, ID, SC},                      // 30
    {UN, LO, ID, LB, CO, RB, SC},          // 31
    {UN, ID, SC},                          // 32
    {UN, ID, LB, CO, RB, SC},              // 33
    {CH, ID, SC},                          // 34
    {CH, ID, LB, CO, RB, SC},              // 35
    {IN, ID, SC},                          // 36
    {IN, ID, LB, CO, RB, SC},              // 37
    {SH, ID, SC},                          // 38
    {SH, ID, LB, CO, RB, SC},              // 39
    {LO, ID, SC},                          // 40
    {LO, ID, LB, CO, RB, SC},              // 41
    {FL, ID, SC},                          // 42
    {FL, ID, LB, CO, RB, SC},              // 43
    {DO, ID, SC},                          // 44
    {DO, ID, LB, CO, RB, SC},              // 45
};
}  // namespace template_cells
using template_cells::STATEMENT_TEMPLATES;
// clang-format on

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

  // The statement being matched: its row and what it names.
  std::size_t row_ = 0;
  std::string first_identifier_;
  std::string second_identifier_;
  std::string constant_;
};

}  // namespace schemac
