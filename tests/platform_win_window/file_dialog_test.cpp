// The interactive file dialog run modally on the offscreen driver, driven by injected typing.
#include <filesystem>
#include <fstream>

#include "platform/win/imgui_file_dialog.h"
#include "platform/win/keys.h"
#include "platform/win/window_test_hooks.h"
#include "tests/platform_win_window/window_fixture.h"

namespace fs = std::filesystem;

namespace {

// Input is injected before the dialog is opened, because ChooseFiles and ChooseFolder return only
// once the dialog has ended. The queued input therefore has to include something that ends it, or
// the test would hang.
class FileDialogTest : public WindowTest {
 protected:
  HWND window = nullptr;
  fs::path folder;
  void SetUp() override {
    WindowTest::SetUp();
    window = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 642, 511);
    ASSERT_TRUE(window);
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder = fs::temp_directory_path() / ("qz_dialog_" + std::to_string(::getpid()));
    fs::create_directories(folder / "sub");
    for (const char* name : {"a.qzv", "b.QZV", "c.txt"}) std::ofstream(folder / name) << "x";
  }
  void TearDown() override {
    std::error_code error;
    fs::remove_all(folder, error);
    WindowTest::TearDown();
  }
  FileDialogRequest Request(bool save = false) {
    FileDialogRequest request;
    request.save = save;
    request.owner = window;
    request.title = "Open";
    request.filters = {{"QZV Files (*.QZV)", {"*.QZV"}}};
    request.folder = folder.string();
    request.defaultExtension = "QZV";
    return request;
  }
  // Enter is pressed and released, so that a second Type queued behind this one starts with the
  // key up.
  void Type(const char* text) {
    TestInjectText(window, text);
    TestInjectKey(window, VK_RETURN, true);
    TestInjectKey(window, VK_RETURN, false);
  }
  void Escape() {
    TestInjectKey(window, VK_ESCAPE, true);
    TestInjectKey(window, VK_ESCAPE, false);
  }
};

TEST_F(FileDialogTest, TypingANameAndEnterChoosesTheFile) {
  Type("b.QZV");
  FileDialogAnswer answer;
  ASSERT_TRUE(InteractiveFileDialogBackend()->ChooseFiles(Request(), answer));
  EXPECT_EQ(fs::path(answer.folder), folder);
  EXPECT_EQ(answer.names, (std::vector<std::string>{"b.QZV"}));
  EXPECT_EQ(answer.filterIndex, 0);
  // Delivers whatever is still queued, so that a key which leaked out of the dialog would be seen
  // by the window.
  Pump();
  EXPECT_TRUE(Seen(WM_KEYDOWN).empty()) << "the dialog's keys are its own";
}

TEST_F(FileDialogTest, EscapeCancelsAndAMissingFileKeepsTheDialogOpen) {
  Escape();
  FileDialogAnswer answer;
  EXPECT_FALSE(InteractiveFileDialogBackend()->ChooseFiles(Request(), answer));
  Type("missing");  // neither "missing" nor "missing.QZV" exists
  // The rejected name leaves the dialog waiting, so this Escape is what ends it. Had Enter
  // accepted the name, the call would have returned true.
  Escape();
  EXPECT_FALSE(InteractiveFileDialogBackend()->ChooseFiles(Request(), answer));
}

TEST_F(FileDialogTest, SaveAddsTheDefaultExtensionAndAFolderNameOpensIt) {
  // Both entries go to one dialog: "sub" names a folder and is entered, then "new" is saved there
  // as "new.QZV", a file that need not exist.
  Type("sub");
  Type("new");
  FileDialogAnswer answer;
  ASSERT_TRUE(InteractiveFileDialogBackend()->ChooseFiles(Request(true), answer));
  EXPECT_EQ(fs::path(answer.folder), folder / "sub");
  EXPECT_EQ(answer.names, (std::vector<std::string>{"new.QZV"}));
}

TEST_F(FileDialogTest, TheDesktopsCloseCancelsAndStaysQueued) {
  TestInjectWindowClose(window);
  FileDialogAnswer answer;
  EXPECT_FALSE(InteractiveFileDialogBackend()->ChooseFiles(Request(), answer));
  // Marks WM_CLOSE as handled, since the default handling of that message destroys the window.
  gHook = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
    if (m == WM_CLOSE) *handled = true;
    return 0;
  };
  Pump();
  // The close ended the dialog and still reached the window afterwards, exactly once.
  EXPECT_EQ(Seen(WM_CLOSE).size(), 1u);
}

TEST_F(FileDialogTest, FolderBrowserReturnsTheShownFolderOrCancels) {
  FolderDialogRequest request;
  request.owner = window;
  request.folder = (folder / "sub").string();
  std::string chosen;
  Escape();
  EXPECT_FALSE(InteractiveFileDialogBackend()->ChooseFolder(request, chosen));
  // Enter without any typed name accepts the folder being shown, here the one the request started
  // in.
  TestInjectKey(window, VK_RETURN, true);
  TestInjectKey(window, VK_RETURN, false);
  ASSERT_TRUE(InteractiveFileDialogBackend()->ChooseFolder(request, chosen));
  EXPECT_EQ(fs::path(chosen), folder / "sub");
}

}  // namespace
