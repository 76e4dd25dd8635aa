// make_images FOLDER COUNT STEPS [SEED]: writes COUNT EX7 bat images of
// STEPS time steps (width 64, height STEPS + 1, 8-bit with the inverted grey
// palette) into FOLDER, for timing whole runs. The pictures are noise with a
// few bright sweeps, so that background removal and the network see
// something like real input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

std::vector<uint8_t> image(int64_t steps, std::mt19937_64& rng) {
  const uint32_t width = 64, height = static_cast<uint32_t>(steps + 1), offset = 1078;
  std::vector<uint8_t> b(offset + static_cast<size_t>(width) * height, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 2, static_cast<uint32_t>(b.size()));
  put32(b, 10, offset);
  put32(b, 14, 40);
  put32(b, 18, width);
  put32(b, 22, height);
  put16(b, 26, 1);
  put16(b, 28, 8);
  put32(b, 46, 256);
  for (int i = 0; i < 256; i++) {
    const uint8_t grey = static_cast<uint8_t>(255 - i);
    b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = grey;
  }
  std::uniform_int_distribution<int> noise(0, 40);
  std::uniform_int_distribution<int> start(0, 62);
  uint8_t* px = b.data() + offset;
  for (uint32_t r = 0; r < height; r++) {
    for (uint32_t c = 0; c < width; c++) px[r * width + c] = static_cast<uint8_t>(noise(rng));
  }
  // Downward sweeps every 40 steps or so.
  for (int64_t s = 5; s + 12 < steps; s += 37) {
    int bin = start(rng);
    for (int64_t k = 0; k < 12 && bin >= 0; k++, bin -= 3) {
      px[(s + k + 1) * width + static_cast<uint32_t>(bin)] = 230;
    }
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_images FOLDER COUNT STEPS [SEED]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const long count = std::atol(argv[2]);
  const long steps = std::atol(argv[3]);
  std::mt19937_64 rng(argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1);
  if (count < 0 || steps < 1) {
    std::fprintf(stderr, "make_images: need COUNT >= 0 and STEPS >= 1\n");
    return 2;
  }
  for (long i = 0; i < count; i++) {
    const std::vector<uint8_t> b = image(steps, rng);
    char name[32];
    std::snprintf(name, sizeof name, "/img%06ld.bmp", i);
    const std::string path = folder + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "make_images: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
