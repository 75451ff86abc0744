// Walks everything libdbd offers on an open definition and writes it as text, and writes the
// format library's decoded model as the same text, so that a test or a fuzz target can hold
// the two readers to each other with one comparison.
#pragma once

#include <cstdint>
#include <string>

#include "dbd.h"
#include "dbd/definition.h"
#include "dbd/field_types.h"

namespace testing_support {

inline std::string walk_text(dbd_string s) {
  return std::string(s.data, s.length);
}

// One line per record: its fields, keys by number, owners along the chain and members along
// the run; then one line per connection; every name looked up again by name.
inline std::string walk_library(const dbd_definition* d) {
  std::string out = walk_text(dbd_prefix(d)) + " " + walk_text(dbd_file_version(d)) + "\n";
  for (std::uint16_t n = 0; n < dbd_record_count(d); ++n) {
    const dbd_record r = dbd_record_at(d, n);
    std::uint16_t found = 0xFFFF;
    out += walk_text(r.name) + " " + std::to_string(r.length) +
           (dbd_find_record(d, r.name.data, r.name.length, &found) && found == n ? "" : " lost") +
           ":";
    for (std::uint16_t i = 0; i < r.field_count; ++i) {
      const dbd_field f = dbd_field_at(d, n, i);
      out += " " + walk_text(f.type_name) + "/" + std::to_string(f.element_size) + " " +
             walk_text(f.name) + "[" + std::to_string(f.dimension) +
             "]=" + std::to_string(f.length) + "@" + std::to_string(f.offset);
      if (f.is_key) out += "#" + std::to_string(f.key_number);
      if (!dbd_find_field(d, n, f.name.data, f.name.length, &found)) out += " lost";
    }
    out += " | keys";
    for (std::uint16_t i = 0; i < r.key_count; ++i)
      out += " " + walk_text(dbd_key_at(d, n, i).name);
    out += " | owners";
    for (std::uint16_t i = 0; i < r.owner_count; ++i)
      out += " " + std::to_string(dbd_owner_at(d, n, i).owner);
    out += " | members";
    for (std::uint16_t i = 0; i < r.member_count; ++i)
      out += " " + std::to_string(dbd_member_at(d, n, i).number);
    out += "\n";
  }
  for (std::uint16_t k = 0; k < dbd_connection_count(d); ++k) {
    const dbd_connection c = dbd_connection_at(d, k);
    out += std::to_string(c.owner) + "->" + std::to_string(c.member);
    if (c.keyed) out += " key " + walk_text(dbd_field_at(d, c.member, c.key_field).name);
    out += "\n";
  }
  return out;
}

// The same text from the decoded model.
inline std::string walk_model(const dbd::Definition& m) {
  std::string out = m.prefix + " " + m.version + "\n";
  for (const dbd::Record& r : m.records) {
    out += r.name + " " + std::to_string(r.length) + ":";
    std::string key_list;
    std::size_t key_count = 0;
    for (const dbd::Field& f : r.fields) {
      const dbd::FieldType& type = *dbd::find_field_type(f.type);
      out += " " + std::string(type.keywords) + "/" + std::to_string(type.element_size) + " " +
             f.name + "[" + std::to_string(f.dimension) + "]=" + std::to_string(f.length) + "@" +
             std::to_string(f.offset);
      if (f.key) {
        out += "#" + std::to_string(f.key_number);
        ++key_count;
      }
    }
    // Keys by number: key numbers count 0, 1, 2, ... within a record.
    for (std::size_t number = 0; number < key_count; ++number)
      for (const dbd::Field& f : r.fields)
        if (f.key && f.key_number == number) key_list += " " + f.name;
    out += " | keys" + key_list + " | owners";
    for (std::size_t owner : r.owners)
      out += " " + std::to_string(owner);
    out += " | members";
    for (std::size_t k : r.members)
      out += " " + std::to_string(k);
    out += "\n";
  }
  for (const dbd::Connection& c : m.connections) {
    out += std::to_string(c.owner) + "->" + std::to_string(c.member);
    if (auto key = m.key_field_name(c)) out += " key " + *key;
    out += "\n";
  }
  return out;
}

}  // namespace testing_support
