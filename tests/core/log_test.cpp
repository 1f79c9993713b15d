#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/engine_records.h"
#include "core/log.h"
#include "platform/win/list_box.h"
#include "platform/win/messages.h"

namespace {

// The executable folder of the run is a temporary folder, given to the engine as a Windows path.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qz_log_XXXXXX";
    folder_ = mkdtemp(pattern);
    std::string windows = folder_;
    for (char& c : windows)
      if (c == '/') c = '\\';
    std::snprintf(g_engineMain.executableFolder, sizeof g_engineMain.executableFolder, "%s", windows.c_str());
    g_engineScene.logReady = 0;
  }
  void TearDown() override {
    CloseLogWindow();
    g_engineMain.executableFolder[0] = '\0';
    g_engineScene.logReady = 0;
    std::system(("rm -rf " + folder_).c_str());
  }
  std::string FileText() {
    std::ifstream in(folder_ + "/_Log.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool FileExists() { return access((folder_ + "/_Log.txt").c_str(), F_OK) == 0; }
  std::string folder_;
};

TEST_F(LogTest, NothingIsWrittenBeforeTheWindowExists) {
  Log("before %d", 1);
  EXPECT_FALSE(FileExists());
  OpenLogWindow();
  ASSERT_TRUE(IsLogWindowOpen());
  Log("after");
  // The line logged before the window is not kept for later.
  EXPECT_EQ(FileText(), "ログファイルが使用できる状態になりました。\nafter\n");
}

TEST_F(LogTest, FirstLineReplacesTheFileAndLinesAreWrittenUnchanged) {
  std::FILE* old = std::fopen((folder_ + "/_Log.txt").c_str(), "wb");
  std::fputs("an earlier run\n", old);
  std::fclose(old);
  OpenLogWindow();
  Log("%s", "100% of %s %d");  // outside text is an argument; its '%' survives
  Log("second %d", 2);
  EXPECT_EQ(FileText(), "ログファイルが使用できる状態になりました。\n100% of %s %d\nsecond 2\n");
}

TEST_F(LogTest, LongLinesAreCutTo255Characters) {
  OpenLogWindow();
  std::string longText(300, 'x');
  Log("%s", longText.c_str());
  std::string text = FileText();
  size_t start = text.find('\n') + 1;
  EXPECT_EQ(text.substr(start), std::string(255, 'x') + "\n");
}

TEST_F(LogTest, TheListBoxShowsEveryLine) {
  OpenLogWindow();
  Log("one");
  Log("two");
  HWND list = LogListBox();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);  // the announcement, then the two lines
  char line[256] = "";
  SendMessageA(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(line));
  EXPECT_STREQ(line, "two");
  LogDetail("silent %d", 3);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
}

// With the log window closed a line still reaches stderr, in UTF-8 and as it stands, and creates no
// file; the silent level writes nothing anywhere.
TEST_F(LogTest, EveryLineIsEchoedToStderrInUtf8) {
  struct Case {
    const char* format;
    const char* argument;
    const char* utf8;  // what stderr shows (this file is compiled to CP932, so spelled in bytes)
  } cases[] = {
      {"%s", "100% of %s %d", "100% of %s %d\n"},
      {"*** Load Error *** %s", "a.QZA", "*** Load Error *** a.QZA\n"},
      {"QZ.LibInit() %s", "\x8F\x89\x8A\xFA\x89\xBB \x8F\x49\x97\xB9",
       "QZ.LibInit() \xE5\x88\x9D\xE6\x9C\x9F\xE5\x8C\x96 \xE7\xB5\x82\xE4\xBA\x86\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    Log(c.format, c.argument);
    LogDetail("silent %s", c.argument);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.utf8) << c.format;
  }
  EXPECT_FALSE(FileExists());
  EXPECT_EQ(g_engineScene.logReady, 0);
  // With the window open the line is echoed once as well, after the file's announcement.
  OpenLogWindow();
  ::testing::internal::CaptureStderr();
  Log("open %d", 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "\xE3\x83\xAD\xE3\x82\xB0\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\x8C"
            "\xE4\xBD\xBF\xE7\x94\xA8\xE3\x81\xA7\xE3\x81\x8D\xE3\x82\x8B\xE7\x8A\xB6\xE6\x85\x8B"
            "\xE3\x81\xAB\xE3\x81\xAA\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82\n"
            "open 1\n");
  EXPECT_EQ(FileText(), "ログファイルが使用できる状態になりました。\nopen 1\n");
}

TEST_F(LogTest, NoExecutableFolderMeansNoFile) {
  g_engineMain.executableFolder[0] = '\0';
  OpenLogWindow();
  Log("line");
  EXPECT_FALSE(FileExists());
  EXPECT_EQ(g_engineScene.logReady, 0);
}

}  // namespace
