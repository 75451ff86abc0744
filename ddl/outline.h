// A forgiving reading of a source for an editor, which works on sources being typed: every
// struct the text declares with the fields and connections its body declares, and what may
// come at an offset. Unlike the parser it never lets a broken statement swallow what follows:
// a body statement is matched against the statement table from its first token, a token that
// no statement accepts there starts the next one, and "struct" always begins a new struct.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ddl/analysis.h"

namespace ddl {

struct OutlineField {
  std::string_view name;
  bool key = false;
  std::size_t type = 0;        // its row of dbd::FIELD_TYPES
  std::string_view dimension;  // the constant between brackets, empty without one
};

struct OutlineConnection {
  std::string_view member, key;  // key empty without one
  std::uint32_t statement = 0;   // where its statement begins
};

struct OutlineRecord {
  std::string_view name;
  std::vector<OutlineField> fields;
  std::vector<OutlineConnection> connections;
};

// What may come at an offset: the token kinds, and where it stands.
struct NextTokens {
  std::bitset<TOKEN_KIND_COUNT> kinds;
  bool in_comment = false;
  std::int32_t record = -1;           // the outline record whose body holds the offset
  std::vector<Token> statement;       // the body statement's tokens before the offset
  std::string_view member;            // after "connect NAME key": NAME
  std::uint32_t statement_begin = 0;  // where that statement begins (the offset if none)
};

struct Outline {
  std::vector<OutlineRecord> records;  // in the order of the text, a name twice if twice
  NextTokens next;                     // at the offset asked for

  // The first record of that name, or nullptr.
  const OutlineRecord* find(std::string_view name) const;
};

// The outline of a whole analysed source and what may come at `offset`. A word that the
// offset is in or at the end of is the word being typed: what may come is what may stand
// where it begins.
[[nodiscard]] Outline outline(const Analysis& analysis, std::uint32_t offset);

}  // namespace ddl
