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

// One change since an older version of the schema.
struct Change {
  enum class Subject { prefix, renumbering, record, field, connection };
  Subject subject = Subject::record;
  std::string verdict;    // one word: "added", "removed", "renamed", "moved", "resized", ...
  bool breaking = false;  // database files made under the older version no longer read
  std::string record;     // the record's name (its old one when removed); empty for the others
  std::string text;       // what changed, as a sentence: "field age removed"
  std::string reason;     // why it breaks readers, or why it does not
  // The record whose page shows the change, by its number in this version; nothing when it was
  // removed, or for the prefix. A renumbering concerns `count` records from this one.
  std::optional<std::uint32_t> record_number;
  std::uint32_t count = 1;
};

// What changed since an older version.
struct Comparison {
  std::string old_name;  // the older version's file name, without its folders
  // In the order the site lists them: breaking first. Put in that order by the site's writer.
  std::vector<Change> changes;
  // The changes each record's page shows: those of record r are changes[record_changes[i]] for
  // i in [record_start[r], record_start[r + 1]). Made by the site's writer.
  std::vector<std::uint32_t> record_start, record_changes;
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
  // What changed since an older version, when the site compares with one.
  std::optional<Comparison> comparison;
};

}  // namespace docsite
