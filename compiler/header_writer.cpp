// The header file generator.
#include "compiler/header_writer.h"

#include <array>
#include <charconv>
#include <string_view>

#include "compiler/output_pieces.h"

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
using TypeColumns = std::array<TypeColumn, dbd::FIELD_TYPE_COUNT>;
constexpr TypeColumns make_type_columns() {
  TypeColumns columns{};
  for (std::size_t row = 0; row < dbd::FIELD_TYPE_COUNT; ++row) {
    columns[row].fill(' ');
    std::string_view c_type = dbd::FIELD_TYPES[row].c_type;
    for (std::size_t i = 0; i < c_type.size(); ++i)
      columns[row][4 + i] = c_type[i];
  }
  return columns;
}
constexpr TypeColumns TYPE_COLUMNS = make_type_columns();

constexpr bool columns_spell_the_c_types() {
  for (std::size_t row = 0; row < dbd::FIELD_TYPE_COUNT; ++row) {
    std::string_view column(TYPE_COLUMNS[row].data(), TYPE_COLUMN_WIDTH);
    std::string_view c_type = dbd::FIELD_TYPES[row].c_type;
    if (column.substr(0, 4) != "    " || column.substr(4, c_type.size()) != c_type) return false;
    if (column.find_first_not_of(' ', 4 + c_type.size()) != std::string_view::npos) return false;
  }
  return true;
}
static_assert(columns_spell_the_c_types());

// One member line per field: "    %-19.19s %s;\n", or "    %-19.19s %s[%u];\n" for an array.
void write_record_fields(OutputPieces& out, const ddl::Analysis& analysis,
                         const ddl::Record& record) {
  for (const ddl::Field& field : analysis.fields_of(record)) {
    const TypeColumn& column = TYPE_COLUMNS[field.type];
    out.append({column.data(), column.size()});
    out.append(field.name);
    if (field.dimension > 1) {
      char digits[8];
      digits[0] = '[';
      auto end = std::to_chars(digits + 1, digits + sizeof digits - 1, field.dimension).ptr;
      *end++ = ']';
      out.append({digits, static_cast<std::size_t>(end - digits)});
    }
    out.append(";\n");
  }
}

void emit_header(const ddl::Analysis& analysis, OutputPieces& out) {
  out.append("\n/* SCHEMAC Version ");
  out.append(dbd::DB_VERSION);
  out.append(" */\n\n");
  for (std::uint32_t index : analysis.name_order) {
    const ddl::Record& record = analysis.records[index];
    out.append("struct ");
    out.append(record.name);
    out.append("\n    {\n");
    write_record_fields(out, analysis, record);
    out.append("    };\n\n");
  }
}

}  // namespace

std::string build_header_text(const ddl::Analysis& analysis) {
  OutputPieces out;
  emit_header(analysis, out);
  return out.text();
}

void write_header_file(const ddl::Analysis& analysis, io::OutputFile& file,
                       Diagnostics& diagnostics) {
  if (int error = file.open()) diagnostics.fatal(fatal::opening_header, error);
  OutputPieces out(file);
  emit_header(analysis, out);
  int error = out.finish();
  if (!error) error = file.finish();
  if (error) {
    file.abandon();
    stop_writing_header(error, diagnostics);
  }
}

void stop_writing_header(int error, Diagnostics& diagnostics) {
  diagnostics.fatal(fatal::writing_header, error);
}

}  // namespace schemac
