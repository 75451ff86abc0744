// Loading and decoding definition files for DBDTOOL.
#include "dbdtool/definition.h"

#include <cstdio>

#include "dbd/dbd_format.h"
#include "shell/program.h"

namespace dbdtool {

std::optional<std::string> load_definition(io::FileSystem& fs, io::Console& out,
                                           const std::string& path) {
  io::LoadedFile loaded = io::load_whole_file(fs, path, 0, dbd::MAX_FILE_SIZE);
  if (loaded.status == io::LoadedFile::Status::ok) return std::string(loaded.bytes.view());
  shell::print_load_failure(out, path, loaded, "any definition file", dbd::MAX_FILE_SIZE);
  return std::nullopt;
}

std::string type_name(std::uint8_t type) {
  const dbd::FieldType* row = dbd::find_field_type(type);
  return row ? std::string(row->keywords) : "?";
}

std::string printable(std::string_view bytes) {
  std::string text;
  char cell[8];
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\\')
      text += "\\\\";
    else if (c == '\r')
      text += "\\r";
    else if (c == '\n')
      text += "\\n";
    else if (dbd::is_printable(c))
      text += ch;
    else {
      std::snprintf(cell, sizeof cell, "\\x%02x", c);
      text += cell;
    }
  }
  return text;
}

void report_unsound(const std::string& path, std::string_view fault, io::Console& err) {
  err.print("%s: %.*s\n", path.c_str(), static_cast<int>(fault.size()), fault.data());
  err.print("%s: not a sound definition file; DBDTOOL check lists every fault\n", path.c_str());
}

std::optional<Definition> read_definition(std::string_view image, io::Console& err,
                                          const std::string& path) {
  dbd::DecodedDefinition decoded = dbd::decode_definition(image);
  if (decoded.fault) {
    report_unsound(path, decoded.fault->text(), err);
    return std::nullopt;
  }
  return std::move(decoded.definition);
}

}  // namespace dbdtool
