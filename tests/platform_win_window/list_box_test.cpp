// The built-in list box child: the log window's lines and selection.
#include <string>

#include "platform/win/list_box.h"
#include "tests/platform_win_window/window_fixture.h"

namespace {

// Drives a built-in list box through the messages a program sends it. Set-up makes a parent and,
// inside it, the list as a child with id 7; a test adds lines, selects them and reads them back by
// index. An index outside the lines gives LB_ERR and leaves the selection as it was. The child's
// lifetime hangs on the parent's.
class ListBoxTest : public WindowTest {
 protected:
  HWND parent = nullptr, list = nullptr;
  void SetUp() override {
    WindowTest::SetUp();
    parent = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 400);
    ASSERT_TRUE(parent);
    // For a child window the menu argument carries the control id, which GetDlgItem(parent, 7)
    // later looks up.
    list = CreateWindowExA(0, "listbox", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0, 292, 400,
                           parent, (HMENU)7, nullptr, nullptr);
    ASSERT_TRUE(list) << "the class name matches whatever its case";
  }
};

TEST_F(ListBoxTest, LinesSelectionAndText) {
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
  const char* lines[] = {"QZライブラリ 2022.0219", "モニター 1920×1080", "100%"};
  // LB_ADDSTRING returns the new line's index, so three lines into an empty list give 0, 1 and 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)lines[i]), i);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 2, 0), 2);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 3, 0), LB_ERR) << "past the end";
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2) << "unchanged";
  for (int i = 0; i < 3; ++i) {
    char buffer[64];
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, i, 0);
    ASSERT_EQ(SendMessageA(list, LB_GETTEXT, i, (LPARAM)buffer), length);
    EXPECT_STREQ(buffer, lines[i]);
  }
  char buffer[8];
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 3, (LPARAM)buffer), LB_ERR);
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, -1, (LPARAM)buffer), LB_ERR);
  EXPECT_EQ(GetDlgItem(parent, 7), list);
}

TEST_F(ListBoxTest, LongLinesStayWholeAndTheParentTakesTheChildAlong) {
  std::string longLine(255, 'x');
  longLine.replace(0, 6, "ログ");
  ASSERT_EQ(SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)longLine.c_str()), 0);
  // LB_GETTEXTLEN leaves out the terminator that LB_GETTEXT writes, hence the extra byte here and
  // its removal before comparing.
  std::string back(SendMessageA(list, LB_GETTEXTLEN, 0, 0) + 1, '\0');
  SendMessageA(list, LB_GETTEXT, 0, (LPARAM)back.data());
  back.pop_back();
  EXPECT_EQ(back, longLine);
  EXPECT_EQ(SendMessageA(list, LB_RESETCONTENT, 0, 0), 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
  DestroyWindow(parent);
  EXPECT_FALSE(IsWindow(list));
}

}  // namespace
