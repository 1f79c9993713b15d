#include <gtest/gtest.h>

#include "platform/win/shell.h"
#include "tests/platform_win_files/temp_folder.h"

namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetShellLaunchHook([this](const std::vector<std::string>& argv) {
      launches.push_back(argv);
      return launchWorks;
    });
  }
  void TearDown() override { SetShellLaunchHook(nullptr); }

  std::vector<std::vector<std::string>> launches;
  bool launchWorks = true;
  TempFolder temp;
};

intptr_t Code(HINSTANCE result) { return reinterpret_cast<intptr_t>(result); }

TEST_F(ShellTest, AddressesGoToXdgOpenAsOneArgument) {
  const char* addresses[] = {
      "https://example.com/download?a=1&b=2;echo hi",
      "http://example.com/a b $(touch x)",
      "mailto:someone@example.com",
  };
  for (const char* address : addresses) {
    SCOPED_TRACE(address);
    launches.clear();
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWMINIMIZED)), 32);
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0], (std::vector<std::string>{"xdg-open", address}));
  }
}

TEST_F(ShellTest, FilesOpenByTheirHostPath) {
  temp.Write(U8(u8"表/Read Me.txt"), "x");
  std::string path = temp.Windows() + "\\表\\read me.TXT";
  EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOW)), 32);
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0], (std::vector<std::string>{"xdg-open", temp.Host(U8(u8"表/Read Me.txt"))}));
}

TEST_F(ShellTest, FailuresAreCodesUpTo32AndLaunchNothing) {
  std::string missing = temp.Windows() + "\\none.txt";
  struct {
    const char* operation;
    const char* file;
    intptr_t code;
  } cases[] = {
      {"open", missing.c_str(), SE_ERR_FNF},
      {"open", "C:\\\x80.txt", SE_ERR_FNF},  // not CP932
      {"open", "", SE_ERR_FNF},
      {"print", "https://example.com", SE_ERR_NOASSOC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Code(ShellExecuteA(nullptr, c.operation, c.file, nullptr, nullptr, SW_SHOW)), c.code);
  }
  EXPECT_TRUE(launches.empty());
  launchWorks = false;
  EXPECT_LE(Code(ShellExecuteA(nullptr, "open", "https://example.com", nullptr, nullptr, SW_SHOW)), 32);
}

}  // namespace
