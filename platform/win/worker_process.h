// A child process forked from this one that serves requests over a socket, so that work inside a
// library that may crash, abort or hang ends the child instead of the caller. The child is this
// program itself (no other executable is needed) and is started at the first call, and again after
// it ended; it ends when its owner does.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct WorkerMessage {
  uint32_t kind = 0;
  std::string bytes;
};

// One end of the worker's socket, as the child's serving function sees it: blocking calls.
class WorkerChannel {
 public:
  explicit WorkerChannel(int fd) : fd_(fd) {}
  bool Send(const WorkerMessage& message);
  bool Receive(WorkerMessage* message);  // false when the other end has closed

 private:
  int fd_;
};

// How a call ended. Answered: *answer holds the worker's answer. Ended: the worker ended during the
// call (signal or exitCode tell how). TimedOut: it did not answer in time and was ended. NotStarted:
// no worker could be made (error holds errno).
struct WorkerOutcome {
  enum End { Answered, Ended, TimedOut, NotStarted } end = NotStarted;
  int signal = 0;     // the signal that ended the worker, 0 for none
  int exitCode = -1;  // its exit code when it exited, -1 when unknown
  int error = 0;
};

// Messages of kind kWorkerAnswer and above end a request; below it, the worker asks the caller
// something in the middle of one, and the caller's replies (none or more) go back to it.
constexpr uint32_t kWorkerAnswer = 0x40000000u;
using WorkerQuestions = std::function<bool(const WorkerMessage& question, std::vector<WorkerMessage>* replies)>;

class WorkerProcess {
 public:
  using Serve = void (*)(WorkerChannel& channel);  // runs in the child until Receive fails
  explicit WorkerProcess(Serve serve) : serve_(serve) {}
  ~WorkerProcess() { Stop(); }
  WorkerProcess(const WorkerProcess&) = delete;
  WorkerProcess& operator=(const WorkerProcess&) = delete;

  // Sends request and waits, at most timeLimitMs in all, for a message of kind kWorkerAnswer or
  // above, handing the ones below it to onMessage on the way (false from onMessage ends the worker
  // as a failure). After anything but an answer the worker is ended and reaped; the next call
  // starts a new one.
  WorkerOutcome Call(const WorkerMessage& request, int timeLimitMs, const WorkerQuestions& onMessage,
                     WorkerMessage* answer);
  void Stop();  // ends the worker now (the next call starts another)
  pid_t Pid() const { return pid_; }

 private:
  bool Start(int* error);
  bool Write(const WorkerMessage& message, int64_t deadline);
  bool Read(WorkerMessage* message, int64_t deadline, bool* timedOut);
  void Reap(WorkerOutcome* outcome, bool kill);

  Serve serve_;
  pid_t pid_ = -1;
  pid_t owner_ = -1;  // the process that forked it: a process forked from that one starts its own
  int fd_ = -1;
};

// "signal 11, Segmentation fault", "exit code 1", "no answer within 10 s": how a call that did not
// answer ended, for a message.
std::string DescribeWorkerEnd(const WorkerOutcome& outcome, int timeLimitMs);
