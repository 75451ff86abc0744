// One output file written all or nothing. The bytes go to an owner-only temporary file beside
// the target and replace it only on commit, so a failure at any step leaves an older file
// exactly as it was. An existing target that is not a regular file (a device, a pipe) is
// written in place instead, as there is nothing to replace. Also the lock that lets only one
// run at a time commit into a directory.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "io/file_io.h"

namespace io {

class OutputFile {
 public:
  // `sibling`, when given, is another output of the same run, opened before this one: where
  // both land in one directory, its scan for stale temporaries serves for both, and this
  // file's temporary is numbered after its own.
  OutputFile(io::FileSystem& fs, std::string path, const OutputFile* sibling = nullptr)
      : fs_(fs), path_(std::move(path)), sibling_(sibling) {}
  ~OutputFile() {
    abandon();
    settle();
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Each step returns 0 on success or the C library's error number of the failing call.
  // open: checks that the target may be written, removes what runs that no longer exist left
  // in its directory, and creates the temporary file.
  [[nodiscard]] int open();
  // write: stores all of `bytes`.
  [[nodiscard]] int write(std::string_view bytes);
  // finish: closes a file written in place, checking the close. A temporary stays open until
  // its commit.
  [[nodiscard]] int finish();
  // commit: gives the temporary its final owner and mode, closes it and puts it in place of
  // the target in one rename. With `reversible`, an older target is first kept under a second
  // name (a hard link, or a copy where links are refused) until settle() or restore() decides
  // its fate; when it cannot be kept, nothing is replaced and the error is returned.
  [[nodiscard]] int commit(bool reversible);
  // After a later failure: undoes a reversible commit, putting the older target back (or
  // removing the new file when there was none).
  void restore();
  // Makes a commit final: removes the older target that was set aside.
  void settle();
  // Drops whatever was made: closes the file and removes the temporary. Safe to repeat.
  void abandon();

  const std::string& path() const { return path_; }
  // The directory the output lands in (links followed), known after open().
  const std::string& directory() const { return directory_; }

 private:
  [[nodiscard]] int create_temporary();
  [[nodiscard]] int close_with_final_mode();
  [[nodiscard]] int keep_older();
  [[nodiscard]] int copy_older(const std::string& aside);
  void forget_temporary();

  io::FileSystem& fs_;
  std::string path_;       // the name the user sees
  std::string target_;     // the file that gets replaced (symbolic links followed)
  std::string directory_;  // the target's directory
  std::string temporary_;  // empty when writing in place or when nothing was created
  std::string set_aside_;  // a second name of the older target, kept until settled
  const OutputFile* sibling_;
  bool scanned_ = false;       // open() removed the stale temporaries of directory_
  unsigned next_attempt_ = 0;  // the number the next temporary in directory_ tries first
  int cleanup_slot_ = -1;      // the temporary's place among the files an interrupt removes
  bool committed_ = false;
  bool had_older_ = false;  // commit found a file in the target's place
  bool replaces_ = false;   // open found a regular file to replace
  mode_t final_mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  int fd_ = -1;
};

// An advisory lock on a directory, held while it lives: two runs that write the same outputs
// commit them one after the other, so the pair they leave comes from one run. It leaves no
// file behind. Where the directory cannot be locked the commit goes on unserialised.
class DirectoryLock {
 public:
  DirectoryLock(io::FileSystem& fs, const std::string& directory);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  io::FileSystem& fs_;
  int fd_ = -1;
};

// The temporary files of a process that no longer exists, as `name` (a name in a directory)
// tells: the pid they hold, or 0 for any other name.
pid_t temporary_owner(std::string_view name);

// The file `path` finally names once symbolic links are followed (which may not exist yet).
std::string follow_links(io::FileSystem& fs, std::string path);

// Whether two output paths name one file, so that writing one would overwrite the other: the
// same device and inode, or, where they name nothing yet, the same name in the same
// directory once links are followed.
[[nodiscard]] bool same_output_file(io::FileSystem& fs, const std::string& first,
                                    const std::string& second);

}  // namespace io
