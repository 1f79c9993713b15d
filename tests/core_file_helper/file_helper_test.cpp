/*
 * Checks FileHelper's name cutting, dialogs, file operations, text copies and web page launch
 * against real temporary folders, with scripted dialogs and a hooked shell in place of the
 * desktop. TempFolder gives each path in two spellings: a UTF-8 host path for building and
 * inspecting files, and a code page 932 Windows path for the calls under test. Several of those
 * calls change the process's working folder, so TempFolder remembers it and puts it back. The
 * dialog folder, the data folder and the hooks are also shared by the process, and the code that
 * sets them clears them again.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_records.h"
#include "core/file_helper.h"
#include "platform/win/dialogs.h"
#include "platform/win/files.h"
#include "platform/win/path_resolve.h"
#include "platform/win/shell.h"
#include "platform/win/text_code.h"

namespace {

// Plain literals here are code page 932 bytes, as the 0x95 0x5C case below shows. Text compared
// with the host side must be UTF-8, so it is written as a u8 literal and passed through this.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct TempFolder {
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qz-helper-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name. On failure path is
    // left empty.
    char* made = mkdtemp(pattern.data());
    path = made ? made : "";
    previous = CurrentHostFolder();
  }
  ~TempFolder() {
    // Leaves the folder before removing it, because a test may have made it the working folder.
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    SetCurrentHostFolder(previous);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  // Without an argument this is the temporary folder itself, with no slash at the end.
  std::string Host(const std::string& relative = "") const { return relative.empty() ? path : path + "/" + relative; }
  // Takes the relative part as UTF-8 with slashes and returns the whole path as the code under
  // test expects it.
  std::string Windows(const std::string& relativeUtf8 = "") const {
    std::string cp932;
    HostToWindowsPath(Host(relativeUtf8), cp932);
    return cp932;
  }
  void Write(const std::string& relative, const std::string& content) const {
    // Missing parent folders are made first, so a test can name a nested file directly. Binary
    // mode writes the bytes as given, which the line counting cases with CR LF and Ctrl+Z rely on.
    std::filesystem::path file = Host(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
  }
  std::string path;
  std::string previous;
};

std::string CurrentFolder() {
  char buffer[MAX_PATH];
  // On success GetCurrentDirectoryA returns the length without the final null, which becomes the
  // length of the string.
  return std::string(buffer, GetCurrentDirectoryA(sizeof buffer, buffer));
}

// ---- name cutting ---------------------------------------------------------------------------------

TEST(FileHelperNames, CutAtTheLastDotOrBackslash) {
  // Names are cut to 255 characters before they are scanned. Here the dot comes after 290 letters,
  // so it is lost and the name counts as having no extension.
  const std::string longName = std::string(290, 'a') + ".txt";                  // '.' past 255
  // 300 characters: 100 + 1 + 99 + 1 + 99. After the cut to 255, 54 of the last 99 remain, so the
  // extension is 99 + 1 + 54 = 154 characters long.
  const std::string longMixed = std::string(100, 'f') + "." + std::string(99, 'e') + "\\" + std::string(99, 'n');
  const std::string longBare = std::string(300, 'x');
  const std::string atTheCut = std::string(254, 'a') + ".b";                    // '.' is character 255
  struct {
    // The extension is what follows the last dot, even across a backslash; the folder is what
    // precedes the last backslash. A separator in first place yields nothing.
    std::string name;
    std::string extension, withoutExtension, folder;
  } cases[] = {
      {"Model.x.QZP", "QZP", "Model.x", ""},
      {".QZP", "", "", ""},                          // the only '.' is first
      {"", "", "", ""},
      {"noext", "", "", ""},
      {"a.", "", "a", ""},
      {"Data\\Movie\\m.QZV", "QZV", "Data\\Movie\\m", "Data\\Movie"},
      {"dir.v2\\file", "v2\\file", "dir", "dir.v2"},  // plain byte scans
      {"\\file", "", "", ""},
      {"表.x", "x", "表", "\x95"},                    // 0x95 0x5C: the scan cuts at the trail byte
      {longName, "", "", ""},
      {longMixed, std::string(99, 'e') + "\\" + std::string(54, 'n'), std::string(100, 'f'),
       std::string(100, 'f') + "." + std::string(99, 'e')},
      {longBare, "", "", ""},
      {atTheCut, "", std::string(254, 'a'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    EXPECT_EQ(std::string(FileHelper::GetExtension(c.name.c_str())), c.extension);
    EXPECT_EQ(std::string(FileHelper::RemoveExtension(c.name.c_str())), c.withoutExtension);
    EXPECT_EQ(std::string(FileHelper::GetFolderPart(c.name.c_str())), c.folder);
    EXPECT_LE(std::strlen(FileHelper::GetExtension(c.name.c_str())), 255u);
  }
}

// The result lives in a buffer that the next call of the same operation on the same thread reuses,
// so a caller that needs it longer has to copy it.
TEST(FileHelperNames, SecondCallOverwritesTheFirstResult) {
  const char* first = FileHelper::GetExtension("a.QZP");
  const char* second = FileHelper::GetExtension("b.QZV");
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "QZV");
  // Each operation has its own buffer.
  const char* stem = FileHelper::RemoveExtension("c.QZA");
  EXPECT_STREQ(second, "QZV");
  EXPECT_STREQ(stem, "c");
}

TEST(FileHelperNames, ThreadsDoNotShareResults) {
  // Each thread gets its own name, counter and pointer slot. The main thread reads them after the
  // joins, so the test itself shares nothing while they run.
  auto work = [](const char* name, const char* extension, const char** seen, int* wrong) {
    // The many rounds make it likely that the two threads overlap; with a shared buffer one would
    // then read the other's extension.
    for (int i = 0; i < 20000; ++i) {
      const char* result = FileHelper::GetExtension(name);
      if (std::strcmp(result, extension) != 0) ++*wrong;
      *seen = result;
    }
  };
  const char* seenA = nullptr;
  const char* seenB = nullptr;
  int wrongA = 0, wrongB = 0;
  std::thread a(work, "model.QZP", "QZP", &seenA, &wrongA);
  std::thread b(work, "picture.png", "png", &seenB, &wrongB);
  a.join();
  b.join();
  EXPECT_EQ(wrongA, 0);
  EXPECT_EQ(wrongB, 0);
  EXPECT_NE(seenA, seenB);
}

// ---- dialogs -------------------------------------------------------------------------------------

class FileHelperDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    temp.Write("Data/Movie.QZV", "m");
    temp.Write(U8(u8"Other/表/Clip.QZV"), "c");
    // The data folder is where a dialog starts while no dialog folder is set, so that setting is
    // emptied next. It may still hold a folder from an earlier test.
    std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", temp.Windows("Data").c_str());
    FileHelper::SetDialogFolder("");
    ASSERT_TRUE(SetCurrentDirectoryA(temp.Windows("Data").c_str()));
    SetFileDialogBackend(&script);
  }
  void TearDown() override {
    // The backend points at the member script, so it is removed before the fixture is destroyed.
    SetFileDialogBackend(nullptr);
    FileHelper::SetDialogFolder("");
    g_engineMain.dataFolder[0] = '\0';
  }
  // Built before SetUp changes the working folder and destroyed after TearDown, so it remembers
  // and restores the folder from before the test.
  TempFolder temp;
  ScriptedFileDialog script;
};

TEST_F(FileHelperDialogs, OpenFileDialogAsksForTheExtension) {
  // Answers are queued before the call that uses them. The script also keeps each request, which
  // is how the tests see what the dialog was asked for.
  script.QueueCancel();
  // Cancel gives an empty string, not a null pointer.
  EXPECT_STREQ(FileHelper::OpenFileDialog(nullptr, "QZV", "ムービーを開く", "Movie.QZV"), "");
  ASSERT_EQ(script.fileRequests.size(), 1u);
  const FileDialogRequest& request = script.fileRequests[0];
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].label, "QZV Files (*.QZV)");
  EXPECT_EQ(request.filters[0].patterns, std::vector<std::string>{"*.QZV"});
  EXPECT_EQ(request.filterIndex, 0);
  EXPECT_EQ(request.flags, OFN_HIDEREADONLY);
  EXPECT_EQ(request.defaultExtension, "QZV");
  EXPECT_EQ(request.title, U8(u8"ムービーを開く"));
  EXPECT_EQ(request.name, "Movie.QZV");
  EXPECT_EQ(request.folder, temp.Host("Data"));  // the data folder while the dialog folder is empty
  EXPECT_EQ(CurrentFolder(), temp.Windows("Data"));  // cancel changes nothing
}

TEST_F(FileHelperDialogs, OkMakesTheFilesFolderTheWorkingFolder) {
  // The script speaks in host paths, while the working folder read back below is in the Windows
  // spelling.
  script.QueueFiles(temp.Host(U8(u8"Other/表")), {"Clip.QZV"});
  const char* name = FileHelper::OpenFileDialog(nullptr, "QZV", "open", "");
  EXPECT_STREQ(name, "Clip.QZV");
  EXPECT_EQ(CurrentFolder(), temp.Windows(U8(u8"Other/表")));
  EXPECT_TRUE(FileHelper::FileExists(name));  // the bare name is relative to the new working folder

  // The next dialog starts where the last one ended.
  script.QueueCancel();
  FileHelper::OpenFileDialog(nullptr, "QZV", "open", "");
  ASSERT_EQ(script.fileRequests.size(), 2u);
  EXPECT_EQ(script.fileRequests[1].folder, temp.Host(U8(u8"Other/表")));
}

TEST_F(FileHelperDialogs, SetDialogFolderChoosesTheStart) {
  // One setting serves both dialogs below; the cancel of the first does not clear it.
  FileHelper::SetDialogFolder(temp.Windows("Other").c_str());
  script.QueueCancel();
  FileHelper::SaveFileDialog(nullptr, "QZV", "save", "new");
  script.QueueCancel();
  // The filter is a list of label and pattern pairs, each ended by a null. The literal's own final
  // null closes the list.
  FileHelper::OpenFilteredFileDialog(nullptr, "Any\0*.*\0", "open", "");
  ASSERT_EQ(script.fileRequests.size(), 2u);
  EXPECT_TRUE(script.fileRequests[0].save);
  EXPECT_EQ(script.fileRequests[0].flags, OFN_OVERWRITEPROMPT);
  EXPECT_EQ(script.fileRequests[0].folder, temp.Host("Other"));
  EXPECT_EQ(script.fileRequests[1].filters[0].label, "Any");
  EXPECT_EQ(script.fileRequests[1].folder, temp.Host("Other"));
}

TEST_F(FileHelperDialogs, SeveralFilesComeBackAsTheDialogBuffer) {
  script.QueueFiles(temp.Host("Data"), {"a.QZV", "b.QZV"});
  const char* files = FileHelper::OpenFilesDialog(nullptr, "QZV", "open", "");
  std::string folder = temp.Windows("Data");
  // The buffer holds the folder, the names and a closing double null, so a plain C string compare
  // would stop after the folder. The tail is 1 + 5 + 1 + 5 + 2 = 14 characters, and the explicit
  // lengths keep its nulls.
  EXPECT_EQ(std::string(files, folder.size() + 14), folder + std::string("\0a.QZV\0b.QZV\0\0", 14));
  EXPECT_EQ(script.fileRequests[0].flags, OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY);
  script.QueueCancel();
  EXPECT_STREQ(FileHelper::OpenFilesDialog(nullptr, "QZV", "open", ""), "");
}

TEST_F(FileHelperDialogs, BrowseFolderStartsAtTheWorkingFolder) {
  script.QueueFolder(temp.Host(U8(u8"Other/表")));
  char path[256];
  ASSERT_TRUE(FileHelper::BrowseFolder(path));
  EXPECT_EQ(std::string(path), temp.Windows(U8(u8"Other/表")));
  ASSERT_EQ(script.folderRequests.size(), 1u);
  EXPECT_EQ(script.folderRequests[0].title, U8(u8"フォルダを選択して下さい"));
  EXPECT_EQ(script.folderRequests[0].folder, temp.Host("Data"));
  EXPECT_TRUE(script.folderRequests[0].fileSystemOnly);
  script.QueueCancel();
  // Cancel is told by the return value.
  EXPECT_FALSE(FileHelper::BrowseFolder(path));
}

// ---- files ---------------------------------------------------------------------------------------

TEST(FileHelperFiles, DeleteFilesInFolderTakesShortExtensionsOnly) {
  TempFolder temp;
  // A file goes when its name has at least four characters and a dot among the last four that is
  // not the final one. In "abcd.efgh" the dot is fifth from the end, so the file stays.
  struct {
    const char* name;
    bool deleted;
  } cases[] = {
      {"a.b", false},         // 3 characters
      {"ab.c", true},
      {"abc.de", true},
      {"abcd.efg", true},
      {"abcd.efgh", false},   // 4-character extension
      {"abcd", false},
      {"abc.", false},        // '.' is the final character
      {".abc", true},         // '.' is fourth from the end
      {"x.y.z", true},
      {"Big.TXT", true},
  };
  for (const auto& c : cases) temp.Write(std::string("Junk/") + c.name, "x");
  temp.Write("Junk/Sub.d/keep.txt", "x");  // a folder with an extension is not a file
  // The folder is given in another case than on disk and must still be found.
  FileHelper::DeleteFilesInFolder(temp.Windows("JUNK").c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::filesystem::exists(temp.Host(std::string("Junk/") + c.name)), !c.deleted);
  }
  EXPECT_TRUE(std::filesystem::exists(temp.Host("Junk/Sub.d/keep.txt")));
  EXPECT_EQ(CurrentFolder(), temp.Windows("Junk"));

  // A folder that does not exist deletes nothing where we are.
  temp.Write("Junk/after.txt", "x");
  // The call above left the working folder in Junk. If a failed change of folder were ignored, the
  // deletion would run there and take after.txt, whose name fits the rule.
  FileHelper::DeleteFilesInFolder(temp.Windows("Missing").c_str());
  EXPECT_TRUE(std::filesystem::exists(temp.Host("Junk/after.txt")));
}

TEST(FileHelperFiles, CountFileLinesCountsReadsOf255) {
  TempFolder temp;
  struct {
    // One read takes up to 255 characters or stops after a newline, and the reads are counted. 600
    // characters without a newline take 255 + 255 + 90, so three reads. A last line without a
    // newline counts too.
    std::string content;
    int lines;
  } cases[] = {
      {"", 0},
      {"a\nb\n", 2},
      {"a\nb", 2},
      {"a\r\nb\r\n", 2},
      {"\n\n\n", 3},
      {std::string(254, 'x') + "\n", 1},
      {std::string(255, 'x') + "\n", 2},        // the newline needs a second read
      {std::string(254, 'x') + "\r\n", 1},      // CR LF reads as one newline
      {std::string(600, 'x'), 3},
      {"a\n\x1A" "b\n", 1},                      // Ctrl+Z ends a text file
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    temp.Write("lines.txt", cases[i].content);
    EXPECT_EQ(FileHelper::CountFileLines(temp.Windows("LINES.TXT").c_str()), cases[i].lines);
  }
  // A file that cannot be opened gives -1, which keeps it apart from an empty one with 0.
  EXPECT_EQ(FileHelper::CountFileLines(temp.Windows("none.txt").c_str()), -1);
}

TEST(FileHelperFiles, ExistenceSizeAndDeletion) {
  TempFolder temp;
  temp.Write("System/tex_null.bmp", "12345");
  // Backslashes and another case than on disk: the lookup has to find the file all the same.
  const std::string path = temp.Windows() + "\\system\\TEX_NULL.BMP";
  EXPECT_TRUE(FileHelper::FileExists(path.c_str()));
  EXPECT_FALSE(FileHelper::FileExists(temp.Windows("System").c_str()));  // a folder is not a file
  EXPECT_EQ(FileHelper::GetFileSize(path.c_str()), 5u);
  EXPECT_EQ(FileHelper::GetFileSize(temp.Windows("none").c_str()), INVALID_FILE_SIZE);
  EXPECT_TRUE(FileHelper::DeleteFile(path.c_str()));
  EXPECT_FALSE(FileHelper::DeleteFile(path.c_str()));
  EXPECT_FALSE(FileHelper::FileExists(path.c_str()));

  FileHelper::ChangeFolder(temp.Windows("SYSTEM").c_str());
  // The folder is reported as it is spelled on disk, not as it was passed in.
  EXPECT_EQ(CurrentFolder(), temp.Windows("System"));
}

TEST(FileHelperFiles, DesktopFolderFitsOrFails) {
  TempFolder home;
  const char* old = std::getenv("HOME");
  // The value is copied because setenv may invalidate the pointer from getenv. After that, old
  // just tells whether HOME was set at all.
  std::string saved = old ? old : "";
  setenv("HOME", home.path.c_str(), 1);
  std::filesystem::create_directories(home.Host("Desktop"));
  char path[256];
  ASSERT_TRUE(FileHelper::GetDesktopFolder(path, sizeof path));
  EXPECT_EQ(std::string(path), home.Windows("Desktop"));
  char tiny[4];
  // The path does not fit into four bytes, so the call must fail and not hand back a shortened
  // path.
  EXPECT_FALSE(FileHelper::GetDesktopFolder(tiny, sizeof tiny));
  if (old) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
}

TEST(FileHelperText, DuplicateAndReplace) {
  EXPECT_EQ(FileHelper::DuplicateText(nullptr), nullptr);
  char* copy = FileHelper::DuplicateText("表示");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "表示");
  char* slot = copy;
  // ReplaceText changes the pointer through its address, so the test goes on with slot and no
  // longer uses copy.
  EXPECT_TRUE(FileHelper::ReplaceText(&slot, "new"));
  EXPECT_STREQ(slot, "new");
  EXPECT_FALSE(FileHelper::ReplaceText(&slot, nullptr));
  EXPECT_STREQ(slot, "new");  // a refused replacement keeps the old text
  char* empty = nullptr;
  // A null slot is accepted and simply filled.
  EXPECT_TRUE(FileHelper::ReplaceText(&empty, "x"));
  EXPECT_STREQ(empty, "x");
  // The texts belong to the caller and are released with delete[], so the helper has to allocate
  // them with new[].
  delete[] slot;
  delete[] empty;
}

TEST(FileHelperWeb, OpenWebPageHandsTheAddressToTheShell) {
  std::vector<std::vector<std::string>> launches;
  // The hook takes the place of a real launch and returns true as a success. It refers to the
  // local launches, so it is removed before that goes out of scope.
  SetShellLaunchHook([&](const std::vector<std::string>& argv) {
    launches.push_back(argv);
    return true;
  });
  FileHelper::OpenWebPage("https://example.com/download?x=1&y=2");
  SetShellLaunchHook(nullptr);
  ASSERT_EQ(launches.size(), 1u);
  // The address stays one argument of its own; the & in it must not be split or escaped.
  EXPECT_EQ(launches[0], (std::vector<std::string>{"xdg-open", "https://example.com/download?x=1&y=2"}));
}

}  // namespace
