// json: the definition as a JSON document with a fixed key order, read through libdbd.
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

std::string names(const std::vector<std::string_view>& list) {
  std::string out = "[";
  // Appended piece by piece: GCC 12 with -O3 -flto warns of an impossible copy length when a
  // literal is put in front of a temporary string.
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    out += json_string(list[i]);
  }
  return out + "]";
}

void write_fields(const libdbd::Record& r, io::Console& out) {
  out.write("      \"fields\": [");
  for (libdbd::Field f : r.fields()) {
    out.write(f.index() ? ",\n" : "\n");
    out.print(
        "        {\"name\": %s, \"type\": %s, \"dimension\": %u, \"length\": %u, "
        "\"offset\": %u, \"key\": %s, \"key_number\": ",
        json_string(f.name()).c_str(), json_string(f.type_name()).c_str(), unsigned{f.dimension()},
        unsigned{f.length()}, unsigned{f.offset()}, f.is_key() ? "true" : "false");
    if (f.is_key())
      out.print("%u}", unsigned{f.key_number()});
    else
      out.write("null}");
  }
  out.write(r.fields().empty() ? "],\n" : "\n      ],\n");
}

void write_record(const libdbd::Record& r, io::Console& out) {
  out.write("    {\n");
  out.print("      \"number\": %u,\n", unsigned{r.number()});
  out.print("      \"name\": %s,\n", json_string(r.name()).c_str());
  out.print("      \"length\": %u,\n", unsigned{r.length()});
  write_fields(r, out);
  std::vector<std::string_view> keys, owners, members;
  for (libdbd::Field key : r.keys())
    keys.push_back(key.name());
  for (libdbd::Connection c : r.owners())
    owners.push_back(c.owner().name());
  for (libdbd::Connection c : r.members())
    members.push_back(c.member().name());
  out.print("      \"keys\": %s,\n", names(keys).c_str());
  out.print("      \"owners\": %s,\n", names(owners).c_str());
  out.print("      \"members\": %s\n", names(members).c_str());
  out.write("    }");
}

void write_connections(const libdbd::Definition& d, io::Console& out) {
  out.write("  \"connections\": [");
  for (libdbd::Connection c : d.connections()) {
    std::optional<libdbd::Field> key = c.key_field();
    out.write(c.number() ? ",\n" : "\n");
    out.print("    {\"number\": %u, \"owner\": %s, \"member\": %s, \"key_field\": %s}",
              unsigned{c.number()}, json_string(c.owner().name()).c_str(),
              json_string(c.member().name()).c_str(),
              key ? json_string(key->name()).c_str() : "null");
  }
  out.write(d.connections().empty() ? "]\n" : "\n  ]\n");
}

}  // namespace

void write_json(const libdbd::Definition& d, io::Console& out) {
  out.write("{\n");
  out.print("  \"prefix\": %s,\n", json_string(d.prefix()).c_str());
  out.print("  \"version\": %s,\n", json_string(d.version()).c_str());
  out.write("  \"records\": [");
  for (libdbd::Record r : d.records()) {
    out.write(r.number() ? ",\n" : "\n");
    write_record(r, out);
  }
  out.write(d.records().empty() ? "],\n" : "\n  ],\n");
  write_connections(d, out);
  out.write("}\n");
}

}  // namespace dbdtool
