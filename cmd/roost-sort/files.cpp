/*
 * Checks images of a survey and places them in sorted folders, as hard links or copies, without
 * replacing a different file. CheckSource resolves an image to its real path and identity, and the
 * resulting Source is what the placing functions work from. CheckNoLinks only looks at the target
 * folders, while MakeFoldersBelow creates them. AlreadyThere tells whether the image is in place;
 * LinkTo reports false if no hard link can be made, which leaves CopyTo as the other way.
 */
#include "cmd/roost-sort/files.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/path.h"

namespace sort_images {
namespace {

constexpr size_t kChunk = size_t{1} << 16;

// Folds ASCII letters only, so ".BMP" and ".Bmp" pass whatever the locale.
bool isBmpName(std::string_view path) {
  std::string ext = base::Ext(path);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".bmp";
}

// The elements of a relative path, in order.
std::vector<std::string> elements(std::string_view rel) {
  std::vector<std::string> out;
  size_t start = 0;
  // Runs one step past the end so that the last element is closed as well. Empty elements are
  // dropped: "a//b/" gives "a" and "b".
  for (size_t i = 0; i <= rel.size(); ++i) {
    if (i < rel.size() && !base::IsSeparator(rel[i])) continue;
    if (i > start) out.emplace_back(rel.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

std::unexpected<base::Error> linkFound(const std::string& path) {
  return base::Fail("refusing to write " + path +
                    ": it is a link; the sorted folders must hold no links");
}

// Whether two regular files hold the same bytes; false for anything that
// cannot be read as one.
bool sameBytes(const std::string& a, const std::string& b) {
  auto x = base::InputFile::Open(a);
  auto y = base::InputFile::Open(b);
  // Files of different sizes are told apart without reading them. Two empty files count as the
  // same, as the loop below does not run.
  if (!x || !y || x->size() != y->size()) return false;
  std::vector<uint8_t> p(kChunk), q(kChunk);
  for (int64_t at = 0; at < x->size(); at += static_cast<int64_t>(kChunk)) {
    // The last piece may be shorter: 70000 bytes are read as 65536 and then 4464.
    const size_t n = static_cast<size_t>(std::min<int64_t>(x->size() - at, kChunk));
    if (!x->ReadAt(at, {p.data(), n}) || !y->ReadAt(at, {q.data(), n})) return false;
    if (!std::equal(p.begin(), p.begin() + static_cast<ptrdiff_t>(n), q.begin())) return false;
  }
  return true;
}

base::Status copyBytes(base::InputFile& in, base::OutputFile& out) {
  std::vector<uint8_t> buffer(kChunk);
  for (int64_t at = 0; at < in.size(); at += static_cast<int64_t>(kChunk)) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(in.size() - at, kChunk));
    if (auto read = in.ReadAt(at, {buffer.data(), n}); !read) return read;
    if (auto wrote = out.Write({reinterpret_cast<const char*>(buffer.data()), n}); !wrote) {
      return wrote;
    }
  }
  // Closing is part of the result, because a write error may show only then.
  return out.Close();
}

}  // namespace

// Compares text only, so both paths must be resolved beforehand. The separator at the end of the
// prefix keeps "/survey2/a.bmp" out of "/survey"; a folder such as "/" already ends in one and
// gets no second.
bool Inside(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  std::string prefix = folder;
  if (prefix.empty() || !base::IsSeparator(prefix.back())) prefix.push_back(base::kSeparator);
  return path.starts_with(prefix);
}

base::Result<Source> CheckSource(const std::string& path, const std::string& survey) {
  if (auto there = base::Stat(path); !there) return base::Fail(there.error());
  auto real = base::RealPath(path);
  if (!real) return base::Fail(real.error());
  // survey must itself be a real path, as it is compared with one. The survey folder is refused
  // separately because Inside counts a folder as inside itself.
  if (*real == survey || !Inside(*real, survey)) {
    return base::Fail("refusing to sort " + path + ": it leads to " + *real +
                      ", outside the survey folder " + survey);
  }
  // Both names are checked, so a link called a.bmp that leads to a file with another ending is
  // refused.
  if (!isBmpName(path) || !isBmpName(*real)) {
    return base::Fail("refusing to sort " + path + ": not a .bmp image");
  }
  // Opened without waiting: a FIFO or a device is refused here.
  auto file = base::InputFile::Open(*real);
  if (!file) return base::Fail(file.error());
  uint8_t magic[2] = {0, 0};
  // The size is tested first so that two bytes are there to read.
  if (file->size() < 2 || !file->ReadAt(0, magic) || magic[0] != 'B' || magic[1] != 'M') {
    return base::Fail("refusing to sort " + path + ": not a BMP image");
  }
  auto id = base::Lidentity(*real);
  if (!id) return base::Fail(id.error());
  return Source{*real, *id};
}

// Changes nothing on disk. It walks from the top down and stops at the first element that is
// absent; out itself is not examined.
base::Status CheckNoLinks(const std::string& out, const std::string& rel) {
  std::string path = out;
  for (const std::string& element : elements(rel)) {
    path = base::Join(path, element);
    auto info = base::Lstat(path);
    if (!info) return {};  // not made yet: nothing below it is either
    if (info->is_link) return linkFound(path);
    if (!info->is_dir) return base::Fail("mkdir " + path + ": not a directory");
  }
  return {};
}

// Makes one level at a time and checks it before going deeper, so no folder is created below an
// element found to be a link.
base::Status MakeFoldersBelow(const std::string& out, const std::string& rel) {
  if (auto made = base::MakeDirs(out); !made) return made;
  std::string path = out;
  for (const std::string& element : elements(rel)) {
    path = base::Join(path, element);
    if (auto made = base::MakeDir(path); !made) return made;
    // MakeDir accepts a link to a folder; a link is refused here.
    auto info = base::Lstat(path);
    if (!info) return base::Fail(info.error());
    if (info->is_link) return linkFound(path);
  }
  return {};
}

// Has three results: false if nothing is at the target, true if the same image is there, and an
// error if something else holds the name. A second run over the same images therefore finds them
// in place.
base::Result<bool> AlreadyThere(const Source& source, const std::string& to) {
  auto info = base::Lstat(to);
  if (!info) return false;
  const std::unexpected<base::Error> exists = base::Fail("create " + to + ": file exists");
  // A link is refused even if it leads to the same bytes.
  if (info->is_link || info->is_dir) return exists;
  auto id = base::Lidentity(to);
  // An equal identity means an earlier hard link to this image and saves reading both files.
  if (id && *id == source.id) return true;
  if (sameBytes(source.path, to)) return true;
  return exists;
}

base::Result<bool> LinkTo(const Source& source, const std::string& to) {
  if (!base::HardLink(source.path, to)) return false;
  // A file swapped in after the checks is taken back out.
  auto id = base::Lidentity(to);
  // The identity is read through the new name, so it shows what was really linked, and is compared
  // with the one CheckSource took.
  if (!id || *id != source.id) {
    base::RemoveQuietly(to);
    return base::Fail("refusing to sort " + source.path + ": it changed while it was sorted");
  }
  return true;
}

base::Status CopyTo(const Source& source, const std::string& to) {
  auto in = base::InputFile::Open(source.path);
  if (!in) return base::Fail(in.error());
  const auto [dir, name] = base::Split(to);
  // The bytes go to a temporary name first, so that a half-written image does not appear under the
  // target's name.
  const std::string temporary = dir + "." + name + ".roost-sort.tmp";
  base::RemoveQuietly(temporary);  // left by a run that was stopped
  auto out = base::OutputFile::CreateNew(temporary, to);
  if (!out) return base::Fail(out.error());
  base::Status copied = copyBytes(*in, *out);
  // Looked up after the copy, since the target may have appeared while the bytes were written and
  // the rename would replace it.
  if (copied && base::Lstat(to)) copied = base::Fail("create " + to + ": file exists");
  if (copied) copied = base::RenameOver(temporary, to, to);
  // Each step runs only if the one before succeeded, so copied holds the first failure, and the
  // temporary file is removed for any of them.
  if (!copied) base::RemoveQuietly(temporary);
  return copied;
}

}  // namespace sort_images
