// The shared part of DBDTOOL: loading a definition file with a clear message on failure, and
// a plain model of a checked definition (records with their fields and offsets, the
// connections by name) that the json, dot and diff commands work from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/console.h"
#include "io/file_io.h"

namespace dbdtool {


// Loads the whole file. On failure prints "PATH: why" and returns nothing. A file larger
// than any definition can be is refused before it is read.
[[nodiscard]] std::optional<std::string> load_definition(io::FileSystem& fs, io::Console& out,
                                                         const std::string& path);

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

// Decodes an image that dbd::check_definition accepts without findings. Returns nothing
// (and prints "PATH: offset N: rule: detail" for the first finding) otherwise.
[[nodiscard]] std::optional<Definition> read_definition(std::string_view image, io::Console& out,
                                                        const std::string& path);

// The declared type as the source spells it: "unsigned char", "long", "unsigned", ...; "?"
// for a byte that is no type (a sound definition holds none).
std::string type_name(std::uint8_t type);

// Bytes shown safely on one line: printable ASCII as it is, backslash and the rest as
// escapes (\\, \r, \n, \xNN).
std::string printable(std::string_view bytes);

}  // namespace dbdtool
