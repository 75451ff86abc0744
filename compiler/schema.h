// The compiler's model of one source: records, their fields and connections, and after
// resolution the owner and member entries. new_record, new_field and new_connection apply
// every rule of a declaration and report what breaks it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "compiler/diagnostics.h"
#include "dbd/dbd_format.h"
#include "dbd/field_types.h"

namespace schemac {

// A field statement as the parser read it.
struct FieldDeclaration {
  bool key = false;
  const dbd::FieldType& type;
  std::string_view name;
  std::string_view dimension;  // empty, or up to ten decimal digits
};

struct RecordNode {
  dbd::DbdRecord entry;
  std::uint16_t key_counter = 0;     // key number the next key field gets
  std::size_t first_connection = 0;  // index in Schema::connections
  std::uint16_t connection_count = 0;
};

// The names are views into the source, which outlives the schema for the whole compilation,
// so storing a connection copies and allocates nothing.
struct ConnectionNode {
  std::string_view member_name;
  std::string_view key_field_name;  // empty when the statement names no key field
  int line = 0;                     // line of the statement's closing ';'
  long member = -1;                 // declaration index of the member record, found by resolution
};

class Schema {
 public:
  explicit Schema(Diagnostics& diagnostics) : diagnostics_(diagnostics) {}

  // Creates a record, keeps it in name order and makes it the current record. A name that is
  // already defined is error 107, which stops the compilation.
  void new_record(std::string_view name);
  // Adds a field to the current record.
  void new_field(const FieldDeclaration& field);
  // Adds a connection of the current record to `member`, unless it names the current record
  // itself (error 114) or a member it already connects to (error 112). Both names are kept as
  // views, so they must outlive the schema.
  void new_connection(std::string_view member, std::string_view key_field);

  // Declaration indexes of the records, in name order: entry n is record number n. Sorted
  // once after the last new_record and kept.
  const std::vector<std::uint32_t>& name_order() const;
  // The declaration index of the record with this name (compared as stored: cut to 31
  // characters), or -1.
  long find_record(std::string_view name) const;

  dbd::DbdHeader header;                    // counts and prefix; the banner is added on writing
  std::vector<RecordNode> records;          // in declaration order
  std::vector<dbd::DbdField> fields;        // in declaration order
  std::vector<ConnectionNode> connections;  // in declaration order
  std::vector<dbd::DbdOwner> owners;        // built by resolution
  std::vector<dbd::DbdMember> members;      // built by resolution

 private:
  RecordNode& current() { return records.back(); }
  bool connects_to(const RecordNode& record, std::string_view member);

  // An open-addressing table of declaration indexes keyed by the record's stored name field:
  // no node and no copy of the name per record, and a lookup hashes and compares the 32
  // zero-padded bytes of the field as four words.
  struct NameSlot {
    std::uint32_t hash = 0;
    std::uint32_t record = 0;  // declaration index + 1; 0 for an empty slot
  };
  static std::uint32_t hash_name(const dbd::Name& name);
  // The slot holding `name`, or the empty slot where it would go.
  std::size_t find_slot(const dbd::Name& name, std::uint32_t hash) const;
  void grow_name_index();

  Diagnostics& diagnostics_;
  std::vector<NameSlot> by_name_;                  // a power of two of slots, at most half full
  mutable std::vector<std::uint32_t> name_order_;  // filled on first use after parsing
  std::unordered_set<std::string_view> current_members_;  // views, like the connections
};

}  // namespace schemac
