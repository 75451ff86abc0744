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
#include "io/held_temporary.h"

namespace io {

class OutputFile {
 public:
  // `sibling`, when given, is another output of the same run, opened before this one: where
  // both land in one directory, this file's temporary is numbered after its own.
  OutputFile(io::FileSystem& fs, std::string path, const OutputFile* sibling = nullptr)
      : fs_(fs), path_(std::move(path)), sibling_(sibling), temporary_(fs, EntryKind::file) {}
  ~OutputFile() {
    abandon();
    settle();
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Each step returns 0 on success or the C library's error number of the failing call.
  // open: checks that the target may be written and creates the temporary file, which this
  // run holds locked while it lives.
  [[nodiscard]] int open();
  // write: stores all of `bytes`.
  [[nodiscard]] int write(std::string_view bytes);
  // finish: closes a file written in place, checking the close. A temporary stays open until
  // its commit.
  [[nodiscard]] int finish();
  // prepare_commit: gives the temporary its final owner and mode and closes it. With
  // `reversible`, an older target is first kept under a second name (a hard link, or a copy
  // where links are refused) until settle() or restore() decides its fate; when it cannot be
  // kept, the error is returned and nothing may be replaced.
  [[nodiscard]] int prepare_commit(bool reversible);
  // replace: puts the temporary in place of the target in one rename.
  [[nodiscard]] int replace();
  // commit: both steps, for a file that is committed alone.
  [[nodiscard]] int commit(bool reversible) {
    if (int error = prepare_commit(reversible)) return error;
    return replace();
  }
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
  // What a journal of the commit records, known after prepare_commit().
  const std::string& target() const { return target_; }
  const std::string& temporary() const { return temporary_.path(); }
  const std::string& set_aside() const { return set_aside_; }
  bool had_older() const { return had_older_; }
  ino_t inode() const { return inode_; }

 private:
  [[nodiscard]] int create_temporary();
  int fd() const { return temporary_.fd() >= 0 ? temporary_.fd() : fd_; }
  [[nodiscard]] int close_with_final_mode();
  [[nodiscard]] int keep_older();
  [[nodiscard]] int copy_older(const std::string& aside);

  io::FileSystem& fs_;
  std::string path_;       // the name the user sees
  std::string target_;     // the file that gets replaced (symbolic links followed)
  std::string directory_;  // the target's directory
  std::string set_aside_;  // a second name of the older target, kept until settled
  const OutputFile* sibling_;
  HeldTemporary temporary_;    // none when writing in place or when nothing was created
  unsigned next_attempt_ = 0;  // the number the next temporary in directory_ tries first
  bool committed_ = false;
  bool had_older_ = false;  // commit found a file in the target's place
  bool replaces_ = false;   // open found a regular file to replace
  mode_t final_mode_ = 0;
  ino_t inode_ = 0;  // the temporary's
  uid_t owner_ = 0;
  gid_t group_ = 0;
  int fd_ = -1;  // a target written in place
};

// An advisory lock on a directory, held while it lives: two runs that write the same outputs
// commit them one after the other, so the pair they leave comes from one run. It leaves no
// file behind. A directory the user cannot read is locked through a file in it, removed
// again when the lock goes. Where neither can be locked, held() is false.
class DirectoryLock {
 public:
  // Without `wait`, a lock that another run holds is not taken.
  DirectoryLock(io::FileSystem& fs, const std::string& directory, bool wait = true);
  ~DirectoryLock();
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  bool take(int operation);
  void lock_by_file(const std::string& path, int operation);
  void release();

  io::FileSystem& fs_;
  int fd_ = -1;
  std::string lock_file_;  // the file locked in place of the directory, if any
};

// Why a commit of a pair failed: the C library's error number, and whether it was the second
// file's step (the first is then back as it was).
struct CommitFailure {
  int error = 0;
  bool second = false;
};

// Commits `first` and then `second` while holding the lock of `first`'s directory, with the
// ending signals held back. A journal beside `first` records the commit until both are in
// place, so that the next run finishes it or undoes it (to a whole pair) if this process is
// killed between the two renames; the interrupted commits of earlier runs are settled that
// way first, and stale temporaries removed. On failure nothing was replaced.
[[nodiscard]] CommitFailure commit_pair(io::FileSystem& fs, OutputFile& first, OutputFile& second);

// Finishes or undoes the commit an interrupted run recorded in `directory`; 0, or the error
// that kept it from completing (the journal then stays). Only while holding the lock.
[[nodiscard]] int settle_interrupted_commit(io::FileSystem& fs, const std::string& directory);

// The process number in the name of a temporary file (of any run, in any PID namespace), or
// 0 for a name that is no temporary's.
pid_t temporary_owner(std::string_view name);

// Removes the temporaries in `directory` that no live run holds, and with `set_aside_too`
// the older files that commits set aside. Only while holding the directory's lock.
void remove_stale_temporaries(io::FileSystem& fs, const std::string& directory, bool set_aside_too);

// The file `path` finally names once symbolic links are followed (which may not exist yet).
std::string follow_links(io::FileSystem& fs, std::string path);

// Whether two output paths name one file, so that writing one would overwrite the other: the
// same device and inode, or, where they name nothing yet, the same name in the same
// directory once links are followed.
[[nodiscard]] bool same_output_file(io::FileSystem& fs, const std::string& first,
                                    const std::string& second);

}  // namespace io
