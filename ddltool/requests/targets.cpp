// The names at the cursor and the entities they refer to: a record's name, a field's, and the
// member and key of a connect statement, which refer to a record and to its first field of
// that name.
#include "ddltool/requests/targets.h"

#include <algorithm>

#include "dbd/field_types.h"

namespace ddltool::lsp {

namespace {

// A cursor on a name stands in it or right after it.
bool at(ddl::Span span, std::uint32_t offset) {
  return !span.empty() && offset >= span.begin && offset <= span.end;
}

}  // namespace

Target target_at(const ddl::Analysis& a, std::uint32_t offset) {
  for (std::uint32_t i = 0; i < a.records.size(); ++i)
    if (at(a.records[i].name_span, offset))
      return {Target::Kind::record, i, a.records[i].name_span};
  for (std::uint32_t i = 0; i < a.fields.size(); ++i)
    if (at(a.fields[i].name_span, offset)) return {Target::Kind::field, i, a.fields[i].name_span};
  for (std::uint32_t i = 0; i < a.connections.size(); ++i) {
    if (at(a.connections[i].member_span, offset))
      return {Target::Kind::member, i, a.connections[i].member_span};
    if (at(a.connections[i].key_span, offset))
      return {Target::Kind::key, i, a.connections[i].key_span};
  }
  return {};
}

std::int32_t field_named(const ddl::Analysis& a, std::int32_t record, std::string_view name) {
  const ddl::Record& r = a.records[static_cast<std::size_t>(record)];
  for (std::uint32_t i = 0; i < r.field_count; ++i)
    if (a.fields[r.first_field + i].name == name)
      return static_cast<std::int32_t>(r.first_field + i);
  return -1;
}

Entity entity_of(const ddl::Analysis& a, const Target& t) {
  switch (t.kind) {
    case Target::Kind::none: return {};
    case Target::Kind::record: return {static_cast<std::int32_t>(t.index), -1};
    case Target::Kind::field:
      return {static_cast<std::int32_t>(a.fields[t.index].record),
              static_cast<std::int32_t>(t.index)};
    case Target::Kind::member: return {a.find_record(a.connections[t.index].member_name), -1};
    case Target::Kind::key: {
      const ddl::Connection& c = a.connections[t.index];
      std::int32_t record = a.find_record(c.member_name);
      if (record < 0) return {};
      std::int32_t field = field_named(a, record, c.key_name);
      return field < 0 ? Entity{} : Entity{record, field};
    }
  }
  return {};
}

std::vector<ddl::Span> occurrences(const ddl::Analysis& a, const Entity& e) {
  std::vector<ddl::Span> spans;
  const ddl::Record& record = a.records[static_cast<std::size_t>(e.record)];
  if (e.field < 0) {
    spans.push_back(record.name_span);
    for (const ddl::Connection& c : a.connections)
      if (c.member_name == record.name) spans.push_back(c.member_span);
    return spans;
  }
  const ddl::Field& field = a.fields[static_cast<std::size_t>(e.field)];
  spans.push_back(field.name_span);
  // Only the first field of a name is the one a key names.
  if (field_named(a, e.record, field.name) != e.field) return spans;
  for (const ddl::Connection& c : a.connections)
    if (c.member_name == record.name && !c.key_name.empty() && c.key_name == field.name)
      spans.push_back(c.key_span);
  return spans;
}

std::string field_text(const ddl::Field& f) {
  std::string text = f.key ? "key " : "";
  text += dbd::FIELD_TYPES[f.type].keywords;
  text += " " + std::string(f.name);
  if (f.dimension > 1) text += "[" + std::to_string(f.dimension) + "]";
  return text;
}

ddl::Span covering(ddl::Span a, ddl::Span b) {
  return {std::min(a.begin, b.begin), std::max(a.end, b.end)};
}

}  // namespace ddltool::lsp
