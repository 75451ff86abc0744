// Loading and decoding definition files for DBDTOOL.
#include "tool/definition.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dbd/dbd_format.h"

namespace dbdtool {

std::optional<std::string> load_definition(io::FileSystem& fs, io::Console& out,
                                           const std::string& path) {
  // Only the ok case returns bytes. Every failure prints one line naming the path and falls
  // through to nullopt.
  io::LoadedFile loaded = io::load_whole_file(fs, path, 0, dbd::MAX_FILE_SIZE);
  switch (loaded.status) {
    case io::LoadedFile::Status::ok: return std::string(loaded.bytes.view());
    case io::LoadedFile::Status::open_failed:
      out.print("%s: cannot open: %s\n", path.c_str(), std::strerror(loaded.error));
      break;
    case io::LoadedFile::Status::no_memory:
      out.print("%s: not enough memory to load it\n", path.c_str());
      break;
    case io::LoadedFile::Status::read_failed:
      out.print("%s: cannot read: %s\n", path.c_str(),
                loaded.error ? std::strerror(loaded.error) : "fewer bytes than its length");
      break;
    case io::LoadedFile::Status::too_large:
      // A regular file says how long it is; a pipe is refused at the first byte too many.
      if (loaded.reported_size > 0)
        out.print("%s: %zu bytes, more than any definition file can hold (%zu)\n", path.c_str(),
                  loaded.reported_size, dbd::MAX_FILE_SIZE);
      else
        out.print("%s: more bytes than any definition file can hold (%zu)\n", path.c_str(),
                  dbd::MAX_FILE_SIZE);
      break;
  }
  return std::nullopt;
}

std::string type_name(std::uint8_t type) {
  const dbd::FieldType* row = dbd::find_field_type(type);
  // A type code with no row in the table shows as "?".
  return row ? std::string(row->keywords) : "?";
}

std::string printable(std::string_view bytes) {
  std::string text;
  char cell[8];
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    // Backslash is doubled so that the \r, \n and \x escapes stay unambiguous.
    if (c == '\\')
      text += "\\\\";
    else if (c == '\r')
      text += "\\r";
    else if (c == '\n')
      text += "\\n";
    else if (dbd::is_printable(c))
      text += ch;
    else {
      // For example, byte 0x07, if dbd::is_printable rejects it, becomes \x07. Its five bytes,
      // terminator included, fit in cell.
      std::snprintf(cell, sizeof cell, "\\x%02x", c);
      text += cell;
    }
  }
  return text;
}

std::optional<Definition> read_definition(std::string_view image, io::Console& err,
                                          const std::string& path) {
  dbd::DecodedDefinition decoded = dbd::decode_definition(image);
  // A damaged image gets its first fault and a hint to run check. The caller sees only nullopt and
  // returns its own status.
  if (decoded.fault) {
    err.print("%s: %s\n", path.c_str(), decoded.fault->text().c_str());
    err.print("%s: not a sound definition file; DBDTOOL check lists every fault\n", path.c_str());
    return std::nullopt;
  }
  return std::move(decoded.definition);
}

}  // namespace dbdtool
