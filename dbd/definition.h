// The decoded definition: a plain model of a sound definition file (records with their
// fields and offsets, owners and members, the connections with their key fields) that
// readers such as DBDTOOL's commands work from. Decoding checks the file first and gives its
// first fault as a value; it prints nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbd/checker.h"

namespace dbd {

struct Field {
  std::string name;
  std::uint8_t type = 0;
  std::size_t dimension = 1;
  std::size_t length = 0;
  std::size_t offset = 0;  // within the record, in declaration order
  bool key = false;
  std::size_t key_number = 0;
};

struct Connection {
  std::size_t owner = 0;  // record numbers
  std::size_t member = 0;
  std::optional<std::size_t> key_field;  // position among the member's fields
};

struct Record {
  std::string name;
  std::size_t length = 0;
  std::size_t first_field = 0;  // its first field's entry; the section holds the records' fields
                                // in the order their sources declared them
  std::vector<Field> fields;
  std::vector<std::size_t> owners;   // record numbers, along the owner chain
  std::vector<std::size_t> members;  // connection indexes, along the member chain
};

struct Definition {
  std::string prefix;
  std::string version;
  std::vector<Record> records;
  std::vector<Connection> connections;  // connection k is owner and member entry k

  // The key field's name of a connection, or nothing when it is not keyed.
  std::optional<std::string> key_field_name(const Connection& c) const;
};

// A decoded definition, or the first fault that keeps the image from being one.
struct DecodedDefinition {
  std::optional<Definition> definition;
  std::optional<Violation> fault;
};

// Checks the image against every rule and decodes it when it keeps them all; otherwise the
// first finding of the check is the fault.
[[nodiscard]] DecodedDefinition decode_definition(std::string_view image);

}  // namespace dbd
