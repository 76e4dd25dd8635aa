/*
 * Checks when BufferedWriter passes bytes on to its file, that they arrive whole and in order, and
 * how it behaves once a write has failed. The fixture opens a new file for a test, which then
 * compares the size on disk or the contents with what it wrote. Contents are read back after a
 * Flush, because bytes still held are not in the file yet. The failure tests write to a device
 * that reports a full disk and are skipped where there is none.
 */
#include "base/buffered_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/system_error.h"
#include "tests/support/temp_dir.h"

namespace base {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;

// The seed shifts the starting letter, so pattern(3, 25) is "zab"; pieces with neighbouring seeds
// differ, and lost or swapped bytes show up in a comparison.
std::string pattern(size_t size, size_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (seed + i) % 26);
  return s;
}

// Gives -1 when stat fails, so a missing file is not mistaken for an empty one.
long long sizeOnDisk(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

class BufferedWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = OutputFile::Create(path_);
    ASSERT_TRUE(file) << file.error().message;
    file_ = std::move(*file);
  }
  TempDir dir_;
  // Built from dir_, which must therefore be declared before it.
  std::string path_ = dir_.Path("out.csv");
  std::optional<OutputFile> file_;
};

TEST_F(BufferedWriterTest, OddPiecesAcrossTheBufferBoundary) {
  BufferedWriter out(&*file_);
  std::string want;
  const size_t pieces[] = {1, 7, 13, 4095, 2, 4096, 333, 1, 1};
  size_t total = 0;
  for (size_t seed = 0; total < 10000; ++seed) {
    // The last piece is cut so that the sum is exactly 10000: nine pieces make 8549, three more
    // 8570, and the 4095 after them becomes 1430.
    size_t n = std::min(pieces[seed % std::size(pieces)], 10000 - total);
    std::string piece = pattern(n, seed);
    out.Write(piece);
    want += piece;
    total += n;
  }
  ASSERT_TRUE(out.Flush());
  ASSERT_TRUE(file_->Close());
  EXPECT_TRUE(ReadWholeFile(path_) == want);
}

TEST_F(BufferedWriterTest, HoldsDataUntilTheBufferIsFull) {
  BufferedWriter out(&*file_);
  out.Write(pattern(4000, 0));
  EXPECT_EQ(sizeOnDisk(path_), 0);
  out.Write(pattern(96, 1));  // exactly full: still held
  EXPECT_EQ(sizeOnDisk(path_), 0);
  // With no room left, Write flushes the 4096 held bytes first and then keeps these 104.
  out.Write(pattern(104, 2));
  EXPECT_EQ(sizeOnDisk(path_), 4096);
  ASSERT_TRUE(out.Flush());
  EXPECT_EQ(sizeOnDisk(path_), 4200);
  ASSERT_TRUE(out.Flush());  // nothing left: writes nothing more
  EXPECT_EQ(ReadWholeFile(path_), pattern(4000, 0) + pattern(96, 1) + pattern(104, 2));
}

TEST_F(BufferedWriterTest, LargeWritesPassThrough) {
  BufferedWriter out(&*file_, 16);
  out.Write("head");
  // 12 bytes top up "head" to 16 and are flushed; the other 88 exceed the empty buffer and go
  // directly to the file, giving 104.
  out.Write(pattern(100, 3));  // fills the buffer, flushes, sends the rest straight on
  EXPECT_EQ(sizeOnDisk(path_), 104);
  out.Write("tail");
  ASSERT_TRUE(out.Flush());
  EXPECT_EQ(ReadWholeFile(path_), "head" + pattern(100, 3) + "tail");
}

TEST(BufferedWriterFailureTest, KeepsTheFirstFailureUntilFlush) {
  const std::string device = testing_support::FullDevice();
  if (device.empty()) GTEST_SKIP() << "no full device on this system";
  const std::string want = "write " + device + ": " + testing_support::DiskFull();
  auto full = OutputFile::Create(device);
  ASSERT_TRUE(full) << full.error().message;
  BufferedWriter out(&*full);
  out.Write("header\n");
  EXPECT_FALSE(out.error().has_value()) << "small writes stay in the buffer";
  auto flushed = out.Flush();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error().message, want);
  ASSERT_TRUE(out.error().has_value());
  out.Write("more");
  auto again = out.Flush();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, want);
}

TEST(BufferedWriterFailureTest, OverflowFailsBeforeFlushAndLaterWritesAreRefused) {
  const std::string device = testing_support::FullDevice();
  if (device.empty()) GTEST_SKIP() << "no full device on this system";
  const std::string want = "write " + device + ": " + testing_support::DiskFull();
  auto full = OutputFile::Create(device);
  ASSERT_TRUE(full) << full.error().message;
  BufferedWriter out(&*full);
  // 5000 bytes do not fit the default 4096, so this reaches the device without a Flush.
  out.Write(std::string(5000, 'x'));
  ASSERT_TRUE(out.error().has_value());
  EXPECT_EQ(out.error()->message, want);
  // Once failed, nothing more is buffered or written.
  ASSERT_TRUE(full->Close());
  // Both calls stop at the stored error, so the message stays the same although the file is
  // closed.
  out.Write(std::string(5000, 'y'));
  auto flushed = out.Flush();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error().message, want);
}

}  // namespace
}  // namespace base
