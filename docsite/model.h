// The schema as the documentation site sees it: records in record-number order with their
// layout and descriptions, and the connections between them. Small and neutral, so that the
// site can be written from any front end (and tests can build one by hand).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/large_memory.h"

namespace docsite {

struct Field {
  std::string name;
  std::string type;             // the declared type, as a reader writes it: "unsigned char"
  std::uint32_t dimension = 1;  // 1 for a plain field
  std::uint32_t offset = 0;     // bytes from the start of the record
  std::uint32_t size = 0;       // bytes, all elements together
  bool key = false;
  std::string description;  // any bytes; the site shows them as text
  std::uint32_t line = 0;   // where the source declares it, from 1; 0 when there is no source
};

struct Record {
  std::string name;
  std::uint32_t size = 0;
  std::string description;
  std::vector<Field> fields;
  // The lines of the source that declare it, from 1; 0 when there is no source.
  std::uint32_t first_line = 0, last_line = 0;
};

// One owner-member connection; its number is its position in Schema::connections.
struct Connection {
  std::uint32_t owner = 0;  // record numbers
  std::uint32_t member = 0;
  std::optional<std::uint32_t> key_field;  // position among the member's fields
};

struct Schema {
  std::string prefix;
  std::string description;  // the comments that open the source
  std::string source_name;  // the source's file name, without its folders
  std::string source;       // its bytes, as read
  // Where each line of the source starts; made by the site's writer.
  std::vector<std::uint32_t> source_lines;
  // In record-number order; a block of its own where it is large (io/large_memory.h), so that
  // 65,535 records cost a few page faults, not thousands.
  std::vector<Record, io::LargeAllocator<Record>> records;
  std::vector<Connection> connections;
};

}  // namespace docsite
