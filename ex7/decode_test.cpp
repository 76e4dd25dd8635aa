/*
 * Builds EX7 bitmaps in memory, damages or varies them, and checks what Decode and Read make of
 * them. Most cases go through DecodeAndRead, which holds the in-memory and the file path to the
 * same outcome, so one expectation covers both. The refusal table pins the exact messages and,
 * through files with more than one fault, the order of the checks. Further tests compare pixels
 * with a formula for each stored position, then feed cut and randomly altered files to Decode
 * alone. The last ones cover what only Read can meet, such as a missing file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ex7/image.h"
#include "tests/support/bmp_file.h"
#include "tests/support/system_error.h"
#include "tests/support/temp_dir.h"

namespace ex7 {
namespace {

using testing_support::BmpHeader;
using testing_support::MakeBmp;
using testing_support::MakeEx7;

// Decodes from an allocation of exactly the file's size, so that a read past
// the end is caught by the address sanitizer.
base::Result<Image> DecodeBytes(const std::string& file) {
  std::vector<uint8_t> bytes(file.begin(), file.end());
  return Decode(bytes);
}

// Decode of the bytes, checked against Read of the same bytes as a file,
// which reads only the headers, the palette and the rows it uses: the two
// must give the same image or the same message.
base::Result<Image> DecodeAndRead(const std::string& file) {
  auto decoded = DecodeBytes(file);
  testing_support::TempDir dir;
  auto read = Read(dir.WriteFile("a.bmp", file));
  // If just one of the two succeeds, this line reports it and neither branch below runs, since
  // there is nothing to compare.
  EXPECT_EQ(read.has_value(), decoded.has_value());
  if (read && decoded) {
    EXPECT_EQ(read->steps, decoded->steps);
    EXPECT_EQ(read->layout, decoded->layout);
    EXPECT_TRUE(read->pixels == decoded->pixels);
  } else if (!read && !decoded) {
    EXPECT_EQ(read.error().message, decoded.error().message);
    EXPECT_EQ(read.error().kind, decoded.error().kind);
  }
  return decoded;
}

// Works on its own copy, so the base file stays intact and calls can be nested to change several
// bytes. The position must lie inside the file.
std::string With(std::string file, size_t at, uint8_t byte) {
  file[at] = static_cast<char>(byte);
  return file;
}

// Cuts the file or pads it with zeros; the header keeps its sizes, which is how the truncated
// cases arise.
std::string Resized(std::string file, size_t size) {
  file.resize(size, '\0');
  return file;
}

// All other fields keep the defaults of BmpHeader.
BmpHeader Header(int32_t width, int32_t height) {
  BmpHeader header;
  header.width = width;
  header.height = height;
  return header;
}

// The detail leaves out the common prefix, which the test puts in front.
struct Refusal {
  const char* name;
  std::string file;
  std::string detail;
};

std::vector<Refusal> Refusals() {
  BmpHeader bpp24;
  bpp24.bpp = 24;
  BmpHeader info12 = bpp24;
  // Keeps the 24 bits per pixel as well, so the message shows that the info header size is checked
  // before the pixel format.
  info12.info_size = 12;
  BmpHeader info_max;
  // Must be printed as 4294967295; read as a signed field it would come out as -1.
  info_max.info_size = 0xffffffff;
  BmpHeader planes2;
  planes2.planes = 2;
  BmpHeader rle;
  rle.compression = 1;
  BmpHeader colours255;
  colours255.colours = 255;
  BmpHeader colours257;
  colours257.colours = 257;
  BmpHeader colours_max;
  colours_max.colours = 0xffffffff;
  BmpHeader offset1077;
  // One byte below 1078, the end of the palette.
  offset1077.pixel_offset = 1077;
  BmpHeader negative_width = Header(-4, 100);
  // Width -4 gives a stride of (-4 + 3) & ~3 = -4, so the file needs 100 * -4 + 2000 = 1600 bytes.
  // That is still more than the 1078 present, and the refusal is for length.
  negative_width.pixel_offset = 2000;
  BmpHeader negative_width_tall = negative_width;
  // Now the need is 1000 * -4 + 2000 = -2000, which no length falls short of, so the check of the
  // dimensions has to refuse it.
  negative_width_tall.height = 1000;
  // (-1 + 3) & ~3 is 0, so the rows need no bytes at all and the length check passes; the width
  // must be refused afterwards although the height is 64.
  BmpHeader width_minus1 = Header(-1, 64);

  // 1078 bytes up to the pixels and 10 rows of 64 make 1718 bytes.
  const std::string valid = MakeBmp(Header(64, 10));
  // Palette bytes past the end count as 0. A file of 100 bytes has two of the three bytes of entry
  // 11 (offsets 98 and 99), hence [244 244 0]. Entry 255 wants zeros anyway, so files ending in or
  // just before it pass the palette check and are refused as truncated. The huge sizes show 64-bit
  // arithmetic: 2147483647 rows of 64 bytes plus 1078 is 137438954486.
  return {
      {"53 bytes", std::string(53, 'B'), "no BM header (53 bytes)"},
      {"empty", "", "no BM header (0 bytes)"},
      {"54 bytes not BM", "MB" + std::string(52, '\0'), "no BM header (54 bytes)"},
      {"second byte not M", With(valid, 1, 'A'), "no BM header (1718 bytes)"},
      {"24 bit", MakeBmp(bpp24), "planes 1 bpp 24 compression 0, want 1/8/0"},
      {"info header first", MakeBmp(info12), "info header 12, want 40"},
      {"info header unsigned", MakeBmp(info_max), "info header 4294967295, want 40"},
      {"two planes", MakeBmp(planes2), "planes 2 bpp 8 compression 0, want 1/8/0"},
      {"compressed", MakeBmp(rle), "planes 1 bpp 8 compression 1, want 1/8/0"},
      {"255 colours", MakeBmp(colours255), "255 palette entries, want 256"},
      {"257 colours", MakeBmp(colours257), "257 palette entries, want 256"},
      {"colours unsigned", MakeBmp(colours_max), "4294967295 palette entries, want 256"},
      {"top-down", MakeBmp(Header(64, -64)), "height -64: top-down or empty bmp"},
      {"height 0", MakeBmp(Header(64, 0)), "height 0: top-down or empty bmp"},
      {"height most negative", MakeBmp(Header(64, INT32_MIN)),
       "height -2147483648: top-down or empty bmp"},
      {"offset 1077", MakeBmp(offset1077), "pixel offset 1077 leaves no room for the palette"},
      {"first entry black", With(With(With(valid, 54, 0), 55, 0), 56, 0),
       "palette entry 0 is [0 0 0], want inverted grey 255"},
      {"green wrong", With(valid, 54 + 4 * 128 + 1, 9),
       "palette entry 128 is [127 9 127], want inverted grey 127"},
      {"ends in palette", Resized(valid, 100),
       "palette entry 11 is [244 244 0], want inverted grey 244"},
      {"ends in entry 255", Resized(valid, 1075), "truncated: 1075 bytes, need 1718"},
      {"ends before entry 255", Resized(valid, 1073), "truncated: 1073 bytes, need 1718"},
      {"entry 255 wrong inside file", With(Resized(valid, 1075), 1074, 5),
       "palette entry 255 is [5 0 0], want inverted grey 0"},
      {"one byte short", Resized(valid, 1717), "truncated: 1717 bytes, need 1718"},
      {"offset unsigned", MakeBmp(BmpHeader()).replace(10, 4, "\xff\xff\xff\xff"),
       "truncated: 5174 bytes, need 4294971391"},
      {"64x1", MakeBmp(Header(64, 1)), "size 64x1: neither dimension is 64"},
      {"1x64", MakeBmp(Header(1, 64)), "size 1x64: neither dimension is 64"},
      {"100x100", MakeBmp(Header(100, 100)), "size 100x100: neither dimension is 64"},
      {"100x100 short", Resized(MakeBmp(Header(100, 100)), 11077),
       "truncated: 11077 bytes, need 11078"},
      {"negative width", Resized(MakeBmp(negative_width), 1078),
       "truncated: 1078 bytes, need 1600"},
      {"negative width, need below 0", Resized(MakeBmp(negative_width_tall), 1078),
       "size -4x1000: neither dimension is 64"},
      {"width -1, stride 0", MakeBmp(width_minus1), "size -1x64: neither dimension is 64"},
      {"huge height", Resized(MakeBmp(Header(64, 1)), 1142).replace(22, 4, "\xff\xff\xff\x7f"),
       "truncated: 1142 bytes, need 137438954486"},
      {"huge width", MakeBmp(Header(0, 64)).replace(18, 4, "\xff\xff\xff\x7f"),
       "truncated: 1078 bytes, need 137438954550"},
      {"most negative width", MakeBmp(Header(0, 64)).replace(18, 4, std::string("\0\0\0\x80", 4)),
       "size -2147483648x64: neither dimension is 64"},
  };
}

TEST(DecodeTest, RefusesWithExactDetail) {
  for (const Refusal& c : Refusals()) {
    SCOPED_TRACE(c.name);
    auto image = DecodeAndRead(c.file);
    // Has to stop the test on failure, since the next line reads the error.
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().message, "not an EX7 bat bmp: " + c.detail);
  }
}

// One file that must decode, with the step count and layout expected of it.
struct Accepted {
  const char* name;
  std::string file;
  int64_t steps;
  std::string layout;
};

TEST(DecodeTest, AcceptsBothLayouts) {
  BmpHeader colours0;
  BmpHeader colours256;
  colours256.colours = 256;
  BmpHeader gap;
  // Moves the rows away from the end of the palette, so the offset must come from the header.
  gap.pixel_offset = 2000;
  std::string reserved = MakeBmp(Header(64, 64));
  // 57 + 4 * i is the fourth byte of palette entry i, which the palette check does not read. The
  // value wraps to 0 for the last entry only.
  for (int i = 0; i < 256; ++i) reserved[57 + 4 * i] = static_cast<char>(i + 1);

  // The first stored row or column is not a step, so 100 gives 99 steps and 2 is the smallest size
  // with any. A 64x64 file fits both layouts; w64 is tested first and wins.
  const std::vector<Accepted> cases = {
      {"64x100", MakeBmp(Header(64, 100)), 99, "w64"},
      {"100x64", MakeBmp(Header(100, 64)), 99, "h64"},
      {"65x64", MakeBmp(Header(65, 64)), 64, "h64"},
      {"64x64 is w64", MakeBmp(Header(64, 64)), 63, "w64"},
      {"64x2", MakeBmp(Header(64, 2)), 1, "w64"},
      {"2x64", MakeBmp(Header(2, 64)), 1, "h64"},
      {"colours 0", MakeBmp(colours0), 63, "w64"},
      {"colours 256", MakeBmp(colours256), 63, "w64"},
      {"reserved bytes set", reserved, 63, "w64"},
      {"gap before pixels", MakeBmp(gap), 63, "w64"},
      {"bytes after rows", MakeBmp(Header(100, 64)) + "trailing", 99, "h64"},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = DecodeAndRead(c.file);
    ASSERT_TRUE(image.has_value()) << image.error().message;
    EXPECT_EQ(image->steps, c.steps);
    EXPECT_EQ(image->layout, c.layout);
    EXPECT_EQ(image->pixels.size(), static_cast<size_t>(c.steps * 63));
  }
}

// No period in rows or columns, so that a block read from the wrong place
// cannot pass for the right one.
uint8_t Stored(int32_t row, int32_t col) {
  // Takes bits 11 to 18 of the mix. The low eight bits would repeat every 256 rows or columns,
  // which is exactly the block length of ExtractH64, and a wrong block would look right. These
  // bits repeat only after 524288, far beyond the largest image here.
  const uint32_t mixed = (static_cast<uint32_t>(row) * 2654435761u) ^
                         (static_cast<uint32_t>(col) * 40503u + 0x9e37u);
  return static_cast<uint8_t>(mixed >> 11);
}

// Expected pixels straight from the stored-row picture P(row, col).
std::vector<uint8_t> Expected(int64_t steps, bool h64) {
  std::vector<uint8_t> want;
  for (int64_t s = 0; s < steps; ++s) {
    for (int j = 0; j < 63; ++j) {
      // Step s lies at index s + 1 because index 0 is skipped. In h64 the bins run downwards
      // through the stored rows: bin 0 is row 63, bin 62 is row 1, and row 0 is unused. In w64 bin
      // j is column j, and column 63 is unused.
      want.push_back(h64 ? Stored(63 - j, static_cast<int32_t>(s + 1))
                         : Stored(static_cast<int32_t>(s + 1), j));
    }
  }
  return want;
}

TEST(DecodeTest, MapsStoredPixelsToSteps) {
  // The sizes sit around the block edges of the h64 transpose: 99 steps fit in one block of 256,
  // while 599 take two full blocks and one of 87.
  struct Case {
    int32_t width, height;
    int64_t steps;
    bool h64;
  };
  // The longest ones span several of the blocks a file is read in.
  for (Case c : {Case{64, 5, 4, false}, Case{64, 64, 63, false}, Case{64, 700, 699, false},
                 Case{64, 40001, 40000, false}, Case{5, 64, 4, true}, Case{65, 64, 64, true},
                 Case{100, 64, 99, true}, Case{600, 64, 599, true}, Case{40003, 64, 40002, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::string file = MakeBmp(Header(c.width, c.height), Stored);
    // Padding bytes at the end of each row must be ignored.
    const int64_t stride = (c.width + 3) & ~3;
    for (int64_t r = 0; r < c.height; ++r) {
      // A width of 5 has a stride of 8, so bytes 5 to 7 of each row are filled. Widths that are
      // multiples of 4, such as 64 and 600, have no padding and skip this loop.
      for (int64_t p = c.width; p < stride; ++p) file[1078 + r * stride + p] = '\xee';
    }
    auto image = DecodeAndRead(file);
    ASSERT_TRUE(image.has_value()) << image.error().message;
    EXPECT_EQ(image->steps, c.steps);
    EXPECT_EQ(image->pixels, Expected(c.steps, c.h64));
  }
}

TEST(DecodeTest, MakeEx7RoundTrips) {
  // Over three steps the values run from 1 to 189, so no two pixels share a value, none is 0 and
  // none wraps. Any swapped or missing pixel shows.
  auto value = [](int64_t s, int j) { return static_cast<uint8_t>(s * 63 + j + 1); };
  for (const char* layout : {"w64", "h64"}) {
    SCOPED_TRACE(layout);
    auto image = DecodeBytes(MakeEx7(3, layout, value));
    ASSERT_TRUE(image.has_value()) << image.error().message;
    EXPECT_EQ(image->layout, layout);
    // Stops the test on a wrong count, because the loop below indexes the pixels by it.
    ASSERT_EQ(image->steps, 3);
    for (int64_t s = 0; s < 3; ++s) {
      for (int j = 0; j < 63; ++j) EXPECT_EQ(image->pixels[s * 63 + j], value(s, j));
    }
  }
}

// Decode must either accept or refuse in its own words, and never read
// outside the bytes; run under the address sanitizer to make this bite.
bool ExpectSafe(const std::string& file) {
  // The result tells the caller whether the file was accepted; either outcome is fine as long as
  // it is well formed.
  auto image = DecodeBytes(file);
  if (image) {
    EXPECT_GE(image->steps, 1);
    EXPECT_EQ(image->pixels.size(), static_cast<size_t>(image->steps * 63));
    EXPECT_TRUE(image->layout == "w64" || image->layout == "h64");
  } else {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(image.error().message.rfind("not an EX7 bat bmp: ", 0), 0u);
  }
  return image.has_value();
}

TEST(DecodeTest, EveryPrefixIsRefusedSafely) {
  for (const std::string& file : {MakeBmp(Header(64, 3), Stored), MakeBmp(Header(5, 64), Stored)}) {
    // The file ends with its last row, so dropping even one byte must be refused. The whole file
    // is decoded after the loop, to show that the cuts alone caused the refusals.
    for (size_t n = 0; n < file.size(); ++n) {
      auto image = DecodeBytes(file.substr(0, n));
      ASSERT_FALSE(image.has_value()) << n;
      EXPECT_TRUE(image.error().message.starts_with("not an EX7 bat bmp: ")) << n;
    }
    EXPECT_TRUE(DecodeBytes(file).has_value());
  }
}

TEST(DecodeTest, RandomHeaderMutationsAreSafe) {
  // One base for each layout, used in turn, so both extraction routines can be reached.
  const std::string bases[] = {MakeBmp(Header(64, 3), Stored), MakeBmp(Header(5, 64), Stored)};
  // Values on and next to limits the decoder compares with, such as 40, 64 and 1078, and the
  // extremes of signed and unsigned fields.
  const uint32_t interesting[] = {0, 1, 2, 3, 4, 40, 63, 64, 65, 100, 1077, 1078, 1079,
                                  0x7fffffff, 0x80000000, 0xffffffff, 0xfffffffc, 0xffffffc0};
  const size_t fields[] = {10, 18, 22};  // pixel offset, width, height
  // The fixed seed makes every run try the same files, so a failure can be repeated.
  std::mt19937 rng(20240611);
  int accepted = 0;
  for (int iter = 0; iter < 4000; ++iter) {
    std::string file = bases[iter % 2];
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      if (rng() % 2 == 0) {
        // Hits any single byte of the two headers, including fields the decoder does not look at.
        file[rng() % 54] = static_cast<char>(rng());
      } else {
        uint32_t v = interesting[rng() % std::size(interesting)];
        // In a third of the cases the value moves up by 0 to 15, which reaches the neighbours of a
        // limit; unsigned wrapping is harmless here.
        if (rng() % 3 == 0) v += rng() % 16;
        const size_t at = fields[rng() % std::size(fields)];
        // Header fields are little-endian, so the lowest byte goes first.
        for (int k = 0; k < 4; ++k) file[at + k] = static_cast<char>(v >> (8 * k));
      }
    }
    // A quarter of the files are also cut to a random length, from empty up to the full size, so
    // that bad fields and missing bytes meet.
    if (rng() % 4 == 0) file.resize(rng() % (file.size() + 1));
    accepted += ExpectSafe(file);
  }
  EXPECT_GT(accepted, 0);  // the pixel extraction was exercised too
}

TEST(ReadTest, DecodesAFile) {
  testing_support::TempDir dir;
  auto value = [](int64_t s, int j) { return static_cast<uint8_t>(s + j); };
  const std::string path = dir.WriteFile("a.bmp", MakeEx7(2, "h64", value));
  auto image = Read(path);
  ASSERT_TRUE(image.has_value()) << image.error().message;
  EXPECT_EQ(image->layout, "h64");
  EXPECT_EQ(image->steps, 2);
}

TEST(ReadTest, RefusalIsTagged) {
  testing_support::TempDir dir;
  auto image = Read(dir.WriteFile("a.bmp", "not a bitmap"));
  ASSERT_FALSE(image.has_value());
  // The 12 bytes are too few for the headers. The message does not name the path; Read leaves that
  // to its caller.
  EXPECT_EQ(image.error().message, "not an EX7 bat bmp: no BM header (12 bytes)");
}

TEST(ReadTest, ReadFailureIsPassedOnUntagged) {
  testing_support::TempDir dir;
  const std::string missing = dir.Path("missing.bmp");
  const std::string folder = dir.MakeDir("folder.bmp");
  struct Case {
    std::string path, message;
  };
  // Neither message carries the EX7 prefix, as the contents were never judged. A folder fails at
  // the read, not at the open, so both stages are covered.
  for (const Case& c : {Case{missing, "open " + missing + ": " + testing_support::FileNotFound()},
                        Case{folder, "read " + folder + ": is a directory"}}) {
    auto image = Read(c.path);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().message, c.message);
  }
}

}  // namespace
}  // namespace ex7
