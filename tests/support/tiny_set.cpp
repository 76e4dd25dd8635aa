#include "tests/support/tiny_set.h"

#include <cstdint>

#include "tests/support/bmp_file.h"

namespace testing_support {
namespace {

const char* const kCategories[] = {"LT", "ST", "Both", "Bat", "Non-bat"};

// A faint textured background with pulses in the bins of each call type:
// LT low in the bins, ST in the middle, other bats near the top.
uint8_t pixel(const std::string& category, int64_t s, int j, int n) {
  uint8_t v = static_cast<uint8_t>((s * 131 + j * 71 + n * 17) % 29);
  const bool lt = category == "LT" || category == "Both";
  const bool st = category == "ST" || category == "Both";
  if (lt && j >= 18 && j <= 22 && s % 12 < 5) v = 200;
  if (st && j >= 40 && j <= 44 && s % 8 < 2) v = 190;
  if (category == "Bat" && j >= 4 && j <= 8 && s % 10 < 3) v = 180;
  if (category == "Non-bat" && s == 7) v = 150;  // a click across all bins
  return v;
}

}  // namespace

// 40 small images, a labels.csv beside them (some in a subfolder, one name
// with a comma) and a "Possible" row that must be skipped.
std::string WriteTinySet(const TempDir& dir) {
  std::string csv = "\xEF\xBB\xBF" "Folder,Filename,Category,SNR\n";
  for (int n = 0; n < 40; n++) {
    const std::string category = kCategories[n % 5];
    const int64_t steps = 24 + (n * 7) % 40;
    const std::string folder = n % 2 ? "sub" : "";
    const std::string name = "img," + std::to_string(n) + ".bmp";
    dir.WriteFile((folder.empty() ? "" : folder + "/") + name,
                  MakeEx7(steps, n % 3 ? "w64" : "h64", [&](int64_t s, int j) {
                    return pixel(category, s, j, n);
                  }));
    csv += folder + ",\"" + name + "\"," + category + ",9\n";
  }
  csv += ",\"img,0.bmp\",Possible LT,1\n";
  return dir.WriteFile("labels.csv", csv);
}

}  // namespace testing_support
