// The site's folder, written all or nothing: every file goes into a temporary folder beside
// the target, and only a complete site takes the target's name. Until then an older site
// stays exactly as it was; after the swap it is removed. A folder that holds anything but an
// earlier site (or nothing) is never replaced.
//
// A page that the older site holds with the same bytes (and the owner and mode a new file
// would get) is linked into the new folder rather than written again, so that replacing a
// site with a slightly changed one costs a link per unchanged page, and removing the older
// site then frees only what changed. The index page is always written, so that its time is
// that of the run which made the site.
//
// A run holds a lock on its temporary folder for as long as it lives, so that another run
// tells a folder left by a killed run (whose lock is free) from one still being written,
// whatever process numbers either sees. An interrupt removes the temporary folder before the
// process ends; what a run killed outright leaves, the next run for the same target removes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docsite/site.h"
#include "io/file_io.h"
#include "io/held_temporary.h"

namespace docsite {

class SiteFolder : public SiteSink {
 public:
  SiteFolder(io::FileSystem& fs, std::string target)
      : fs_(fs), target_(std::move(target)), temporary_(fs, io::EntryKind::folder) {}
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
  const std::string& temporary() const { return temporary_.path(); }

 private:
  struct OpenFolder {
    std::string path;  // in the site
    int fd;
    int older_fd;  // the same folder in the older site, or -1
  };

  [[nodiscard]] int check_target();
  [[nodiscard]] bool holds_earlier_site(const std::string& folder);
  void remove_stale_temporaries();
  [[nodiscard]] int create_temporary();
  [[nodiscard]] int swap_into_place();
  void open_older();
  [[nodiscard]] bool link_from_older(const OpenFolder& folder, std::string_view bytes);
  [[nodiscard]] bool older_holds(int older, std::string_view bytes);
  void close_folders();

  io::FileSystem& fs_;
  std::string target_;
  std::string parent_;
  std::string stem_;                 // ".NAME.doc-": the start of this target's temporary names
  io::HeldTemporary temporary_;      // the folder being written, then the older site being removed
  std::vector<OpenFolder> folders_;  // the temporary folder first, then those added in it
  std::string name_;                 // the name of the file being added, reused
  std::unique_ptr<char[]> older_bytes_;  // what the older site holds under that name, reused
  std::size_t older_capacity_ = 0;
  int older_fd_ = -1;          // the older site; locked from the swap until it is removed
  unsigned older_misses_ = 0;  // pages in a row that the older site did not hold
  mode_t file_mode_ = 0;       // of a new file
  gid_t file_group_ = 0;       // of a new file
  bool replaces_ = false;  // open found an older site (or an empty folder) in the target's place
};

// Whether a file name is one of this target's temporaries (".NAME.doc-PID.tmp", or
// ".NAME.doc-PID-N.tmp" when that name was taken, and ".old" in place of ".tmp" for an older
// site set aside), with `stem` ".NAME.doc-".
bool is_temporary(std::string_view name, std::string_view stem);
bool is_set_aside(std::string_view name, std::string_view stem);

}  // namespace docsite
