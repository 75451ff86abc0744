// A fresh directory under the system's temporary folder, removed with everything in it when
// the object goes, plus small helpers to put files there and read them back.
#pragma once

#include <map>
#include <string>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The absolute path of `name` inside the directory.
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // The names of every entry in the directory, sorted.
  std::string listing() const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
// Every regular file below `path` and its bytes, by its path within it; empty when `path` is
// missing.
std::map<std::string, std::string> files_below(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

}  // namespace testing_support
