// json: the definition as a JSON document with a fixed key order.
#include <cstdio>

#include "dbd/dbd_format.h"
#include "dbdtool/dbdtool.h"

namespace dbdtool {

// A JSON string. Names may hold any byte but NUL; bytes above 0x7F are written as the
// code points of the same value, so the document is always valid UTF-8.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  char cell[8];
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"')
      out += "\\\"";
    else if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (!dbd::is_printable(c)) {
      std::snprintf(cell, sizeof cell, "\\u%04x", c);
      out += cell;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

namespace {

std::string names(const std::vector<std::string>& list) {
  std::string out = "[";
  // Appended piece by piece: GCC 12 with -O3 -flto warns of an impossible copy length when a
  // literal is put in front of a temporary string.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    out += json_string(list[i]);
  }
  return out + "]";
}

// The record's fields, one object a line, and the names of its key fields in key order.
std::vector<std::string> write_fields(const Record& r, io::Console& out) {
  out.write("      \"fields\": [");
  std::vector<std::string> keys(r.fields.size());
  std::size_t key_count = 0;
  for (std::size_t i = 0; i < r.fields.size(); ++i) {
    const Field& f = r.fields[i];
    out.write(i ? ",\n" : "\n");
    out.print(
        "        {\"name\": %s, \"type\": %s, \"dimension\": %zu, \"length\": %zu, "
        "\"offset\": %zu, \"key\": %s, \"key_number\": ",
        json_string(f.name).c_str(), json_string(type_name(f.type)).c_str(), f.dimension, f.length, f.offset,
        f.key ? "true" : "false");
    if (f.key)
      out.print("%zu}", f.key_number);
    else
      out.write("null}");
    if (f.key && f.key_number < keys.size()) {
      keys[f.key_number] = f.name;
      ++key_count;
    }
  }
  out.write(r.fields.empty() ? "],\n" : "\n      ],\n");
  keys.resize(key_count);
  return keys;
}

void write_record(const Definition& d, std::size_t n, io::Console& out) {
  const Record& r = d.records[n];
  out.write("    {\n");
  out.print("      \"number\": %zu,\n", n);
  out.print("      \"name\": %s,\n", json_string(r.name).c_str());
  out.print("      \"length\": %zu,\n", r.length);
  std::vector<std::string> keys = write_fields(r, out);
  out.print("      \"keys\": %s,\n", names(keys).c_str());
  std::vector<std::string> owners, members;
  for (std::size_t owner : r.owners)
    owners.push_back(d.records[owner].name);
  for (std::size_t k : r.members)
    members.push_back(d.records[d.connections[k].member].name);
  out.print("      \"owners\": %s,\n", names(owners).c_str());
  out.print("      \"members\": %s\n", names(members).c_str());
  out.write("    }");
}

void write_connections(const Definition& d, io::Console& out) {
  out.write("  \"connections\": [");
  for (std::size_t k = 0; k < d.connections.size(); ++k) {
    const Connection& c = d.connections[k];
    std::optional<std::string> key = d.key_field_name(c);
    out.write(k ? ",\n" : "\n");
    out.print("    {\"number\": %zu, \"owner\": %s, \"member\": %s, \"key_field\": %s}", k,
              json_string(d.records[c.owner].name).c_str(), json_string(d.records[c.member].name).c_str(),
              key ? json_string(*key).c_str() : "null");
  }
  out.write(d.connections.empty() ? "]\n" : "\n  ]\n");
}

}  // namespace

void write_json(const Definition& d, io::Console& out) {
  out.write("{\n");
  out.print("  \"prefix\": %s,\n", json_string(d.prefix).c_str());
  out.print("  \"version\": %s,\n", json_string(d.version).c_str());
  out.write("  \"records\": [");
  for (std::size_t n = 0; n < d.records.size(); ++n) {
    out.write(n ? ",\n" : "\n");
    write_record(d, n, out);
  }
  out.write(d.records.empty() ? "],\n" : "\n  ],\n");
  write_connections(d, out);
  out.write("}\n");
}

}  // namespace dbdtool
