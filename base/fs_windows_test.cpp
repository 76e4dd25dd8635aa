// The Windows file-system layer, run under Windows or Wine. Files are made
// with the wide API directly so that the names are exactly the ones meant.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <algorithm>

#include "base/fs.h"
#include "base/replace_file.h"
#include "base/utf16.h"

namespace base {
namespace {

// Folds success and failure into one string, so that a failed comparison prints the error text
// itself.
template <class T>
std::string messageOf(const Result<T>& r) {
  return r ? "ok" : r.error().message;
}

// Empties the folder depth first, since RemoveDirectoryW takes only empty ones. Failures are
// ignored.
void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring full = path + L"\\" + name;
      // DeleteFileW refuses read-only files, and some tests make them. The attributes in data are
      // those from the listing, so the checks below still see the original kind.
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      const bool dir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      if (dir && !link) {
        removeTree(full);
      } else if (dir) {
        // A link to a folder is removed as a link. Descending into it would delete the contents of
        // its target.
        RemoveDirectoryW(full.c_str());
      } else {
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(find, &data));
    // The open search holds the folder, so it must be closed before the folder can be removed.
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

// Gives each test an empty folder of its own under the temporary folder. Helpers take names
// relative to it: path() makes the form handed to the layer under test, wide() the form for direct
// system calls.
class FsWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t tmp[MAX_PATH + 1];
    ASSERT_GT(GetTempPathW(MAX_PATH + 1, tmp), 0u);
    // Starts from a number that differs between runs and counts up until a name is free. Any error
    // other than a taken name ends the loop through the assertion.
    for (unsigned n = GetTickCount() ^ GetCurrentProcessId();; ++n) {
      root_ = std::wstring(tmp) + L"roost-fs-" + std::to_wstring(n);
      if (CreateDirectoryW(root_.c_str(), nullptr)) break;
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
  }
  void TearDown() override { removeTree(root_); }

  // The UTF-8 path of a name below the folder ("a\\b.bmp").
  std::string path(const std::string& relative) const { return Narrow(root_) + "\\" + relative; }
  std::wstring wide(const std::string& relative) const { return root_ + L"\\" + Widen(relative); }

  // Makes the file through the system directly, so that a fault in OutputFile cannot hide one in
  // reading. Empty bytes give a file of length 0.
  void write(const std::string& relative, const std::string& bytes, DWORD attrs = FILE_ATTRIBUTE_NORMAL) {
    HANDLE h = CreateFileW(wide(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attrs, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << relative << ": " << GetLastError();
    DWORD wrote = 0;
    if (!bytes.empty()) {
      ASSERT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr));
    }
    CloseHandle(h);
  }
  // A failed assertion in a helper leaves only the helper; the test that called it runs on and is
  // marked as failed.
  void mkdir(const std::string& relative) {
    ASSERT_TRUE(CreateDirectoryW(wide(relative).c_str(), nullptr)) << relative;
  }
  // A failure comes back as text too, so a comparison with the expected contents shows why the
  // read failed.
  std::string contents(const std::string& relative) {
    auto got = ReadFile(path(relative));
    return got ? *got : "error: " + got.error().message;
  }

