// The header file generator.
#include "compiler/header_writer.h"

#include <array>
#include <charconv>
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

// The whole type column of every row of the type table, "    %-19.19s " spelled out once, so
// that a member line takes it by one index instead of a search of the table and a padding.
constexpr std::size_t TYPE_COLUMN_WIDTH = 4 + TYPE_COLUMN + 1;
using TypeColumn = std::array<char, TYPE_COLUMN_WIDTH>;
// One more row, all blanks, for a type byte no row holds: the compiler makes none.
using TypeColumns = std::array<TypeColumn, dbd::FIELD_TYPE_COUNT + 1>;
constexpr TypeColumns make_type_columns() {
  TypeColumns columns{};
  for (std::size_t row = 0; row <= dbd::FIELD_TYPE_COUNT; ++row) {
    columns[row].fill(' ');
    if (row == dbd::FIELD_TYPE_COUNT) continue;
    std::string_view c_type = dbd::FIELD_TYPES[row].c_type;
    for (std::size_t i = 0; i < c_type.size(); ++i)
      columns[row][4 + i] = c_type[i];
  }
  return columns;
}
constexpr TypeColumns TYPE_COLUMNS = make_type_columns();

// The row of every type byte: dbd::field_type_index, looked up once per byte value.
constexpr std::array<std::uint8_t, 256> make_type_rows() {
  std::array<std::uint8_t, 256> rows{};
  for (std::size_t bits = 0; bits < rows.size(); ++bits)
    rows[bits] = static_cast<std::uint8_t>(dbd::field_type_index(static_cast<std::uint8_t>(bits)));
  return rows;
}
constexpr std::array<std::uint8_t, 256> TYPE_ROWS = make_type_rows();

constexpr bool columns_spell_the_c_types() {
  for (std::size_t row = 0; row < dbd::FIELD_TYPE_COUNT; ++row) {
    std::string_view column(TYPE_COLUMNS[row].data(), TYPE_COLUMN_WIDTH);
    std::string_view c_type = dbd::FIELD_TYPES[row].c_type;
    if (column.substr(0, 4) != "    " || column.substr(4, c_type.size()) != c_type) return false;
    if (column.find_first_not_of(' ', 4 + c_type.size()) != std::string_view::npos) return false;
    if (TYPE_ROWS[dbd::FIELD_TYPES[row].bits] != row) return false;
  }
  return true;
}
static_assert(columns_spell_the_c_types());

// One member line per field: "    %-19.19s %s;\n", or "    %-19.19s %s[%u];\n" for an array.
void write_record_fields(std::string& out, const Schema& schema, const RecordNode& record) {
  for (std::size_t i = 0; i < record.entry.field_total; ++i) {
    const dbd::DbdField& field = schema.fields[record.entry.first_field + i];
    const TypeColumn& column = TYPE_COLUMNS[TYPE_ROWS[field.type]];
    out.append(column.data(), column.size());
    out += dbd::name_text(field.name);
    if (field.dimension > 1) {
      char digits[8];
      digits[0] = '[';
      auto end = std::to_chars(digits + 1, digits + sizeof digits - 1, field.dimension).ptr;
      *end++ = ']';
      out.append(digits, static_cast<std::size_t>(end - digits));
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
