// The site's folder, written all or nothing: every file goes into a temporary folder beside
// the target, and only a complete site takes the target's name. Until then an older site
// stays exactly as it was; after the swap it is removed. A folder that holds anything but an
// earlier site (or nothing) is never replaced: an earlier site is a folder whose index page
// this program wrote and whose every entry is one a site has (site_entry), so that nothing a
// user put beside the pages is removed with them, nor the source being read. An earlier site
// that cannot be removed (a folder in it that is not writable) is refused before anything
// changes.
//
// Each page is one open, write and close relative to its open folder. Pages may be added from
// several threads at once, and the older site's folders of record pages are removed by as
// many threads: the kernel makes and removes the files of one folder one after the other, and
// those of several at once.
//
// A run holds a lock on its temporary folder for as long as it lives, so that another run
// tells a folder left by a killed run (whose lock is free) from one still being written,
// whatever process numbers either sees. An interrupt removes the temporary folder before the
// process ends; what a run killed outright leaves, the next run for the same target removes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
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
  // `workers`: how many threads remove the older site's folders of record pages.
  SiteFolder(io::FileSystem& fs, std::string target, unsigned workers = 1)
      : fs_(fs),
        target_(std::move(target)),
        temporary_(fs, io::EntryKind::folder),
        workers_(workers) {}
  ~SiteFolder() override { abandon(); }
  SiteFolder(const SiteFolder&) = delete;
  SiteFolder& operator=(const SiteFolder&) = delete;

  // The names an earlier site may hold (the site's own by default; tests give their own).
  void recognise(std::function<SiteEntry(std::string_view)> names) { names_ = std::move(names); }
  // The file being read: a folder that holds it is never replaced.
  void keep(io::FileIdentity source) { kept_ = source; }

  // Each step returns what failed, if anything. open() refuses a target that is not a folder
  // (ENOTDIR), a folder that holds something other than an earlier site (ENOTEMPTY) or the
  // kept file (EEXIST), and an earlier site that this process cannot remove (EACCES);
  // refused() then names the first such entry (the status's path is the whole path of it). It
  // removes what killed runs left beside the target and creates the temporary folder.
  io::Status open();
  io::Status add_folder(std::string_view path) override;
  // Safe to call from several threads at once once the folders are added. An interrupt stops
  // it (EINTR), so that the handler removing the temporary folder finds no new file after it.
  io::Status add_file(std::string_view path, std::string_view bytes) override;
  // Gives the temporary folder the usual mode, puts it in the target's place and removes the
  // older site. When that removal fails, the new site is in place, the error is returned and
  // left_behind() names what is left of the older one.
  io::Status commit();
  // Removes the temporary folder and what it holds. Safe to repeat.
  void abandon();

  // The name of the temporary folder (empty when there is none), for tests.
  const std::string& temporary() const { return temporary_.path(); }
  // The target's entry that open() refused, as a path from the target ("CNAME",
  // "records/0", "." for the target itself); empty when it refused none.
  const std::string& refused() const { return refused_; }
  const std::string& left_behind() const { return left_behind_; }

 private:
  io::Status check_target();
  [[nodiscard]] bool marked_as_site(const std::string& folder);
  struct Findings;
  io::Status inspect_older_site();
  io::Status inspect_folder(const std::string& folder, const std::string& path, int depth,
                            Findings& found);
  void remove_stale_temporaries();
  io::Status create_temporary();
  io::Status swap_into_place();
  std::string in_temporary(std::string_view path) const;
  io::Status failure_in_temporary(const char* operation, std::string_view path) const;
  void remove_older_records();
  void close_folders();

  io::FileSystem& fs_;
  std::string target_;
  std::string parent_;
  std::string stem_;             // ".NAME.doc-": the start of this target's temporary names
  io::HeldTemporary temporary_;  // the folder being written, then the older site being removed
  // The folders added in the temporary one, open, by their path in the site.
  std::map<std::string, int, std::less<>> folders_;
  int older_fd_ = -1;  // the older site; locked from the swap until it is removed
  unsigned workers_;
  bool replaces_ = false;  // open found an older site (or an empty folder) in the target's place
  std::function<SiteEntry(std::string_view)> names_ = site_entry;
  io::FileIdentity kept_;
  std::string refused_;
  std::string left_behind_;
};

// Whether a file name is one of this target's temporaries (".NAME.doc-PID.tmp", or
// ".NAME.doc-PID-N.tmp" when that name was taken, and ".old" in place of ".tmp" for an older
// site set aside), with `stem` ".NAME.doc-".
bool is_temporary(std::string_view name, std::string_view stem);
bool is_set_aside(std::string_view name, std::string_view stem);

}  // namespace docsite