  // Full path without a closing backslash; path() and wide() add it.
  std::wstring root_;
};

// The reason after "<op> <path>: " is the system's text: not empty, lower
// case, without the full stop and line end that FormatMessage appends.
void expectSystemReason(const std::string& message, const std::string& prefix) {
  // Must be fatal: substr throws when the message is shorter than the prefix.
  ASSERT_TRUE(message.starts_with(prefix)) << message;
  const std::string reason = message.substr(prefix.size());
  EXPECT_FALSE(reason.empty()) << message;
  // Only the form is checked, not the wording, which depends on the system. The fallback "winapi
  // error #2" would pass as well.
  EXPECT_EQ(reason.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n"), std::string::npos) << message;
  EXPECT_NE(reason.back(), '.') << message;
  EXPECT_NE(reason.back(), ' ') << message;
}

TEST_F(FsWindowsTest, ReadFileReturnsEveryByte) {
  // The sizes cover the edges of readAll: empty, a single byte, exactly its starting buffer
  // without a hint, and 3145735 bytes, which is no round number.
  for (size_t size : {size_t{0}, size_t{1}, size_t{8192}, size_t{3} << 20 | 7}) {
    std::string bytes(size, '\0');
    // The pattern repeats every 251 bytes, a prime, so a block of 4096 or 8192 bytes that is lost,
    // doubled or out of place changes the data.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 % 251);
    const std::string name = std::to_string(size) + ".bin";
    write(name, bytes);
    auto got = ReadFile(path(name));
    ASSERT_TRUE(got) << got.error().message;
    // EXPECT_TRUE keeps megabytes of binary data out of the report; the two sizes are printed
    // instead.
    EXPECT_TRUE(*got == bytes) << "size " << size << " read back as " << got->size();
  }
}

TEST_F(FsWindowsTest, NamesInEveryScript) {
  const std::string names[] = {
      "T\xC5\xAB\xC4\xAB roost.bmp",     // Tūī
      "\xE3\x82\xB3\xE3\x82\xA6\xE3\x83\xA2\xE3\x83\xAA.bmp",  // コウモリ
      "\xF0\x9F\xA6\x87.bmp",            // a character beyond the BMP
      "with, comma.bmp",
  };
  for (const std::string& name : names) {
    // Each file holds its own name, so opening the wrong one would show in the contents.
    write(name, name);
    EXPECT_EQ(contents(name), name);
    // Forward slashes are accepted on the way in.
    auto got = ReadFile(Narrow(root_) + "/" + name);
    EXPECT_EQ(messageOf(got), "ok");
  }
}

TEST_F(FsWindowsTest, UnpairedSurrogateRoundTrips) {
  const std::wstring odd = root_ + L"\\odd" + wchar_t(0xD800) + L".bmp";
  HANDLE h = CreateFileW(odd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this file system refuses unpaired surrogates";
  CloseHandle(h);
  auto entries = ReadDir(Narrow(root_));
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 1u);
  // The lone unit D800 is carried as the three bytes ED A0 80, the usual three-byte pattern
  // applied to a value that strict UTF-8 forbids. The read below shows that these bytes lead back
  // to the same file.
  EXPECT_EQ((*entries)[0].name, "odd\xED\xA0\x80.bmp");
  EXPECT_EQ(messageOf(ReadFile(path((*entries)[0].name))), "ok");
}

TEST_F(FsWindowsTest, ReadFileFailures) {
  mkdir("folder");
  EXPECT_EQ(messageOf(ReadFile(path("folder"))), "read " + path("folder") + ": is a directory");
  // The closing backslash must be accepted and must also appear in the message, which repeats the
  // path as it was given.
  EXPECT_EQ(messageOf(ReadFile(path("folder\\"))), "read " + path("folder\\") + ": is a directory");
  expectSystemReason(messageOf(ReadFile(path("missing.bmp"))), "open " + path("missing.bmp") + ": ");
  // Here a parent folder is missing, for which the system has a different code than for a missing
  // file.
  expectSystemReason(messageOf(ReadFile(path("no\\such\\x.bmp"))), "open " + path("no\\such\\x.bmp") + ": ");
}

TEST_F(FsWindowsTest, StatAndLstat) {
  mkdir("d");
  write("d\\f.bmp", "x");
  const struct {
    // Both kinds of slash and a closing backslash must give the same answer. With no link
    // involved, Stat and Lstat have to agree.
    std::string name;
    bool is_dir;
  } cases[] = {{"d", true}, {"d\\", true}, {"d/f.bmp", false}, {"d\\f.bmp", false}};
  for (const auto& c : cases) {
    auto st = Stat(path(c.name));
    ASSERT_TRUE(st) << st.error().message;
    EXPECT_EQ(st->is_dir, c.is_dir) << c.name;
    EXPECT_FALSE(st->is_link) << c.name;
    auto lst = Lstat(path(c.name));
    ASSERT_TRUE(lst) << lst.error().message;
    EXPECT_EQ(lst->is_dir, c.is_dir) << c.name;
    EXPECT_FALSE(lst->is_link) << c.name;
  }
  expectSystemReason(messageOf(Stat(path("none"))), "stat " + path("none") + ": ");
  expectSystemReason(messageOf(Lstat(path("none"))), "lstat " + path("none") + ": ");
}

TEST_F(FsWindowsTest, ReadDirListsEveryEntryWithItsKind) {
  mkdir("sub");
  // A folder with a file's name: its kind must come from the attributes, not from the extension.
  mkdir("f.bmp");
  write("a.bmp", "");
  write("K\xC4\x81k\xC4\x81.BMP", "");  // Kākā
  write("hidden.bmp", "", FILE_ATTRIBUTE_HIDDEN);
  for (const std::string& form : {Narrow(root_), Narrow(root_) + "\\", Narrow(root_) + "/"}) {
    auto entries = ReadDir(form);
    ASSERT_TRUE(entries) << entries.error().message;
    std::vector<std::pair<std::string, bool>> got;
    for (const DirEntry& e : *entries) got.emplace_back(e.name, e.is_dir);
    // ReadDir promises no order, so the test sorts. Comparison is by bytes, which puts the capital
    // K before the small letters.
    std::sort(got.begin(), got.end());
    const std::vector<std::pair<std::string, bool>> want = {
        {"K\xC4\x81k\xC4\x81.BMP", false}, {"a.bmp", false}, {"f.bmp", true},
        {"hidden.bmp", false}, {"sub", true}};
    EXPECT_EQ(got, want) << form;
  }
  // The system still lists "." and ".." in an empty folder; the result must hold neither.
  auto empty = ReadDir(path("sub"));
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_TRUE(empty->empty());
  expectSystemReason(messageOf(ReadDir(path("none"))), "open " + path("none") + ": ");
}

TEST_F(FsWindowsTest, LinksAreNeverDirectories) {
  mkdir("target");
  write("target\\inside.bmp", "x");
  const std::wstring link = wide("g.bmp");
  const DWORD flags = SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2;  // unprivileged create
  // The call can report success without a real link having been made, hence the look at the
  // attributes. A failed query returns all bits set and would pass the reparse test, so it is
  // checked separately.
  if (!CreateSymbolicLinkW(link.c_str(), wide("target").c_str(), flags) ||
      (GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
      GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "symbolic links cannot be made here";
  }
  auto lst = Lstat(path("g.bmp"));
  ASSERT_TRUE(lst) << lst.error().message;
  EXPECT_TRUE(lst->is_link);
  EXPECT_FALSE(lst->is_dir);
  // Stat follows the link and so reports the folder behind it, where Lstat above reports the link.
  auto st = Stat(path("g.bmp"));
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_TRUE(st->is_dir);
  auto entries = ReadDir(Narrow(root_));
  ASSERT_TRUE(entries) << entries.error().message;
  // The link g.bmp must not count as a folder in the listing either; only target may.
  for (const DirEntry& e : *entries) EXPECT_EQ(e.is_dir, e.name == "target") << e.name;
}

TEST_F(FsWindowsTest, OutputFileIsCreatedWritableAndTruncated) {
  // Much longer than the 10 bytes written below, so any part of the old contents that survived
  // would show.
  write("old.csv", std::string(10000, 'x'));
  // Leads Create through its second attempt, because CREATE_ALWAYS refuses a hidden file.
  write("hidden.csv", std::string(100, 'x'), FILE_ATTRIBUTE_HIDDEN);
  for (const std::string name : {"new.csv", "old.csv", "hidden.csv", "n\xC4\x93.csv"}) {
    auto out = OutputFile::Create(path(name));
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(messageOf(out->Write("\xEF\xBB\xBF")), "ok");
    EXPECT_EQ(messageOf(out->Write("Folder\n")), "ok");
    EXPECT_EQ(messageOf(out->Close()), "ok");
    // The literal is in two parts because the F of Folder is a hex digit and would otherwise be
    // read as part of the \xBF escape.
    EXPECT_EQ(contents(name), "\xEF\xBB\xBF" "Folder\n") << name;
    const DWORD attrs = GetFileAttributesW(wide(name).c_str());
    EXPECT_EQ(attrs & FILE_ATTRIBUTE_READONLY, 0u) << name;
  }
}

// Outputs are written beside the target and moved over it: every kind of
// earlier file is replaced, nothing is left beside it, and the same file
// under another spelling of its name is told for an input.
TEST_F(FsWindowsTest, ReplacementFileMovesOverTheTarget) {
  write("old.csv", std::string(10000, 'x'));
  write("hidden.csv", std::string(100, 'x'), FILE_ATTRIBUTE_HIDDEN);
  for (const std::string name : {"new.csv", "old.csv", "hidden.csv", "n\xC4\x93.csv"}) {
    EXPECT_EQ(messageOf(ReplaceWith(path(name), "\xEF\xBB\xBF" "Folder\n")), "ok") << name;
    EXPECT_EQ(contents(name), "\xEF\xBB\xBF" "Folder\n") << name;
    const DWORD attrs = GetFileAttributesW(wide(name).c_str());
    // A hidden target must stay hidden after its replacement, and the others must not become
    // hidden.
    EXPECT_EQ((attrs & FILE_ATTRIBUTE_HIDDEN) != 0, name == "hidden.csv") << name;
  }
  {
    // The object goes out of scope with its contents half written and not yet moved into place, so
    // the target must keep what it had.
    auto out = ReplacementFile::Create(path("old.csv"));
    ASSERT_TRUE(out) << out.error().message;
    EXPECT_EQ(messageOf(out->file().Write("half")), "ok");
  }
  EXPECT_EQ(contents("old.csv"), "\xEF\xBB\xBF" "Folder\n");
  auto entries = ReadDir(Narrow(root_));
  ASSERT_TRUE(entries) << entries.error().message;
  // Exactly the four targets: neither the finished replacements nor the abandoned one may leave a
  // temporary file.
  EXPECT_EQ(entries->size(), 4u);
  // A device cannot be replaced by a move, yet writing to it must succeed.
  EXPECT_EQ(messageOf(ReplaceWith("NUL", "gone")), "ok");

  // Differs from path("old.csv") in the "." step and in its capitals, but names the same file, so
  // comparing strings would miss it. The message must show both spellings as given.
  const std::string other = Narrow(root_) + "\\.\\OLD.CSV";
  auto refused = RefuseInputAsOutput(other, {path("new.csv"), path("old.csv")});
  EXPECT_EQ(messageOf(refused), "output " + other + " is the input " + path("old.csv"));
  // An output that does not exist yet cannot be one of the inputs.
  EXPECT_EQ(messageOf(RefuseInputAsOutput(path("fresh.csv"), {path("old.csv")})), "ok");
}

TEST_F(FsWindowsTest, OutputFileRefusesAReadOnlyFile) {
  // Tries on a separate file whether the read-only attribute is enforced here at all.
  write("probe.csv", "", FILE_ATTRIBUTE_READONLY);
  HANDLE h = CreateFileW(wide("probe.csv").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    // Wine run by root maps read-only to permission bits that root ignores.
    CloseHandle(h);
    GTEST_SKIP() << "read-only files can be written here";
  }
  write("locked.csv", "keep", FILE_ATTRIBUTE_READONLY);
  expectSystemReason(messageOf(OutputFile::Create(path("locked.csv"))), "open " + path("locked.csv") + ": ");
  // The refused call must not have emptied the file.
  EXPECT_EQ(contents("locked.csv"), "keep");
}

TEST_F(FsWindowsTest, OutputFileFailures) {
  // Create makes no missing folders.
  expectSystemReason(messageOf(OutputFile::Create(path("none\\r.csv"))), "open " + path("none\\r.csv") + ": ");
  mkdir("dir.csv");
  expectSystemReason(messageOf(OutputFile::Create(path("dir.csv"))), "open " + path("dir.csv") + ": ");

  auto out = OutputFile::Create(path("r.csv"));
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(messageOf(out->Close()), "ok");
  // Both messages use fixed words, not the system's, so they can be compared in full.
  EXPECT_EQ(messageOf(out->Write("x")), "write " + path("r.csv") + ": file already closed");
  EXPECT_EQ(messageOf(out->Close()), "close " + path("r.csv") + ": file already closed");
}

TEST_F(FsWindowsTest, OutputFileMovesItsHandle) {
  auto first = OutputFile::Create(path("a.csv"));
  ASSERT_TRUE(first) << first.error().message;
  OutputFile moved = std::move(*first);
  EXPECT_EQ(messageOf(moved.Write("abc")), "ok");
  // After the move, first has neither handle nor path, which is why nothing stands between "write"
  // and the colon.
  EXPECT_EQ(messageOf(first->Write("x")), "write : file already closed");
  EXPECT_EQ(messageOf(moved.Close()), "ok");
  EXPECT_EQ(contents("a.csv"), "abc");
}

// Paths longer than the 260 units of the classic limit, full and relative.
TEST_F(FsWindowsTest, LongPaths) {
  // Six nested folders of 50 letters each make 305 units with their separators, before the root is
  // added.
  std::string rel;
  for (int i = 0; i < 6; ++i) {
    rel += (i ? "\\" : "") + std::string(50, static_cast<char>('a' + i));
    // The test's own call needs the prefix by hand; without it the system would refuse the deeper
    // levels.
    const std::wstring dir = L"\\\\?\\" + wide(rel);
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr)) << GetLastError();
  }
  const std::string file = path(rel + "\\x.bmp");
  ASSERT_GT(file.size(), 300u);
  auto out = OutputFile::Create(file);
  ASSERT_TRUE(out) << out.error().message;
  ASSERT_EQ(messageOf(out->Write("long")), "ok");
  ASSERT_EQ(messageOf(out->Close()), "ok");
  EXPECT_EQ(messageOf(ReadFile(file)), "ok");
  auto st = Lstat(path(rel));
  ASSERT_TRUE(st) << st.error().message;
  EXPECT_TRUE(st->is_dir);
  auto entries = ReadDir(path(rel));
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "x.bmp");

  // The same file by a relative path from the folder.
  ASSERT_TRUE(SetCurrentDirectoryW(root_.c_str()));
  // At 311 units this name is long enough for systemName to expand it. The full path it builds
  // also turns the forward slash into a backslash, which the prefixed form requires.
  auto relative = ReadFile(rel + "/x.bmp");
  wchar_t tmp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, tmp);
  // Leaves the test's folder before the assertion below can end the test: a folder that is the
  // current one cannot be removed.
  SetCurrentDirectoryW(tmp);
  ASSERT_TRUE(relative) << relative.error().message;
  EXPECT_EQ(*relative, "long");
}

}  // namespace
}  // namespace base

#endif  // _WIN32
