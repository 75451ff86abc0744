// One output file written all or nothing. The bytes go to a temporary file beside the
// target and replace it only on commit, so a failure at any step leaves an older file exactly
// as it was. An existing target that is not a regular file (a device, a pipe) is written in
// place instead, as there is nothing to replace.
#pragma once

#include <string>
#include <string_view>

#include "dbd/file_io.h"

namespace schemac {

class OutputFile {
 public:
  OutputFile(io::FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  ~OutputFile() {
    abandon();
    settle();
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Each step returns 0 on success or the C library's error number of the failing call.
  // open: checks that the target may be written and creates the temporary file.
  int open();
  // write: stores all of `bytes`.
  int write(std::string_view bytes);
  // finish: closes the file, checking the close.
  int finish();
  // commit: puts the finished file in place of the target in one rename. An older target
  // keeps a second name until settle() or restore() decides its fate.
  int commit();
  // After a later failure: undoes the commit, putting the older target back (or removing the
  // new file when there was none). Without a hard link to the older file the new one stays.
  void restore();
  // Makes a commit final: removes the older target that was set aside.
  void settle();
  // Drops whatever was made: closes the file and removes the temporary. Safe to repeat.
  void abandon();

  const std::string& path() const { return path_; }

 private:
  std::string resolve_links(std::string path) const;

  io::FileSystem& fs_;
  std::string path_;       // the name the user sees
  std::string target_;     // the file that gets replaced (symbolic links followed)
  std::string temporary_;  // empty when writing in place or when nothing was created
  std::string set_aside_;  // a hard link to the older target, kept until settled
  bool committed_ = false;
  bool had_older_ = false;  // commit found a file in the target's place
  int fd_ = -1;
};

}  // namespace schemac
