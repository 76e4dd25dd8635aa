// The file operations behind roost-sort: a source checked to be an image of
// the survey, and a destination reached without following any link.
#pragma once

#include <string>

#include "base/error.h"
#include "base/fs.h"

namespace sort_images {

// Whether path lies in folder or is folder (both resolved or both as
// written), by whole elements.
bool Inside(const std::string& path, const std::string& folder);

// A source image: the path with every link resolved, and its file.
struct Source {
  std::string path;
  base::FileId id;
};

// The image at path, which must resolve to a regular BMP file (a .bmp name,
// "BM" at its start) inside survey (a resolved folder). It is opened
// without waiting, so a FIFO or a device is refused, never read.
base::Result<Source> CheckSource(const std::string& path, const std::string& survey);

// Fails when a folder on the way from out down to out/rel is a link, a
// junction or no folder; folders not made yet are fine.
base::Status CheckNoLinks(const std::string& out, const std::string& rel);

// out/rel and every folder on the way, refusing any link among them.
base::Status MakeFoldersBelow(const std::string& out, const std::string& rel);

// Whether to already holds source, from an earlier run that stopped part
// way: the same file (a hard link) or a regular file of the same bytes.
// Anything else at to fails with "create <to>: file exists".
base::Result<bool> AlreadyThere(const Source& source, const std::string& to);

// A hard link to source at to, checked to be the file that was checked:
// false when the system makes no link there (another volume, a file system
// without links), so the caller copies instead.
base::Result<bool> LinkTo(const Source& source, const std::string& to);

// A copy of source at to: written under a temporary name beside it and
// renamed once whole, so that a stopped run leaves no half image under the
// real name.
base::Status CopyTo(const Source& source, const std::string& to);

}  // namespace sort_images
