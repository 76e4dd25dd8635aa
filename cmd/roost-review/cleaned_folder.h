// The folder of cleaned images beside the page, kept in step with the page.
//
// A page names its images by a run tag: the page's name (as 8 hex digits)
// and a run number no file in the folder has yet. A run writes its images
// under new names, so the page already there keeps showing its own until
// the new page is renamed over it; only then are the other runs' images of
// that page removed. A failed or stopped run leaves the old page and its
// images as they were (a stopped run's images go at the next run). The
// folder itself must be a real folder: a link at its name is refused, never
// followed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/error.h"

namespace review {

// The end of line i's image name: "000001.png" for the first line.
std::string LineImageName(size_t line);

class CleanedFolder {
 public:
  // Makes the folder dir (not its parents) or finds it, for the page named
  // page_name, and picks this run's tag. Fails with "mkdir <dir>: ..." or
  // "<dir> is a link ...".
  static base::Result<CleanedFolder> Open(const std::string& dir, const std::string& page_name);

  const std::string& dir() const { return dir_; }
  // What this run's names start with: "<page>-<run>-".
  std::string Tag() const;
  // Line i's image in the folder: Tag() then LineImageName(i).
  std::string Name(size_t line) const { return Tag() + LineImageName(line); }
  // After the page is in place: removes the images of the page's other
  // runs, those of roost-review before run tags, and their stale
  // temporary files. Other files are left alone.
  void RemoveOtherRuns() const;
  // The folder's secret: 32 random hex digits made once and kept in the
  // file "secret", so that every page written for it has the same one. The
  // page signs the work it saves with it, and so tells its own saved work
  // from work another page planted. Fails as reading it does; "" when it
  // cannot be kept.
  base::Result<std::string> Secret() const;
  // After a failure: removes this run's images of the given lines.
  void RemoveThisRun(const std::vector<size_t>& lines) const;

 private:
  CleanedFolder(std::string dir, std::string page, int run)
      : dir_(std::move(dir)), page_(std::move(page)), run_(run) {}
  std::string dir_;
  std::string page_;  // the page's name as 8 hex digits
  int run_ = 1;
};

}  // namespace review
