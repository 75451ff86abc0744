// Small in-process harnesses shared by the front-end tests: scanning a text to a list of
// tokens, and parsing a text into a schema whose contents are dumped as plain text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/diagnostics.h"
#include "compiler/parser.h"
#include "compiler/scanner.h"
#include "compiler/schema.h"
#include "io/console.h"

namespace front_test {

inline const char* kind_name(schemac::Token kind) {
  static const char* const names[] = {
      "NONE",  "LBRACE",   "RBRACE", "LBRACKET", "RBRACKET", "SEMICOLON", "EOF",
      "IDENT", "CONSTANT", "PREFIX", "CONNECT",  "KEY",      "STRUCT",    "UNSIGNED",
      "CHAR",  "INT",      "SHORT",  "LONG",     "FLOAT",    "DOUBLE",    "STRAY"};
  return kind < std::size(names) ? names[kind] : "?";
}

// The contents of a schema, records in name order, each with its fields (from first_field)
// and its connections, one item a line.
inline std::string dump_schema(const schemac::Schema& schema) {
  std::string out;
  char line[200];
  const auto& h = schema.header;
  std::snprintf(line, sizeof line, "prefix \"%s\" records %u fields %u connections %zu\n",
                std::string(h.prefix.data(), strnlen(h.prefix.data(), h.prefix.size())).c_str(),
                h.record_count, h.field_count, schema.connections.size());
  out += line;
  for (std::uint32_t index : schema.name_order()) {
    const schemac::RecordNode& r = schema.records.at(index);
    std::snprintf(line, sizeof line, "%s first_field %u fields %u length %u\n",
                  std::string(dbd::name_text(r.entry.name)).c_str(), r.entry.first_field,
                  r.entry.field_total, r.entry.length);
    out += line;
    for (unsigned i = 0; i < r.entry.field_total; ++i) {
      const dbd::DbdField& f = schema.fields.at(r.entry.first_field + i);
      std::snprintf(line, sizeof line, "  %s type 0x%02x length %u dimension %u key %u/%u\n",
                    std::string(dbd::name_text(f.name)).c_str(), f.type, f.length, f.dimension,
                    f.key_number, f.key_flags);
      out += line;
    }
    for (unsigned i = 0; i < r.connection_count; ++i) {
      const schemac::ConnectionNode& c = schema.connections.at(r.first_connection + i);
      std::snprintf(line, sizeof line, "  connect %s key \"%s\" line %d\n",
                    std::string(c.member_name).c_str(), std::string(c.key_field_name).c_str(),
                    c.line);
      out += line;
    }
  }
  return out;
}

// Parses a whole text as the driver does, without resolution and writing.
struct Parsed {
  std::string printed;   // every diagnostic, in order
  bool stopped = false;  // a fatal stop ended the parse
  int errors = 0;
  std::string model;  // dump_schema of what was built up to the end or the stop
};

inline Parsed parse_text(std::string_view text) {
  io::Console console;
  schemac::Diagnostics diagnostics(console);
  schemac::SourceBuffer source = schemac::SourceBuffer::from_text(text);
  schemac::Scanner scanner(source, diagnostics);
  schemac::Schema schema(diagnostics);
  Parsed parsed;
  try {
    schemac::Parser(scanner, diagnostics, schema).parse_schema();
  } catch (const schemac::FatalStop& stop) {
    parsed.stopped = true;
    EXPECT_EQ(stop.status, 1);
  }
  parsed.printed = console.text();
  parsed.errors = diagnostics.error_count();
  parsed.model = dump_schema(schema);
  return parsed;
}

}  // namespace front_test
