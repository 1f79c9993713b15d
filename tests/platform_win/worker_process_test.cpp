// A worker process answers requests, asks its caller questions in the middle of one, and whatever
// ends it (a crash, an abort, an exit, a hang past the time limit) becomes the call's outcome while
// the caller goes on; the next call has a new worker.
#include "platform/win/worker_process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum : uint32_t { kEcho = 1, kCrash = 2, kAbort = 3, kExit = 4, kHang = 5, kAsk = 6, kPid = 7, kQuestion = 10 };

void Serve(WorkerChannel& channel) {
  WorkerMessage request;
  while (channel.Receive(&request)) {
    WorkerMessage answer{kWorkerAnswer, request.bytes};
    switch (request.kind) {
      case kCrash: raise(SIGSEGV); break;
      case kAbort: std::abort();
      case kExit: _exit(7);
      case kHang:
        for (;;) pause();
      case kAsk: {
        // Two questions; the caller's replies to the first are joined into the answer.
        WorkerMessage reply;
        if (!channel.Send({kQuestion, "first"}) || !channel.Receive(&reply)) return;
        answer.bytes = reply.bytes;
        if (!channel.Receive(&reply)) return;
        answer.bytes += "+" + reply.bytes;
        if (!channel.Send({kQuestion + 1, "no reply wanted"})) return;
        break;
      }
      case kPid: answer.bytes = std::to_string(getpid()); break;
      default: break;
    }
    if (!channel.Send(answer)) return;
  }
}

// No such process, or only its zombie (an orphan's is reaped by whoever adopted it, maybe never).
bool Gone(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  FILE* f = std::fopen(path, "r");
  if (!f) return true;
  char line[512] = {};
  size_t n = std::fread(line, 1, sizeof line - 1, f);
  std::fclose(f);
  line[n] = '\0';
  const char* close = std::strrchr(line, ')');
  return !close || close[1] == '\0' || close[2] == 'Z' || close[2] == 'X';
}

WorkerOutcome Call(WorkerProcess& worker, uint32_t kind, const std::string& bytes, WorkerMessage* answer,
                   int timeLimitMs = 5000) {
  return worker.Call({kind, bytes}, timeLimitMs, nullptr, answer);
}

TEST(WorkerProcess, AnswersFromAChildThatStaysForTheNextRequest) {
  WorkerProcess worker(Serve);
  WorkerMessage answer;
  ASSERT_EQ(Call(worker, kPid, "", &answer).end, WorkerOutcome::Answered);
  const std::string child = answer.bytes;
  EXPECT_NE(child, std::to_string(getpid()));
  EXPECT_EQ(child, std::to_string(worker.Pid()));
  // Large messages cross whole, both ways.
  std::string big(3 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i / 4096);
  ASSERT_EQ(Call(worker, kEcho, big, &answer).end, WorkerOutcome::Answered);
  EXPECT_EQ(answer.kind, kWorkerAnswer);
  EXPECT_TRUE(answer.bytes == big);
  ASSERT_EQ(Call(worker, kPid, "", &answer).end, WorkerOutcome::Answered);
  EXPECT_EQ(answer.bytes, child);
}

TEST(WorkerProcess, QuestionsInTheMiddleOfARequestAreAnsweredByTheCaller) {
  WorkerProcess worker(Serve);
  std::vector<std::string> asked;
  WorkerMessage answer;
  WorkerOutcome outcome = worker.Call(
      {kAsk, ""}, 5000,
      [&](const WorkerMessage& question, std::vector<WorkerMessage>* replies) {
        asked.push_back(question.bytes);
        if (question.kind == kQuestion) {
          replies->push_back({0, "one"});
          replies->push_back({0, "two"});
        }
        return true;
      },
      &answer);
  ASSERT_EQ(outcome.end, WorkerOutcome::Answered);
  EXPECT_EQ(answer.bytes, "one+two");
  EXPECT_EQ(asked, (std::vector<std::string>{"first", "no reply wanted"}));
  // A caller that cannot answer ends the worker.
  outcome = worker.Call({kAsk, ""}, 5000, [](const WorkerMessage&, std::vector<WorkerMessage>*) { return false; },
                        &answer);
  EXPECT_EQ(outcome.end, WorkerOutcome::Ended);
  EXPECT_EQ(worker.Pid(), -1);
}

