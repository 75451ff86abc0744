// The header file generator.
#include "compiler/header_writer.h"

#include <cstdio>

namespace schemac {

namespace {

struct BaseType {
  std::uint8_t bit;
  const char* text;
};
// Tested in this order; the first bit that is set names the type.
constexpr BaseType BASE_TYPES[] = {
    {dbd::TYPE_CHAR, "char"}, {dbd::TYPE_INT, "int"},     {dbd::TYPE_SHORT, "short"},
    {dbd::TYPE_LONG, "long"}, {dbd::TYPE_FLOAT, "float"}, {dbd::TYPE_DOUBLE, "double"},
};

std::string type_text(std::uint8_t type) {
  std::string text = (type & dbd::TYPE_UNSIGNED) ? "unsigned " : "";
  for (const BaseType& base : BASE_TYPES)
    if (type & base.bit) return text + base.text;
  return text;
}

void append(std::string& out, const char* format, auto... values) {
  char line[160];  // a member line is at most 4 + 19 + 1 + 31 + 8 + 2 characters
  int length = std::snprintf(line, sizeof line, format, values...);
  out.append(line, static_cast<std::size_t>(length));
}

void write_record_fields(std::string& out, const Schema& schema, const RecordNode& record) {
  for (std::size_t i = 0; i < record.entry.field_total; ++i) {
    const dbd::DbdField& field = schema.fields[record.entry.first_field + i];
    std::string type = type_text(field.type);
    std::string name(dbd::name_text(field.name));
    if (field.dimension <= 1)
      append(out, "    %-19.19s %s;\n", type.c_str(), name.c_str());
    else
      append(out, "    %-19.19s %s[%u];\n", type.c_str(), name.c_str(),
             static_cast<unsigned>(field.dimension));
  }
}

}  // namespace

std::string build_header_text(const Schema& schema) {
  std::string out;
  out.reserve(64 + schema.records.size() * 32 + schema.fields.size() * 40);
  append(out, "\n/* SCHEMAC Version %s */\n\n", std::string(dbd::DB_VERSION).c_str());
  for (std::uint32_t index : schema.name_order()) {
    const RecordNode& record = schema.records[index];
    append(out, "struct %s\n    {\n", std::string(dbd::name_text(record.entry.name)).c_str());
    write_record_fields(out, schema, record);
    out += "    };\n\n";
  }
  return out;
}

void write_header_file(const Schema& schema, OutputFile& file, Diagnostics& diagnostics) {
  if (int error = file.open()) {
    diagnostics.console().print("Fatal error (%d) : opening header output file\n", error);
    throw FatalStop{1};
  }
  int error = file.write(build_header_text(schema));
  if (!error) error = file.finish();
  if (error) {
    file.abandon();
    diagnostics.console().print("Fatal error (%d) : writing header output file\n", error);
    throw FatalStop{1};
  }
}

}  // namespace schemac
