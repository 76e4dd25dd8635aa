// Runs a fuzz target once over each file named on the command line (and
// each file inside a named folder), without libFuzzer: the saved findings
// and seeds become an ordinary test that any compiler can build.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

int replay(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0, count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path arg = argv[i];
    if (!std::filesystem::is_directory(arg)) {
      failures += replay(arg);
      ++count;
      continue;
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
      // Dot files (.gitkeep) only keep a folder in version control.
      if (!entry.is_regular_file() || entry.path().filename().string().starts_with(".")) continue;
      failures += replay(entry.path());
      ++count;
    }
  }
  std::fprintf(stderr, "replayed %d inputs\n", count);
  return failures == 0 ? 0 : 1;
}