TEST(WorkerProcess, WhatEndsTheWorkerIsTheOutcomeAndTheNextCallHasANewOne) {
  struct Case {
    uint32_t kind;
    WorkerOutcome::End end;
    int signal, exitCode;
    const char* described;
  } cases[] = {
      {kCrash, WorkerOutcome::Ended, SIGSEGV, -1, "it ended on signal 11 (Segmentation fault)"},
      {kAbort, WorkerOutcome::Ended, SIGABRT, -1, "it ended on signal 6 (Aborted)"},
      {kExit, WorkerOutcome::Ended, 0, 7, "it exited with code 7"},
      {kHang, WorkerOutcome::TimedOut, SIGKILL, -1, "it did not finish within 0.3 s"},
  };
  WorkerProcess worker(Serve);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.described);
    WorkerMessage answer;
    ASSERT_EQ(Call(worker, kPid, "", &answer).end, WorkerOutcome::Answered);
    const pid_t before = worker.Pid();
    WorkerOutcome outcome = Call(worker, c.kind, "", &answer, 300);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.signal, c.signal);
    EXPECT_EQ(outcome.exitCode, c.exitCode);
    EXPECT_EQ(DescribeWorkerEnd(outcome, 300), c.described);
    EXPECT_EQ(worker.Pid(), -1);
    EXPECT_TRUE(Gone(before));
    ASSERT_EQ(Call(worker, kPid, "", &answer).end, WorkerOutcome::Answered);
    EXPECT_NE(worker.Pid(), before);
  }
}

TEST(WorkerProcess, AWorkerKilledWhileIdleIsReplacedWithoutAFailure) {
  WorkerProcess worker(Serve);
  WorkerMessage answer;
  ASSERT_EQ(Call(worker, kPid, "", &answer).end, WorkerOutcome::Answered);
  const pid_t first = worker.Pid();
  kill(first, SIGKILL);
  for (int i = 0; i < 500 && kill(first, 0) == 0; ++i) {
    siginfo_t info{};
    if (waitid(P_PID, (id_t)first, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == first) break;
    usleep(1000);
  }
  ASSERT_EQ(Call(worker, kEcho, "again", &answer).end, WorkerOutcome::Answered);
  EXPECT_EQ(answer.bytes, "again");
  EXPECT_NE(worker.Pid(), first);
}

// A process forked from the owner (a program that forks, a test runner) starts a worker of its own
// instead of talking to its parent's, and leaves the parent's alone when it ends.
TEST(WorkerProcess, AForkedProcessUsesAWorkerOfItsOwn) {
  WorkerProcess worker(Serve);
  WorkerMessage answer;
  ASSERT_EQ(Call(worker, kPid, "", &answer).end, WorkerOutcome::Answered);
  const std::string parents = answer.bytes;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WorkerMessage mine;
    bool own = Call(worker, kPid, "", &mine).end == WorkerOutcome::Answered && mine.bytes != parents;
    worker.Stop();
    _exit(own ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(Call(worker, kPid, "", &answer).end, WorkerOutcome::Answered);
  EXPECT_EQ(answer.bytes, parents);
}

TEST(WorkerProcess, TheWorkerEndsWithItsOwner) {
  pid_t workerPid = -1;
  {
    WorkerProcess worker(Serve);
    WorkerMessage answer;
    ASSERT_EQ(Call(worker, kPid, "", &answer).end, WorkerOutcome::Answered);
    workerPid = worker.Pid();
  }
  EXPECT_TRUE(Gone(workerPid));
  // An owner that dies without its destructor: the worker sees the socket close, or its parent die.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t owner = fork();
  ASSERT_GE(owner, 0);
  if (owner == 0) {
    WorkerProcess worker(Serve);
    WorkerMessage answer;
    Call(worker, kPid, "", &answer);
    const pid_t pid = worker.Pid();
    (void)!write(pipeEnds[1], &pid, sizeof pid);
    for (;;) pause();
  }
  close(pipeEnds[1]);
  ASSERT_EQ(read(pipeEnds[0], &workerPid, sizeof workerPid), (ssize_t)sizeof workerPid);
  close(pipeEnds[0]);
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  bool gone = false;
  for (int i = 0; i < 2000 && !gone; ++i) {
    gone = Gone(workerPid);
    if (!gone) usleep(1000);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
