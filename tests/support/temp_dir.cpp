#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  // A new name that nobody else holds: create_directory fails on a name
  // that exists, so a clash only costs another try.
  std::random_device seed;
  std::mt19937_64 rng(seed());
  const fs::path tmp = fs::temp_directory_path();
  for (int attempt = 0;; ++attempt) {
    if (attempt == 100) std::abort();
    const fs::path p = tmp / ("roost-test-" + std::to_string(rng() % 1000000000));
    std::error_code err;
    if (fs::create_directory(p, err)) {
      path_ = p.string();
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Give back permissions a test may have taken away, so removal succeeds.
  for (auto it = fs::recursive_directory_iterator(path_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (!it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ignored);
}

std::string TempDir::Path(std::string_view relative) const {
  return (fs::path(path_) / fs::path(relative)).string();
}

std::string TempDir::WriteFile(std::string_view relative, std::string_view bytes) const {
  fs::path p = fs::path(path_) / fs::path(relative);
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p.string();
}

std::string TempDir::MakeDir(std::string_view relative) const {
  fs::path p = fs::path(path_) / fs::path(relative);
  fs::create_directories(p);
  return p.string();
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testing_support
