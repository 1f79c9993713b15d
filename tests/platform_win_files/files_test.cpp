/*
 * Checks how Windows-style file calls map CP932 paths onto a case-sensitive host file system:
 * opening, attributes, the current folder, deleting, creating, whole reads and listings, and also
 * the paths of the executable and the desktop. The fixture writes a small tree of mixed-case and
 * Japanese names. Tests go in through Below, which gives a full Windows path, and check the real
 * disk through temp.Host, which names the same entry in UTF-8. The current folder belongs to the
 * whole process; the temporary folder's destructor puts the previous one back before it removes
 * the tree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "platform/win/files.h"
#include "tests/platform_win_files/temp_folder.h"

namespace {

// Reads from the current position until fread returns 0, which an error gives as well as the end.
// The file must not be null and stays open for the caller to close.
std::string ReadAll(FILE* file) {
  std::string text;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  return text;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The path is empty when the folder could not be made. Stopping here matters, since Host would
    // then build paths that start at the root of the disk.
    ASSERT_FALSE(temp.path.empty());
    temp.Write("System/tex_null.bmp", "bmp");
    temp.Write(U8(u8"ソフト/表示.txt"), "japanese");
    temp.Write(U8(u8"データ.QZV"), "movie");
    temp.Write(U8(u8"ＡＢＣ.txt"), "wide");
    temp.Write("Data/Sub/file.txt", "sub");
  }
  // A CP932 path below the temporary folder.
  std::string Below(const std::string& cp932) const { return temp.Windows() + "\\" + cp932; }

  TempFolder temp;
};

// found and content are either both set or both null; found alone decides which half of the checks
// runs.
struct PathCase {
  const char* what;
  const char* path;      // CP932, below the temporary folder
  const char8_t* found;  // the real file (UTF-8), or null when the path names nothing
  const char* content;
};

// The dot-dot case steps through Data, Data/Sub, Data, Data again for the dot, Data/Sub, Data,
// Data/Sub and then file.txt. The full-width case needs folding of decoded characters: Ａ is 0x82
// 0x60 and ａ is 0x82 0x81, which folding ASCII bytes would not bring together.
const PathCase kPathCases[] = {
    {"case mismatch in folder and file", "system\\TEX_NULL.BMP", u8"System/tex_null.bmp", "bmp"},
    {"doubled separators", "System\\\\\\tex_null.bmp", u8"System/tex_null.bmp", "bmp"},
    {"forward and back separators", "System//\\/tex_null.bmp", u8"System/tex_null.bmp", "bmp"},
    {"0x5C trail bytes of ソ and 表", "ソフト\\表示.txt", u8"ソフト/表示.txt", "japanese"},
    {"Japanese name, extension in other case", "データ.qzv", u8"データ.QZV", "movie"},
    {"full-width letters in other case", "ａｂｃ.TXT", u8"ＡＢＣ.txt", "wide"},
    {"dot and dot-dot", "Data\\Sub\\..\\.\\sub\\..\\SUB\\File.txt", u8"Data/Sub/file.txt", "sub"},
    {"missing file", "System\\tex_none.bmp", nullptr, nullptr},
    {"missing folder", "Nothing\\tex_null.bmp", nullptr, nullptr},
    {"file used as a folder", "System\\tex_null.bmp\\x", nullptr, nullptr},
    {"not CP932", "System\\\x80\x80.bmp", nullptr, nullptr},
    {"lead byte without its trail", "System\\tex_null.bmp\x81", nullptr, nullptr},
};

TEST_F(FilesTest, PathsResolveCaseInsensitivelyAfterDecoding) {
  for (const PathCase& c : kPathCases) {
    SCOPED_TRACE(c.what);
    std::string path = Below(c.path);
    std::string host;
    FILE* file = FileOpen(path.c_str(), "rb");
    if (c.found == nullptr) {
      EXPECT_EQ(file, nullptr);
      // Closes a file that opened against expectation, so that the remaining cases go on without a
      // leaked handle.
      if (file) std::fclose(file);
      EXPECT_FALSE(ResolveHostPath(path.c_str(), host));
      EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
      continue;
    }
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(file), c.content);
    std::fclose(file);
    ASSERT_TRUE(ResolveHostPath(path.c_str(), host));
    // The result carries the names as on disk, not as the caller typed them.
    EXPECT_EQ(host, temp.Host(U8(c.found)));
    EXPECT_EQ(GetFileAttributesA(path.c_str()), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(FilesTest, DrivePrefixIsIgnoredAndEmptyPathFails) {
  // Below gives an absolute path, so this reads "C:\..." and has to resolve to the same file as it
  // would without the drive.
  std::string path = "C:" + Below("system\\tex_null.bmp");
  std::string host;
  ASSERT_TRUE(ResolveHostPath(path.c_str(), host));
  EXPECT_EQ(host, temp.Host("System/tex_null.bmp"));
  // ".." at the root stays at the root.
  path = "\\..\\.." + Below("System\\tex_null.bmp");
  ASSERT_TRUE(ResolveHostPath(path.c_str(), host));
  EXPECT_EQ(host, temp.Host("System/tex_null.bmp"));
  EXPECT_FALSE(ResolveHostPath("", host));
  EXPECT_EQ(FileOpen("", "rb"), nullptr);
  EXPECT_EQ(FileOpen(nullptr, "rb"), nullptr);
}

TEST_F(FilesTest, FoldersDoNotOpenAsFiles) {
  // On Linux fopen opens a folder for reading and only the reads fail, so a plain fopen would not
  // give this null.
  EXPECT_EQ(FileOpen(Below("system").c_str(), "rb"), nullptr);
  EXPECT_EQ(GetFileAttributesA(Below("SYSTEM").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(CreateFileA(Below("system").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
}

TEST_F(FilesTest, RelativePathsFollowTheCurrentFolder) {
  ASSERT_TRUE(SetCurrentDirectoryA(Below("ソフト").c_str()));
  FILE* file = FileOpen("表示.TXT", "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(file), "japanese");
  std::fclose(file);
  // The ".." starts from ソフト, the current folder, and leads back to the temporary folder before
  // SYSTEM is matched.
  file = FileOpen("..\\SYSTEM\\Tex_Null.bmp", "rb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);

  // The current folder reads back as a CP932 Windows path with the names as on disk, and the
  // real working folder agrees for code that opens host paths itself.
  char buffer[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  std::string expected = Below("ソフト");
  EXPECT_EQ(std::string(buffer, length), expected);
  char real[4096];
  // getcwd returns a path without symbolic links, so the comparison below needs a temporary folder
  // that is reached without any.
  ASSERT_NE(getcwd(real, sizeof real), nullptr);
  EXPECT_EQ(std::string(real), temp.Host(U8(u8"ソフト")));

  // Too small a buffer: the size needed, terminator included, and nothing written.
  char small[4] = {'x', 'x', 'x', 'x'};
  // The needed size counts the terminator, while a successful call returns the length without it;
  // hence the + 1 here and not above.
  EXPECT_EQ(GetCurrentDirectoryA(sizeof small, small), expected.size() + 1);
  EXPECT_EQ(small[0], 'x');

  // Neither a missing folder nor a file is accepted, and the last check shows that both attempts
  // left the current folder as it was.
  EXPECT_FALSE(SetCurrentDirectoryA("Nowhere"));
  EXPECT_FALSE(SetCurrentDirectoryA("..\\System\\tex_null.bmp"));
  EXPECT_EQ(std::string(buffer, GetCurrentDirectoryA(sizeof buffer, buffer)), expected);
}

TEST_F(FilesTest, CacheNoticesChangesMadeBehindItsBack) {
  temp.Write("Cache/a.txt", "a");
  // The case mismatch forces the listing of "Cache" into the cache first.
  FILE* file = FileOpen(Below("CACHE\\A.TXT").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // The miss comes first on purpose: if "not there" were remembered, the lookup after the next
  // write would fail.
  EXPECT_EQ(FileOpen(Below("cache\\newfile.txt").c_str(), "rb"), nullptr);

  // Another program creates a file at once (within the same clock tick).
  temp.Write("Cache/NewFile.txt", "new");
  file = FileOpen(Below("cache\\newfile.txt").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ReadAll(file), "new");
  std::fclose(file);

  // The opposite direction: the file goes away through the host's own call, so the name must not
  // be found from an older listing.
  std::filesystem::remove(temp.Host("Cache/NewFile.txt"));
  EXPECT_EQ(FileOpen(Below("cache\\newfile.txt").c_str(), "rb"), nullptr);
  EXPECT_EQ(GetFileAttributesA(Below("cache\\newfile.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A change within the clock tick of the listing can leave the folder's time as it was; a listing
// read while the folder's time is not yet in the past must not be trusted afterwards.
TEST_F(FilesTest, CacheDistrustsAListingFromTheFoldersOwnTick) {
  temp.Write("Race/a.txt", "a");
  const std::string folder = temp.Host("Race");
  timespec future[2];
  clock_gettime(CLOCK_REALTIME, &future[0]);
  // One hour ahead, so that the folder's time is not yet past at any moment of the test.
  future[0].tv_sec += 3600;
  // The first entry is the access time, the second the modification time.
  future[1] = future[0];
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), future, 0), 0);
  EXPECT_NE(GetFileAttributesA(Below("RACE\\A.TXT").c_str()), INVALID_FILE_ATTRIBUTES);

  temp.Write("Race/b.txt", "b");
  // Adding b.txt moved the folder's time. Putting it back makes the folder look unchanged, so a
  // cache that compares times alone would miss the new file.
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), future, 0), 0);  // the same time as before
  EXPECT_NE(GetFileAttributesA(Below("race\\B.TXT").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FilesTest, WritingMatchesAnExistingNameOrCreatesTheGivenOne) {
  // Opening for writing under another case must truncate the existing file, not create a second
  // one beside it: the 3 bytes "bmp" become the 4 bytes "over".
  FILE* file = FileOpen(Below("SYSTEM\\TEX_NULL.BMP").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fputs("over", file);
  std::fclose(file);
  EXPECT_EQ(std::filesystem::file_size(temp.Host("System/tex_null.bmp")), 4u);
  EXPECT_FALSE(temp.Exists("System/TEX_NULL.BMP"));

  // Nothing matches here, so the folder part resolves to System while the new name keeps the
  // spelling given.
  file = FileOpen(Below("system\\新規.Txt").c_str(), "a");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  EXPECT_TRUE(temp.Exists(U8(u8"System/新規.Txt")));
  // The new name is found at once, in any case, although the folder's listing was cached before.
  EXPECT_NE(GetFileAttributesA(Below("SYSTEM\\新規.TXT").c_str()), INVALID_FILE_ATTRIBUTES);

  // Missing parent folders are not created on the way, and a mode that fopen does not know gives
  // null.
  EXPECT_EQ(FileOpen(Below("Missing\\x.txt").c_str(), "w"), nullptr);
  EXPECT_EQ(FileOpen(Below("System\\x.txt").c_str(), "q"), nullptr);
}

TEST_F(FilesTest, DeleteAndCreateFolder) {
  EXPECT_TRUE(DeleteFileA(Below("SYSTEM\\Tex_Null.BMP").c_str()));
  EXPECT_FALSE(temp.Exists("System/tex_null.bmp"));
  // The first call already removed the file, so even the exact spelling fails now.
  EXPECT_FALSE(DeleteFileA(Below("System\\tex_null.bmp").c_str()));
  EXPECT_FALSE(DeleteFileA(Below("Data").c_str()));  // folders are not files

  EXPECT_FALSE(CreateDirectoryA(Below("DATA").c_str(), nullptr));  // exists in another case
  // The existing part "data" resolves to Data; only the last name is new and is written as given.
  // A missing parent, as in the last check, makes the call fail.
  EXPECT_TRUE(CreateDirectoryA(Below("data\\ソ新").c_str(), nullptr));
  EXPECT_TRUE(std::filesystem::is_directory(temp.Host(U8(u8"Data/ソ新"))));
  EXPECT_FALSE(CreateDirectoryA(Below("None\\Sub").c_str(), nullptr));
}

TEST_F(FilesTest, FileHandleReportsSize) {
  HANDLE file = CreateFileA(Below("data\\sub\\FILE.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Starts at 7 so that the 0 below proves the call wrote the high half.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 3u);
  EXPECT_EQ(high, 0u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(CreateFileA(Below("data\\none.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
  // The high half is optional, so null is passed here.
  EXPECT_EQ(GetFileSize(INVALID_HANDLE_VALUE, nullptr), INVALID_FILE_SIZE);
}

// A whole file is appended to what the vector holds: one larger than any read block, an empty
// one, and one whose path matches case-insensitively; folders and missing files do not read.
TEST_F(FilesTest, WholeFilesAreAppendedToTheBytes) {
  std::string big(200000, '\0');
  // i * 7 alone repeats every 256 bytes; i / 251 shifts the pattern so that misplaced blocks show.
  // Byte 0 is 0, while byte 256 is 1792 + 1, whose low eight bits are 1.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  temp.Write("Data/big.bin", big);
  temp.Write("Data/empty.bin", "");
  // Two bytes are there beforehand, so a read that replaces the contents instead of appending
  // would show.
  std::vector<uint8_t> bytes{'x', 'y'};
  ASSERT_TRUE(ReadFileBytes(Below("DATA\\Big.bin").c_str(), &bytes));
  ASSERT_EQ(bytes.size(), big.size() + 2);
  EXPECT_EQ(bytes[0], 'x');
  EXPECT_EQ(bytes[1], 'y');
  EXPECT_EQ(std::memcmp(bytes.data() + 2, big.data(), big.size()), 0);
  ASSERT_TRUE(ReadFileBytes(Below("data\\sub\\FILE.txt").c_str(), &bytes));
  EXPECT_EQ(std::string(bytes.end() - 3, bytes.end()), "sub");
  // An empty file succeeds without adding anything, and the failing reads must not change the size
  // either, so one check after all of them is enough.
  const size_t before = bytes.size();
  EXPECT_TRUE(ReadFileBytes(Below("data\\empty.bin").c_str(), &bytes));
  EXPECT_FALSE(ReadFileBytes(Below("data\\none.bin").c_str(), &bytes));
  EXPECT_FALSE(ReadFileBytes(Below("data").c_str(), &bytes));
  EXPECT_FALSE(ReadFileBytes(nullptr, &bytes));
  EXPECT_EQ(bytes.size(), before);
}

// ---- listing ------------------------------------------------------------------------------------

std::vector<std::string> Find(const std::string& pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  // No match and a missing folder both give an empty list here.
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileA already puts the first entry into data, so it is stored before FindNextFileA
  // overwrites it.
  do names.push_back(data.cFileName);
  while (FindNextFileA(search, &data));
  EXPECT_TRUE(FindClose(search));
  return names;
}

TEST_F(FilesTest, FindMatchesPatternsCaseInsensitively) {
  temp.Write("List/a.QZP", "12345");
  temp.Write("List/B.qzp", "");
  temp.Write("List/c.txt", "");
  temp.Write("List/noext", "");
  temp.Write(U8(u8"List/表.txt"), "");
  temp.Write(U8(u8"List/😀.txt"), "");  // no CP932 form: left out
  temp.MakeFolder("List/Sub");
  // The order counts too: the dot entries come first and capitals sort before lower case, so B.qzp
  // and Sub precede a.QZP. As on Windows, "*.*" and "noext.*" also match a name without a dot. "?"
  // stands for one character, not one byte, so it matches 表. An empty pattern after the folder
  // finds nothing.
  struct {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"list\\*.qzp", {"B.qzp", "a.QZP"}},
      {"LIST\\*", {".", "..", "B.qzp", "Sub", "a.QZP", "c.txt", "noext", "表.txt"}},
      {"List\\*.*", {".", "..", "B.qzp", "Sub", "a.QZP", "c.txt", "noext", "表.txt"}},
      {"List\\?.TXT", {"c.txt", "表.txt"}},
      {"List\\noext.*", {"noext"}},
      {"List\\*.none", {}},
      {"List\\", {}},
      {"None\\*", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Find(Below(c.pattern)), c.names);
  }
  // A pattern without a folder lists the current folder.
  ASSERT_TRUE(SetCurrentDirectoryA(Below("list").c_str()));
  EXPECT_EQ(Find("*.QZP"), (std::vector<std::string>{"B.qzp", "a.QZP"}));
}

TEST_F(FilesTest, FindReportsAttributesAndSize) {
  temp.Write("List/a.QZP", "12345");
  temp.MakeFolder("List/Sub");
  WIN32_FIND_DATAA data;
  // A name without wildcards is a pattern with at most one match here; the entry reports the
  // spelling on disk.
  HANDLE search = FindFirstFileA(Below("list\\A.qzp").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "a.QZP");
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_FALSE(FindNextFileA(search, &data));
  FindClose(search);
  search = FindFirstFileA(Below("list\\sub").c_str(), &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(search);
}

// ---- module and desktop ---------------------------------------------------------------------------

TEST(ModuleFileName, IsTheExecutableAsAWindowsPath) {
  char target[4096];
  // readlink adds no terminator, so one byte is kept free for it.
  ssize_t length = readlink("/proc/self/exe", target, sizeof target - 1);
  ASSERT_GT(length, 0);
  target[length] = '\0';
  std::string expected = target;
  // Only the separators change, so this comparison holds for a path whose bytes are the same in
  // UTF-8 and CP932, as plain ASCII is.
  std::replace(expected.begin(), expected.end(), '/', '\\');

  char buffer[MAX_PATH];
  DWORD written = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  ASSERT_EQ(written, expected.size());
  EXPECT_EQ(std::string(buffer), expected);
  // It resolves back to the executable through the path rules.
  std::string host;
  ASSERT_TRUE(ResolveHostPath(buffer, host));
  EXPECT_EQ(host, target);
  // Too small a buffer: 0 and nothing written past it.
  char small[8];
  std::memset(small, 'x', sizeof small);
  // The call is told 4 of the 8 bytes, which leaves small[4] as the first guard byte.
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 4), 0u);
  EXPECT_EQ(small[4], 'x');
}

TEST(DesktopFolder, IsHomeDesktopElseHome) {
  TempFolder home;
  const char* old = std::getenv("HOME");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  setenv("HOME", home.path.c_str(), 1);
  char buffer[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_DESKTOPDIRECTORY, FALSE));
  // Without a Desktop folder the home folder itself is the answer; once the folder exists, the
  // same call finds it.
  EXPECT_EQ(std::string(buffer), home.Windows());
  home.MakeFolder("Desktop");
  ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_DESKTOPDIRECTORY, FALSE));
  EXPECT_EQ(std::string(buffer), home.Windows() + "\\Desktop");
  EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, buffer, 0x0005, FALSE));
  // old serves only as a flag here. A HOME that was not set is removed again, which is not the
  // same as setting it to an empty text.
  if (old) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
}

}  // namespace
