// The header file generator.
#include "compiler/header_writer.h"

#include <string_view>

namespace schemac {

namespace {

constexpr std::size_t TYPE_COLUMN = 19;

// "%-19.19s" would cut a longer type; none is that long.
constexpr bool c_types_fit_their_column() {
  for (const dbd::FieldType& type : dbd::FIELD_TYPES)
    if (type.c_type.size() > TYPE_COLUMN) return false;
  return true;
}
static_assert(c_types_fit_their_column());

// Appends the C type left-justified in its column: "    %-19.19s ". The compiler writes only
// types of the table.
void append_type_column(std::string& out, std::uint8_t bits) {
  std::string_view c_type = dbd::find_field_type(bits)->c_type;
  out += "    ";
  out += c_type;
  out.append(TYPE_COLUMN + 1 - c_type.size(), ' ');
}

// One member line per field: "    %-19.19s %s;\n", or "    %-19.19s %s[%u];\n" for an array.
void write_record_fields(std::string& out, const Schema& schema, const RecordNode& record) {
  for (std::size_t i = 0; i < record.entry.field_total; ++i) {
    const dbd::DbdField& field = schema.fields[record.entry.first_field + i];
    append_type_column(out, field.type);
    out += dbd::name_text(field.name);
    if (field.dimension > 1) {
      out += '[';
      out += std::to_string(field.dimension);
      out += ']';
    }
    out += ";\n";
  }
}

}  // namespace

std::string build_header_text(const Schema& schema) {
  std::string out;
  out.reserve(32 + schema.records.size() * 64 + schema.fields.size() * 64);
  out += "\n/* SCHEMAC Version ";
  out += dbd::DB_VERSION;
  out += " */\n\n";
  for (std::uint32_t index : schema.name_order()) {
    const RecordNode& record = schema.records[index];
    out += "struct ";
    out += dbd::name_text(record.entry.name);
    out += "\n    {\n";
    write_record_fields(out, schema, record);
    out += "    };\n\n";
  }
  return out;
}

void write_header_file(const Schema& schema, io::OutputFile& file, Diagnostics& diagnostics) {
  if (int error = file.open()) diagnostics.fatal(Fatal::opening_header, error);
  int error = file.write(build_header_text(schema));
  if (!error) error = file.finish();
  if (error) {
    file.abandon();
    stop_writing_header(error, diagnostics);
  }
}

void stop_writing_header(int error, Diagnostics& diagnostics) {
  diagnostics.fatal(Fatal::writing_header, error);
}

}  // namespace schemac
