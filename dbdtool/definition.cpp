// Loading and decoding definition files for DBDTOOL.
#include "dbdtool/definition.h"

#include "dbd/dbd_format.h"
#include "shell/program.h"

namespace dbdtool {

std::optional<std::string> load_definition(io::FileSystem& fs, io::Console& out,
                                           const std::string& path) {
  io::LoadedFile loaded = io::load_whole_file(fs, path, 0, dbd::MAX_FILE_SIZE);
  // Only a load with status ok yields bytes, copied into the returned string; every other status
  // falls through to the shared load-failure message.
  if (loaded.status == io::LoadedFile::Status::ok) return std::string(loaded.bytes.view());
  shell::print_load_failure(out, path, loaded, "any definition file", dbd::MAX_FILE_SIZE);
  return std::nullopt;
}

void report_unsound(const std::string& path, std::string_view fault, io::Console& err) {
  // The %.*s precision with the view's size prints the fault without needing a terminating null
  // byte, so a view into a larger buffer prints only its own text.
  err.print("%s: %.*s\n", path.c_str(), static_cast<int>(fault.size()), fault.data());
  err.print("%s: not a sound definition file; DBDTOOL check lists every fault\n", path.c_str());
}

std::optional<Definition> read_definition(std::string_view image, io::Console& err,
                                          const std::string& path) {
  dbd::DecodedDefinition decoded = dbd::decode_definition(image);
  // A fault makes the decoded definition unusable, so the caller gets nothing rather than a
  // partial definition.
  if (decoded.fault) {
    report_unsound(path, decoded.fault->text(), err);
    return std::nullopt;
  }
  // Moved out because decoded is discarded on return.
  return std::move(decoded.definition);
}

}  // namespace dbdtool
