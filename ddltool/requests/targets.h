// What stands at the cursor and what it refers to, shared by the requests that start from a
// name (hover, definition, references, rename): the record, field or connection named there,
// the entity that name refers to, and everywhere that entity is named.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ddl/analysis.h"

namespace ddltool::lsp {

struct Target {
  enum class Kind { none, record, field, member, key };
  Kind kind = Kind::none;
  std::uint32_t index = 0;  // of the record, field or connection
  ddl::Span span;
};

// The name the cursor stands in or right after.
Target target_at(const ddl::Analysis& a, std::uint32_t offset);

// A record, or a field (with its record), that names in the source refer to.
struct Entity {
  std::int32_t record = -1;
  std::int32_t field = -1;  // index into Analysis::fields; -1 for the record itself
  bool found() const { return record >= 0; }
};

Entity entity_of(const ddl::Analysis& a, const Target& t);

// The first field of `record` with this name: the one a connection's key refers to.
std::int32_t field_named(const ddl::Analysis& a, std::int32_t record, std::string_view name);

// Every place the entity is named: its declaration first, then the connections naming it.
std::vector<ddl::Span> occurrences(const ddl::Analysis& a, const Entity& e);

// A field as declared: "key unsigned int count[4]".
std::string field_text(const ddl::Field& f);

// The smallest span holding both.
ddl::Span covering(ddl::Span a, ddl::Span b);

}  // namespace ddltool::lsp
