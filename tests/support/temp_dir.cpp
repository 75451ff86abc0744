/*
 * Makes a uniquely named directory under the system temporary folder when a TempDir is built, and
 * deletes it with everything below it when the object goes. Copying is deleted, so only one object
 * removes a given directory. The write, read and exists members turn a name into a path inside the
 * directory and hand it on to the free functions. write_file and read_file move whole files as raw
 * bytes and throw std::runtime_error when they fail. files_below and listing take snapshots of a
 * tree or a directory for tests to compare.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "schematools-XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable string
  // and why path_ is copied from it only on success.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // Every call here takes an error_code, so the destructor never throws; a failure just leaves
  // files behind.
  std::error_code ignored;
  // Restore permissions that a test took away, so the removal can reach everything. Links
  // are passed by: changing a link's permissions would change the file it names, which may
  // lie outside the directory (a device, say).
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored))
    if (!entry.is_symlink(ignored))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  write_file(file(name), bytes);
}
std::string TempDir::read(const std::string& name) const {
  return read_file(file(name));
}
bool TempDir::exists(const std::string& name) const {
  std::error_code ignored;
  // Using symlink_status makes a dangling link count as existing.
  return std::filesystem::exists(std::filesystem::symlink_status(file(name), ignored));
}

std::string TempDir::listing() const {
  std::vector<std::string> names;
  // This throws when the directory cannot be read. The names are sorted because iteration order is
  // unspecified.
  for (auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string out;
  for (auto& n : names)
    out += n + "\n";
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  // The file is truncated first, so a shorter write leaves no old bytes behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::map<std::string, std::string> files_below(const std::string& path) {
  std::map<std::string, std::string> files;
  // Without this check, the recursive iterator below would throw on a missing path.
  if (!std::filesystem::exists(path)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
    if (entry.is_regular_file())
      files[std::filesystem::relative(entry.path(), path).string()] =
          read_file(entry.path().string());
  return files;
}

}  // namespace testing_support
