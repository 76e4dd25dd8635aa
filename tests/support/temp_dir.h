// A fresh folder under the system's temporary directory, removed with
// everything in it when the object goes away.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name ("a/b.bmp").
  std::string Path(std::string_view relative) const;
  // Writes bytes to a relative name, creating the folders on the way.
  std::string WriteFile(std::string_view relative, std::string_view bytes) const;
  std::string MakeDir(std::string_view relative) const;

 private:
  std::string path_;
};

// The whole content of a file ("" if it cannot be read).
std::string ReadWholeFile(const std::string& path);

}  // namespace testing_support
