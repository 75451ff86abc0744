// Small in-process harnesses shared by the front-end tests: parsing a text with the language
// library's parser into a model whose contents are dumped as plain text, and the diagnostics
// the compiler prints for it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "ddl/analysis.h"
#include "ddl/phases.h"
#include "ddl/scanner.h"

namespace front_test {

inline const char* kind_name(ddl::Token kind) {
  static const char* const names[] = {
      "NONE",     "LBRACE", "RBRACE",  "LBRACKET", "RBRACKET", "SEMICOLON", "EOF",  "IDENT",
      "CONSTANT", "PREFIX", "CONNECT", "KEY",      "STRUCT",   "UNSIGNED",  "CHAR", "INT",
      "SHORT",    "LONG",   "FLOAT",   "DOUBLE",   "STRAY",    "COMMENT"};
  static_assert(std::size(names) == ddl::TOKEN_KIND_COUNT);
  return kind < std::size(names) ? names[kind] : "?";
}

// The contents of a model, records in name order, each with its fields and its connections,
// one item a line; numbers as the definition file holds them.
inline std::string dump_model(const ddl::Analysis& a) {
  std::string out;
  char line[200];
  std::snprintf(line, sizeof line, "prefix \"%s\" records %zu fields %zu connections %zu\n",
                a.prefix.c_str(), a.records.size(), a.fields.size(), a.connections.size());
  out += line;
  for (std::uint32_t index : a.name_order) {
    const ddl::Record& r = a.records.at(index);
    std::snprintf(line, sizeof line, "%s first_field %u fields %u length %u\n",
                  std::string(r.name).c_str(), r.field_count ? r.first_field : 0u, r.field_count,
                  static_cast<unsigned>(static_cast<std::uint16_t>(r.size)));
    out += line;
    for (const ddl::Field& f : a.fields_of(r)) {
      std::snprintf(line, sizeof line, "  %s type 0x%02x length %u dimension %u key %u/%u\n",
                    std::string(f.name).c_str(), dbd::FIELD_TYPES[f.type].bits, f.size, f.dimension,
                    f.key_number, f.key ? 1u : 0u);
      out += line;
    }
    for (const ddl::Connection& c : a.connections_of(r)) {
      std::snprintf(line, sizeof line, "  connect %s key \"%s\" line %d\n",
                    std::string(c.member_name).c_str(), std::string(c.key_name).c_str(),
                    a.lines.line(c.statement.end - 1));
      out += line;
    }
  }
  return out;
}

// What the compiler prints of an analysis's diagnostics: every line up to the first it
// stops on.
struct Printed {
  std::string text;
  bool stopped = false;
  int errors = 0;  // the errors among them
};

inline Printed printed(const ddl::Analysis& a) {
  Printed out;
  for (const ddl::Diagnostic& d : a.diagnostics) {
    out.text += ddl::printed_line(d);
    out.errors += d.severity == ddl::Severity::error;
    if (d.stops) {
      out.stopped = true;
      break;
    }
  }
  return out;
}

// Parses a whole text as the compiler does, without resolution.
struct Parsed {
  std::string printed;   // every diagnostic the compiler prints, in order
  bool stopped = false;  // the compiler stops on this text
  int errors = 0;
  std::string model;  // dump_model of everything that parsed, also after a stop
};

inline Parsed parse_text(std::string_view text) {
  ddl::Analysis a;
  a.own_copy.assign(text.begin(), text.end());
  a.own_copy.push_back(ddl::END_MARKER);
  std::uint32_t end = ddl::scan({a.own_copy.data(), a.own_copy.size()}, a.tokens);
  a.source = std::string_view(a.own_copy.data(), end);
  a.lines = ddl::LineMap(a.source);
  ddl::Reporter reporter(a);
  ddl::parse(a, reporter, true);
  ddl::number_records(a);
  Printed shown = printed(a);
  return {shown.text, shown.stopped, shown.errors, dump_model(a)};
}

}  // namespace front_test
