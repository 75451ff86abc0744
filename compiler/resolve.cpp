// Connection resolution. Records are found through the schema's name index, and the last
// owner entry of every record is remembered, so building the chains is linear in the number
// of connections; the entries and their order are those of walking the lists from the head.
#include "compiler/resolve.h"

#include <unordered_map>

namespace schemac {

namespace {

// Pass 1: every connection whose member is no record is error 113, at its own line. The
// member of every other connection is kept for pass 2.
void find_members(Schema& schema, Diagnostics& diagnostics) {
  for (ConnectionNode& c : schema.connections) {
    c.member = schema.find_record(c.member_name);
    if (c.member >= 0) continue;
    diagnostics.report_error_at(c.line, ERR_NO_SUCH_RECORD, c.member_name);
  }
}

// The 0-based position of the first field named `name` among the record's fields, or -1.
long find_key_field(const Schema& schema, const RecordNode& record, std::string_view name) {
  for (std::size_t q = 0; q < record.entry.field_total; ++q)
    if (dbd::name_text(schema.fields[record.entry.first_field + q].name) == name)
      return static_cast<long>(q);
  return -1;
}

class ChainBuilder {
 public:
  ChainBuilder(Schema& schema, Diagnostics& diagnostics)
      : schema_(schema),
        diagnostics_(diagnostics),
        order_(schema.name_order()),
        number_of_(schema.records.size()),
        last_owner_(schema.records.size(), dbd::NO_ENTRY) {
    for (std::size_t n = 0; n < order_.size(); ++n)
      number_of_[order_[n]] = static_cast<std::uint16_t>(n);
  }

  // Pass 2: owner records in record-number order, each with its connections in the order
  // they were declared.
  void build() {
    schema_.owners.reserve(schema_.connections.size());
    schema_.members.reserve(schema_.connections.size());
    for (std::size_t i = 0; i < order_.size(); ++i) {
      RecordNode& owner = schema_.records[order_[i]];
      for (std::size_t k = 0; k < owner.connection_count; ++k) {
        const ConnectionNode& c = schema_.connections[owner.first_connection + k];
        auto member = static_cast<std::size_t>(c.member);
        add_owner_entry(static_cast<std::uint16_t>(i), member);
        add_member_entry(owner, c, member);
      }
    }
  }

 private:
  void add_owner_entry(std::uint16_t owner_number, std::size_t member) {
    auto index = static_cast<std::uint16_t>(schema_.owners.size());
    dbd::DbdRecord& m = schema_.records[member].entry;
    if (m.owner_total == 0)
      m.first_owner = index;
    else
      schema_.owners[last_owner_[member]].next_owner = index;
    last_owner_[member] = index;
    ++m.owner_total;
    schema_.owners.push_back({dbd::NO_ENTRY, owner_number});
    schema_.header.owner_count = static_cast<std::uint16_t>(schema_.owners.size());
  }

  void add_member_entry(RecordNode& owner, const ConnectionNode& c, std::size_t member) {
    dbd::DbdMember entry{dbd::NO_ENTRY, number_of_[member], 0, 0, 0};
    if (!c.key_field_name.empty()) {
      long q = find_key_field(schema_, schema_.records[member], c.key_field_name);
      if (q < 0) {
        diagnostics_.fatal_error_at(c.line, ERR_KEY_FIELD_NOT_FOUND, c.key_field_name);
      }
      entry.key_field = static_cast<std::uint16_t>(q);
      entry.flags = dbd::MEMBER_KEYED;
    }
    auto index = static_cast<std::uint16_t>(schema_.members.size());
    // A record's connections are handled one after another, so the last member entry so far
    // is the end of this record's chain.
    if (owner.entry.member_total == 0)
      owner.entry.first_member = index;
    else
      schema_.members.back().next_member = index;
    ++owner.entry.member_total;
    schema_.members.push_back(entry);
    schema_.header.member_count = static_cast<std::uint16_t>(schema_.members.size());
  }

  Schema& schema_;
  Diagnostics& diagnostics_;
  const std::vector<std::uint32_t>& order_;  // record number -> declaration index
  std::vector<std::uint16_t> number_of_;     // declaration index -> record number
  std::vector<std::uint16_t> last_owner_;    // declaration index -> last owner entry
};

}  // namespace

void resolve_connections(Schema& schema, Diagnostics& diagnostics) {
  if (schema.connections.empty()) return;
  find_members(schema, diagnostics);
  if (diagnostics.error_count() != 0) return;
  ChainBuilder(schema, diagnostics).build();
}

}  // namespace schemac
