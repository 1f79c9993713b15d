/*
 * Checks what ShellExecuteA hands to xdg-open and which code it returns, where results above 32
 * mean success, as on Windows. Most tests replace the real launch with a hook that records the
 * argument list and answers with launchWorks. The last test takes the hook out and starts small
 * scripts named xdg-open through PATH, reading stderr for the message to the user. Stderr and PATH
 * belong to the whole process, so two guard classes change them for one block and put them back at
 * its end.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win/shell.h"
#include "tests/platform_win_files/temp_folder.h"

namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook captures this, so TearDown has to remove it before the fixture is destroyed. It
    // reads launchWorks at each launch, so a test can switch it midway.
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

// The HINSTANCE carries a plain number here, not a handle, so it is turned into an integer to
// compare with 32.
intptr_t Code(HINSTANCE result) { return reinterpret_cast<intptr_t>(result); }

TEST_F(ShellTest, AddressesGoToXdgOpenAsOneArgument) {
  const char* addresses[] = {
      "https://example.com/download?a=1&b=2;echo hi",
      "http://example.com/a b $(touch x)",
      "mailto:someone@example.com",
  };
  for (const char* address : addresses) {
    SCOPED_TRACE(address);
    // Cleared so that the count of one below belongs to this address alone.
    launches.clear();
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWMINIMIZED)), 32);
    ASSERT_EQ(launches.size(), 1u);
    // The characters a shell would act on (&, ;, $ and blanks) arrive unchanged in a single
    // argument.
    EXPECT_EQ(launches[0], (std::vector<std::string>{"xdg-open", address}));
  }
}

TEST_F(ShellTest, FilesOpenByTheirHostPath) {
  temp.Write(U8(u8"表/Read Me.txt"), "x");
  std::string path = temp.Windows() + "\\表\\read me.TXT";
  EXPECT_GT(Code(ShellExecuteA(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOW)), 32);
  ASSERT_EQ(launches.size(), 1u);
  // The CP932 path has become the UTF-8 name as on disk, and its blank does not split the
  // argument. The null operation acts like "open".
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
  // The address is valid this time, so the failure code can only come from the launch.
  launchWorks = false;
  EXPECT_LE(Code(ShellExecuteA(nullptr, "open", "https://example.com", nullptr, nullptr, SW_SHOW)), 32);
}

// stderr into a file while it lives, read as the lines arrive (the reaper thread writes later).
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) : path_(path) {
    std::fflush(stderr);
    // Keeps the old target of descriptor 2 for the destructor. After dup2 the file stays open as
    // descriptor 2, so its first descriptor can be closed; started programs inherit the
    // redirection.
    saved_ = dup(2);
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, 2);
    close(file);
  }
  ~StderrToFile() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
  }
  // Opens the file anew each time and so returns all that was written up to now.
  std::string Read() const {
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Waits up to 10 s for the text to appear; returns what was written.
  std::string WaitFor(const std::string& text) const {
    std::string seen = Read();
    // 1000 rounds of 10 ms make the 10 s. The text is returned even when the wait ran out, so the
    // caller has to search it again.
    for (int i = 0; i < 1000 && seen.find(text) == std::string::npos; ++i) {
      usleep(10 * 1000);
      seen = Read();
    }
    return seen;
  }

 private:
  std::string path_;
  int saved_ = -1;
};

// PATH set to one folder while it lives.
class PathOnly {
 public:
  // Copies the old value before the body runs, since setenv may invalidate the pointer from
  // getenv.
  explicit PathOnly(const std::string& folder) : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", folder.c_str(), 1);
  }
  ~PathOnly() { setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// Without xdg-open, or when it fails, the user is told the address to open by hand.
TEST_F(ShellTest, AnAddressTheDesktopDidNotOpenIsSaidOnStderr) {
  SetShellLaunchHook(nullptr);  // real launches
  const std::string address = "https://example.com/download";
  const std::string said = "could not open " + address + ": open it by hand";
  temp.Write("none/.keep", "");
  temp.Write("failing/xdg-open", "#!/bin/sh\nexit 4\n");
  temp.Write("working/xdg-open", "#!/bin/sh\nexit 0\n");
  // Without the execute permission the scripts could not be started. They name /bin/sh in full, so
  // the reduced PATH does not stop them.
  std::filesystem::permissions(temp.Host("failing/xdg-open"), std::filesystem::perms::owner_all);
  std::filesystem::permissions(temp.Host("working/xdg-open"), std::filesystem::perms::owner_all);
  {
    StderrToFile capture(temp.Host("none.txt"));
    PathOnly path(temp.Host("none"));
    // With no xdg-open in the folder the launch itself fails, so the code already says so.
    EXPECT_LE(Code(ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOW)), 32);
    std::string seen = capture.WaitFor(said);
    EXPECT_NE(seen.find(said), std::string::npos) << "no xdg-open: " << seen;
  }
  {
    StderrToFile capture(temp.Host("failing.txt"));
    PathOnly path(temp.Host("failing"));
    // The program did start, so the call reports success; its exit code 4 comes later, and the
    // message has to be waited for.
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOW)), 32);
    std::string seen = capture.WaitFor(said);
    EXPECT_NE(seen.find(said), std::string::npos) << "xdg-open failed: " << seen;
  }
  {
    StderrToFile capture(temp.Host("working.txt"));
    PathOnly path(temp.Host("working"));
    EXPECT_GT(Code(ShellExecuteA(nullptr, "open", address.c_str(), nullptr, nullptr, SW_SHOW)), 32);
    // A message that should not come cannot be waited for, so a fixed 300 ms gives a wrong one
    // time to appear.
    usleep(300 * 1000);
    EXPECT_EQ(capture.Read().find("could not open"), std::string::npos) << "an opened page says nothing";
  }
}

}  // namespace
