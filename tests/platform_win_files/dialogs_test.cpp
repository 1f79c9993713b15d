/*
 * Exercises the common file dialogs and the folder browser against a scripted backend, so no
 * window appears. The fixture builds a small temporary tree, installs the script as the backend
 * and sets nullptr again afterwards. A test queues an answer, makes the Windows-style call and
 * then checks both sides: the request the script recorded, in UTF-8 host terms, and the buffers
 * handed back to the caller, in CP932 Windows terms. The answer has to be queued first, because
 * the call runs to its result without coming back to the test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win/dialogs.h"
#include "platform/win/files.h"
#include "tests/platform_win_files/temp_folder.h"

namespace {

// One open or save dialog call, with guard bytes after the buffers so that an overrun shows.
struct DialogCall {
  // title has 300 bytes against a largest limit of 256, so the byte at index 256 can still be read
  // as a guard. file has spare bytes only while nMaxFile is below 600; the multi-select test uses
  // the whole array.
  char file[600];
  char title[300];
  // Owns the text that ofn.lpstrInitialDir points into. ofn also points at the two arrays, so a
  // prepared call must not be copied or moved.
  std::string initialDir;
  OPENFILENAMEA ofn{};
};

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp.path.empty());
    // In CP932 both ソ (0x83 0x5C) and 表 (0x95 0x5C) end in the byte of the backslash, so splitting
    // this path byte by byte would cut the names apart.
    temp.Write(U8(u8"ソフト表/表示.txt"), "x");
    temp.Write("Start/a.txt", "x");
    SetFileDialogBackend(&script);
  }
  // Runs before the fixture's members are destroyed, so the backend pointer never outlives the
  // script.
  void TearDown() override { SetFileDialogBackend(nullptr); }

  // The call fills the buffer while the constructor's arguments are evaluated, so the copy already
  // sees the text. The folder's path must fit MAX_PATH: a longer one would return the size needed,
  // not a length.
  static std::string CurrentFolder() {
    char buffer[MAX_PATH];
    return std::string(buffer, GetCurrentDirectoryA(sizeof buffer, buffer));
  }

  // The '#' fill comes first, so a byte that is still '#' after the call was not written. maxFile
  // is only what the call is told; the array behind it is always 600 bytes.
  void Prepare(DialogCall& call, DWORD maxFile, DWORD flags) {
    std::memset(call.file, '#', sizeof call.file);
    std::memset(call.title, '#', sizeof call.title);
    std::strcpy(call.file, "init.txt");
    call.initialDir = temp.Windows() + "\\start";
    call.ofn.lStructSize = sizeof call.ofn;
    // Pairs of label and patterns, each text ended by a zero. The literal's own terminator after
    // the last \0 makes the double zero that ends the list.
    call.ofn.lpstrFilter = "Text Files (*.txt)\0*.txt; *.TXT\0All\0*.*\0";
    call.ofn.nFilterIndex = 1;
    call.ofn.lpstrFile = call.file;
    call.ofn.nMaxFile = maxFile;
    call.ofn.lpstrFileTitle = call.title;
    call.ofn.nMaxFileTitle = 256;
    call.ofn.lpstrInitialDir = call.initialDir.c_str();
    call.ofn.lpstrTitle = "開く";
    call.ofn.lpstrDefExt = "txt";
    call.ofn.Flags = flags;
  }

  TempFolder temp;
  ScriptedFileDialog script;
};

TEST_F(DialogsTest, HeadlessDialogsCancel) {
  SetFileDialogBackend(nullptr);
  char file[256] = "keep";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  EXPECT_FALSE(GetOpenFileNameA(&ofn));
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  // Zero is how a caller tells a cancel from a failure, which leaves an FNERR code here.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(file, "keep");
  BROWSEINFOA info{};
  EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
}

TEST_F(DialogsTest, RequestCarriesTheCallersTextsAsUtf8) {
  DialogCall call;
  Prepare(call, 256, OFN_HIDEREADONLY);
  script.QueueCancel();
  EXPECT_FALSE(GetOpenFileNameA(&call.ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  ASSERT_EQ(script.fileRequests.size(), 1u);
  const FileDialogRequest& request = script.fileRequests[0];
  EXPECT_FALSE(request.save);
  EXPECT_EQ(request.title, U8(u8"開く"));
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].label, "Text Files (*.txt)");
  EXPECT_EQ(request.filters[0].patterns, (std::vector<std::string>{"*.txt", "*.TXT"}));
  EXPECT_EQ(request.filters[1].patterns, (std::vector<std::string>{"*.*"}));
  // OPENFILENAMEA counts filters from 1, requests and answers from 0: the caller's 1 becomes 0
  // here, and the answered 1 in the next test comes back as 2.
  EXPECT_EQ(request.filterIndex, 0);
  EXPECT_EQ(request.folder, temp.Host("Start"));  // the initial folder resolved case-insensitively
  EXPECT_EQ(request.name, "init.txt");
  EXPECT_EQ(request.defaultExtension, "txt");
  EXPECT_EQ(request.flags, OFN_HIDEREADONLY);
}

TEST_F(DialogsTest, OkFillsPathAndTitleAndChangesFolder) {
  struct {
    DWORD flags;
    bool changesFolder;
  } cases[] = {{OFN_HIDEREADONLY, true}, {OFN_HIDEREADONLY | OFN_NOCHANGEDIR, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    // The first round leaves the process in the chosen folder, so each round has to start from a
    // known one.
    ASSERT_TRUE(SetCurrentDirectoryA(temp.Windows().c_str()));
    DialogCall call;
    Prepare(call, 256, c.flags);
    script.QueueFiles(temp.Host(U8(u8"ソフト表")), {U8(u8"表示.txt")}, 1);
    ASSERT_TRUE(GetOpenFileNameA(&call.ofn));
    // The folder's text ends in the 0x5C trail byte of "表": the separator still follows it.
    std::string full = temp.Windows() + "\\ソフト表\\表示.txt";
    EXPECT_STREQ(call.file, full.c_str());
    EXPECT_STREQ(call.title, "表示.txt");
    // Offsets count CP932 bytes, not characters: "表示.txt" is 2 + 2 + 4 = 8 bytes. The extension's
    // offset points past the dot.
    EXPECT_EQ(call.ofn.nFileOffset, full.size() - std::strlen("表示.txt"));
    EXPECT_EQ(call.ofn.nFileExtension, full.size() - 3);
    EXPECT_EQ(call.ofn.nFilterIndex, 2u);
    EXPECT_EQ(CurrentFolder(), c.changesFolder ? temp.Windows() + "\\ソフト表" : temp.Windows());
  }
}

TEST_F(DialogsTest, TooSmallBuffersFailWithoutOverrun) {
  std::string full = temp.Windows() + "\\Start\\a.txt";
  struct {
    DWORD maxFile;
    DWORD maxTitle;
    bool ok;
  } cases[] = {
      {static_cast<DWORD>(full.size()), 256, false},      // no room for the terminator
      {static_cast<DWORD>(full.size() + 1), 256, true},
      {static_cast<DWORD>(full.size() + 1), 5, false},    // "a.txt" needs 6
      {static_cast<DWORD>(full.size() + 1), 6, true},
  };
  for (const auto& c : cases) {
    // Packs both limits into one number: 41 and 5 show as 41005.
    SCOPED_TRACE(c.maxFile * 1000 + c.maxTitle);
    ASSERT_TRUE(SetCurrentDirectoryA(temp.Windows().c_str()));
    DialogCall call;
    Prepare(call, c.maxFile, OFN_HIDEREADONLY);
    call.ofn.nMaxFileTitle = c.maxTitle;
    script.QueueFiles(temp.Host("Start"), {"a.txt"});
    EXPECT_EQ(GetOpenFileNameA(&call.ofn), c.ok ? TRUE : FALSE);
    // Index nMaxFile is the first byte outside the buffer as the call was told it.
    EXPECT_EQ(call.file[c.maxFile], '#') << "lpstrFile written past nMaxFile";
    EXPECT_EQ(call.title[c.maxTitle], '#') << "lpstrFileTitle written past nMaxFileTitle";
    if (c.ok) {
      EXPECT_EQ(call.file[c.maxFile - 1], '\0');
    } else {
      EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
      EXPECT_EQ(CurrentFolder(), temp.Windows());  // a failed dialog leaves the folder alone
    }
  }
  // The needed size is in the first two bytes, as Windows reports it.
  DialogCall call;
  // Ten bytes are too few for the path but hold the two-byte size, which is copied out because a
  // char array need not be aligned for a WORD.
  Prepare(call, 10, OFN_HIDEREADONLY);
  script.QueueFiles(temp.Host("Start"), {"a.txt"});
  ASSERT_FALSE(GetOpenFileNameA(&call.ofn));
  WORD needed = 0;
  std::memcpy(&needed, call.file, sizeof needed);
  EXPECT_EQ(needed, full.size() + 1);
}

TEST_F(DialogsTest, MultiSelectReturnsFolderThenNames) {
  DialogCall call;
  Prepare(call, 600, OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY);
  script.QueueFiles(temp.Host("Start"), {"a.txt", U8(u8"表.txt")});
  ASSERT_TRUE(GetOpenFileNameA(&call.ofn));
  std::string folder = temp.Windows() + "\\Start";
  // The literal holds zeros, so its length is given: 1 + 5 + 1 + 6 + 1 + 1 = 15 bytes, 表 taking
  // two. The second zero at the end closes the list.
  std::string expected = folder + std::string("\0a.txt\0表.txt\0\0", 15);
  EXPECT_EQ(std::string(call.file, expected.size()), expected);
  // The offset points at the first name, just past the zero that ends the folder.
  EXPECT_EQ(call.ofn.nFileOffset, folder.size() + 1);
  EXPECT_EQ(CurrentFolder(), folder);

  // One chosen file comes back as a plain full path.
  DialogCall single;
  Prepare(single, 600, OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY);
  script.QueueFiles(temp.Host("Start"), {"a.txt"});
  ASSERT_TRUE(GetOpenFileNameA(&single.ofn));
  EXPECT_STREQ(single.file, (folder + "\\a.txt").c_str());
}

TEST_F(DialogsTest, SaveAddsTheDefaultExtension) {
  DialogCall call;
  Prepare(call, 256, OFN_OVERWRITEPROMPT);
  script.QueueFiles(temp.Host("Start"), {"notes"});
  ASSERT_TRUE(GetSaveFileNameA(&call.ofn));
  // The title shows the final name with lpstrDefExt added, not the name as answered.
  EXPECT_STREQ(call.title, "notes.txt");
  ASSERT_EQ(script.fileRequests.size(), 1u);
  EXPECT_TRUE(script.fileRequests[0].save);
}

TEST_F(DialogsTest, AnswerThatHasNoCp932FormFails) {
  DialogCall call;
  Prepare(call, 256, OFN_HIDEREADONLY);
  // Answers are UTF-8 and can hold any character, while the caller's buffer is CP932; a name
  // without such a form fails instead of coming back altered.
  script.QueueFiles(temp.Host("Start"), {U8(u8"😀.txt")});
  EXPECT_FALSE(GetOpenFileNameA(&call.ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_INVALIDFILENAME);
}

TEST_F(DialogsTest, FolderBrowserStartsAtTheCurrentFolder) {
  ASSERT_TRUE(SetCurrentDirectoryA((temp.Windows() + "\\START").c_str()));
  script.QueueFolder(temp.Host(U8(u8"ソフト表")));
  char display[MAX_PATH];
  BROWSEINFOA info{};
  info.pszDisplayName = display;
  info.lpszTitle = "フォルダ";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST list = SHBrowseForFolderA(&info);
  ASSERT_NE(list, nullptr);
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDListA(list, path));
  // The caller owns the returned list and frees it once the path has been read from it.
  ILFree(list);
  EXPECT_EQ(std::string(path), temp.Windows() + "\\ソフト表");
  // The display name is the last part of the path alone.
  EXPECT_STREQ(display, "ソフト表");
  ASSERT_EQ(script.folderRequests.size(), 1u);
  EXPECT_EQ(script.folderRequests[0].folder, temp.Host("Start"));
  EXPECT_EQ(script.folderRequests[0].title, U8(u8"フォルダ"));
  EXPECT_TRUE(script.folderRequests[0].fileSystemOnly);

  script.QueueCancel();
  EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
}

}  // namespace
