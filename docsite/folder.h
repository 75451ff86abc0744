// The site's folder, written all or nothing: every file goes into a temporary folder beside
// the target, and only a complete site takes the target's name. Until then an older site
// stays exactly as it was; after the swap it is removed. A folder that holds anything but an
// earlier site (or nothing) is never replaced.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "docsite/site.h"
#include "io/file_io.h"

namespace docsite {

// The file interface with the folder calls the site needs. Each behaves like the POSIX (or
// Linux) function of the same name: -1 and errno on failure. Tests derive from it to make any
// single call fail.
class FolderSystem : public io::FileSystem {
 public:
  virtual int mkdir(const char* path, mode_t mode);
  virtual int rmdir(const char* path);
  // Swaps the two names in one step (renameat2 with RENAME_EXCHANGE); EINVAL or ENOSYS where
  // the file system cannot.
  virtual int exchange(const char* first, const char* second);
};

FolderSystem& real_folder_system();

class SiteFolder : public SiteSink {
 public:
  SiteFolder(FolderSystem& fs, std::string target) : fs_(fs), target_(std::move(target)) {}
  ~SiteFolder() override { abandon(); }
  SiteFolder(const SiteFolder&) = delete;
  SiteFolder& operator=(const SiteFolder&) = delete;

  // Each step returns 0 or the C library's error number of what failed. open() refuses a
  // target that is not a folder (ENOTDIR) and a folder that holds something other than an
  // earlier site (ENOTEMPTY); it removes what killed runs left beside the target and creates
  // the temporary folder.
  [[nodiscard]] int open();
  [[nodiscard]] int add_folder(std::string_view path) override;
  [[nodiscard]] int add_file(std::string_view path, std::string_view bytes) override;
  // Gives the temporary folder the usual mode, puts it in the target's place and removes the
  // older site.
  [[nodiscard]] int commit();
  // Removes the temporary folder and what it holds. Safe to repeat.
  void abandon();

  // The name of the temporary folder (empty when there is none), for tests.
  const std::string& temporary() const { return temporary_; }

 private:
  [[nodiscard]] int check_target();
  [[nodiscard]] bool holds_earlier_site(const std::string& folder);
  void remove_stale_temporaries();
  [[nodiscard]] int swap_into_place(bool replaces);

  FolderSystem& fs_;
  std::string target_;
  std::string parent_;
  std::string stem_;       // ".NAME.doc-": the start of this target's temporary names
  std::string temporary_;  // the folder being written
  bool replaces_ = false;  // open found an older site (or an empty folder) in the target's place
};

// Removes `path` and, when it is a folder, everything in it (symbolic links are removed, not
// followed). Returns 0 or the error number of the first failure.
[[nodiscard]] int remove_tree(FolderSystem& fs, const std::string& path);

// Whether a file name is one of this target's temporaries (".NAME.doc-PID.tmp" or
// ".NAME.doc-PID.old", with `stem` ".NAME.doc-"), and the pid it holds (0 when not).
pid_t temporary_owner(std::string_view name, std::string_view stem);

}  // namespace docsite
