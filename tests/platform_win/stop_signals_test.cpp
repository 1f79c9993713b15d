// A stop signal while a message box is on show: SDL shows the box from a child process, which the
// signal ends, and the signal stays noted for the message pump.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/win/stop_signals.h"

namespace {

// Waits up to `seconds` for the child to end; true when it ended by SIGKILL.
bool KilledWithin(pid_t child, double seconds) {
  for (int waited = 0; waited < seconds * 100; ++waited) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return false;
}

pid_t SleepingChild() {
  pid_t child = fork();
  if (child == 0) {
    for (int i = 0; i < 300; ++i) usleep(100000);  // keeps the handler it inherited: a stop only notes
    _exit(0);
  }
  return child;
}

class StopSignalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CatchStopSignals();
    TakeStopSignal();
  }
  void TearDown() override { TakeStopSignal(); }
};

TEST_F(StopSignalTest, ASignalEndsTheChildrenStartedWhileItLives) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    pid_t older = SleepingChild();
    {
      StopSignalEndsChildren guard;
      pid_t box = SleepingChild();
      ASSERT_GT(box, 0);
      EXPECT_FALSE(StopSignalPending());
      raise(signal);
      EXPECT_TRUE(KilledWithin(box, 5.0)) << "the box's process ends";
    }
    EXPECT_TRUE(StopSignalPending()) << "the signal is left for the message pump";
    EXPECT_TRUE(TakeStopSignal());
    EXPECT_FALSE(StopSignalPending());
    kill(older, SIGTERM);  // noted by the handler it inherited, so it lives on
    EXPECT_FALSE(KilledWithin(older, 0.2)) << "a child from before the guard is left alone";
  }
}

TEST_F(StopSignalTest, WithoutASignalTheChildLives) {
  StopSignalEndsChildren guard;
  pid_t box = SleepingChild();
  EXPECT_FALSE(KilledWithin(box, 0.3));
}

}  // namespace
