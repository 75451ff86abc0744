// Decoding a sound definition file into its model.
#include "dbd/definition.h"

#include <cstring>

#include "dbd/dbd_format.h"
#include "dbd/entries.h"
#include "dbd/record_layout.h"

namespace dbd {

std::optional<std::string> Definition::key_field_name(const Connection& c) const {
  if (!c.key_field) return std::nullopt;
  const auto& fields = records[c.member].fields;
  if (*c.key_field >= fields.size()) return std::nullopt;
  return fields[*c.key_field].name;
}

namespace {

// The version the banner's title line names, or "" when it names none.
std::string version_of(std::string_view image) {
  std::string_view banner = image.substr(0, BANNER_SIZE);
  std::string_view title = BANNER_TITLE;
  std::size_t end = banner.find(BANNER_LINE_END);
  if (banner.substr(0, title.size()) != title || end == std::string_view::npos) return {};
  return std::string(banner.substr(title.size(), end - title.size()));
}

// Connection k from owner entry k and member entry k.
std::vector<Connection> read_connections(const Entries& e) {
  std::vector<Connection> connections;
  for (std::size_t k = 0; k < e.layout.member_count; ++k) {
    const DbdMember& m = e.members[k];
    Connection c;
    c.owner = k < e.owners.size() ? e.owners[k].owner_record : 0;
    c.member = m.member_record;
    if (m.flags & MEMBER_KEYED) c.key_field = m.key_field;
    connections.push_back(c);
  }
  return connections;
}

// A record's fields, each with its offset within the record.
std::vector<Field> read_fields(const Entries& e, const DbdRecord& r) {
  std::vector<Field> fields;
  RecordLayout layout;
  for (std::size_t i = r.first_field;
       i < std::size_t{r.first_field} + r.field_total && i < e.fields.size(); ++i) {
    const DbdField& f = e.fields[i];
    Field field;
    field.name = std::string(name_text(f.name));
    field.type = f.type;
    field.dimension = f.dimension;
    field.length = f.length;
    field.offset = layout.append(f.length).offset;
    field.key = f.key_flags & FIELD_KEY;
    field.key_number = f.key_number;
    fields.push_back(field);
  }
  return fields;
}

Record read_record(const Entries& e, std::size_t n, std::size_t connection_count) {
  const DbdRecord& r = e.records[n];
  Record record;
  record.name = std::string(name_text(r.name));
  record.length = r.length;
  record.first_field = r.first_field;
  record.fields = read_fields(e, r);
  // The owner chain ascends, so it ends within owner_count steps.
  std::size_t at = r.first_owner;
  for (std::size_t step = 0; step < r.owner_total && at < e.owners.size(); ++step) {
    record.owners.push_back(e.owners[at].owner_record);
    at = e.owners[at].next_owner;
  }
  for (std::size_t k = r.first_member;
       k < std::size_t{r.first_member} + r.member_total && k < connection_count; ++k)
    record.members.push_back(k);
  return record;
}

}  // namespace

DecodedDefinition decode_definition(std::string_view image) {
  std::vector<Violation> findings = check_definition(image, 1);
  if (!findings.empty()) return {std::nullopt, std::move(findings.front())};
  const Entries entries(image);
  // From here on every count, index and chain has been checked; the reads below still
  // stay inside the image on their own.
  Definition d;
  const auto& prefix = entries.header.prefix;
  d.prefix = std::string(prefix.data(), strnlen(prefix.data(), PREFIX_SIZE));
  d.version = version_of(image);
  d.connections = read_connections(entries);
  for (std::size_t n = 0; n < entries.layout.record_count; ++n)
    d.records.push_back(read_record(entries, n, d.connections.size()));
  return {std::move(d), std::nullopt};
}

}  // namespace dbd
