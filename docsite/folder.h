// The site's folder, written all or nothing: every file goes into a temporary folder beside
// the target, and only a complete site takes the target's name. Until then an older site
// stays exactly as it was; after the swap it is removed. A folder that holds anything but an
// earlier site (or nothing) is never replaced.
//
// A run holds a lock on its temporary folder for as long as it lives, so that another run
// tells a folder left by a killed run (whose lock is free) from one still being written,
// whatever process numbers either sees. An interrupt removes the temporary folder before the
// process ends; what a run killed outright leaves, the next run for the same target removes.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "docsite/site.h"
#include "io/file_io.h"

namespace docsite {

// The file interface with the folder calls the site needs. Each behaves like the POSIX (or
// Linux) function of the same name: -1 and errno on failure. Tests derive from it to make any
// single call fail.
class FolderSystem : public io::FileSystem {
 public:
  virtual int mkdir(const char* path, mode_t mode);
  // Relative to the open folder `dirfd`.
  virtual int mkdirat(int dirfd, const char* name, mode_t mode);
  virtual int openat(int dirfd, const char* name, int flags, mode_t mode);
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
  struct OpenFolder {
    std::string path;  // in the site
    int fd;
  };

  [[nodiscard]] int check_target();
  [[nodiscard]] bool holds_earlier_site(const std::string& folder);
  void remove_stale_temporaries();
  [[nodiscard]] int create_temporary();
  [[nodiscard]] bool hold_as_alive(const std::string& path);
  [[nodiscard]] int swap_into_place();
  void remember(const std::string& path);
  void forget();
  void close_folders();

  FolderSystem& fs_;
  std::string target_;
  std::string parent_;
  std::string stem_;                 // ".NAME.doc-": the start of this target's temporary names
  std::string temporary_;            // the folder being written, then the older site being removed
  std::vector<OpenFolder> folders_;  // the temporary folder first, then those added in it
  std::string name_;                 // the name of the file being added, reused
  int older_fd_ = -1;                // the older site, locked from the swap until it is removed
  int cleanup_slot_ = -1;            // temporary_'s place among the folders an interrupt removes
  bool replaces_ = false;  // open found an older site (or an empty folder) in the target's place
};

// Whether a file name is one of this target's temporaries (".NAME.doc-PID.tmp", or
// ".NAME.doc-PID-N.tmp" when that name was taken, and ".old" in place of ".tmp" for an older
// site set aside), with `stem` ".NAME.doc-".
bool is_temporary(std::string_view name, std::string_view stem);
bool is_set_aside(std::string_view name, std::string_view stem);

}  // namespace docsite
