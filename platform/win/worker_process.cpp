/*
 * Forks a helper process and trades framed messages with it over a socket pair. Call starts a
 * worker when none is running, sends the request with Write, then loops on Read, handing questions
 * to the callback and writing its replies until an answer arrives. The child stays in its serving
 * function on blocking WorkerChannel calls, while the parent's socket waits are bounded by one
 * deadline for the whole exchange. Once a worker is running, a call that gets no answer ends in
 * Reap, so no half-finished exchange is left on the socket for the next one.
 */
#include "platform/win/worker_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Larger messages are a broken worker: no request of ours comes near it.
constexpr uint32_t kMostMessageBytes = 512u << 20;

// Monotonic, so setting the system clock cannot move a deadline. For example, 2 s and 345678901 ns
// give 2345.
int64_t NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Kind first, then body length, both in host byte order, which suffices because the two ends are
// the same program on one machine. The length must fit 32 bits.
void PutHeader(const WorkerMessage& message, unsigned char header[8]) {
  uint32_t words[2] = {message.kind, (uint32_t)message.bytes.size()};
  std::memcpy(header, words, 8);
}

// The child's start: it dies with its parent, a crash ends it quietly (no core file, no handler of
// the parent's that would note the signal and go on), Ctrl+C at the terminal leaves it to the
// parent's close, and it holds no descriptor of the parent's but its own end of the socket.
void BecomeWorker(int fd, pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The death signal is armed only from the prctl on. A parent that died between fork and that
  // call would never trigger it, but the child then has another parent, which this test notices.
  if (getppid() != parent) _exit(0);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
    sigaction(s, &plain, nullptr);
  struct sigaction ignore = plain;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, nullptr);
  sigset_t none;
  sigemptyset(&none);
  // The signal mask is inherited from the forking thread; a signal blocked there would otherwise
  // stay blocked here despite the default action.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // With fd 5 this closes 3 and 4, and the next call closes 6 and up. Descriptors 0 to 2 stay
  // open.
  if (fd > 3) close_range(3, (unsigned)fd - 1, 0);
  close_range((unsigned)fd + 1, ~0u, 0);
}

}  // namespace

bool WorkerChannel::Send(const WorkerMessage& message) {
  unsigned char header[8];
  PutHeader(message, header);
  const struct {
    const void* data;
    size_t size;
  } parts[2] = {{header, 8}, {message.bytes.data(), message.bytes.size()}};
  for (const auto& part : parts) {
    const char* at = static_cast<const char*>(part.data);
    size_t left = part.size;
    while (left > 0) {
      // MSG_NOSIGNAL turns a closed peer into a false return; SIGPIPE has its default action in
      // the child and would end it. A send may take only part of the data, hence the loop.
      ssize_t n = send(fd_, at, left, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n;
      left -= (size_t)n;
    }
  }
  return true;
}

bool WorkerChannel::Receive(WorkerMessage* message) {
  auto readAll = [this](void* data, size_t size) {
    char* at = static_cast<char*>(data);
    while (size > 0) {
      ssize_t n = recv(fd_, at, size, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += n;
      size -= (size_t)n;
    }
    return true;
  };
  uint32_t words[2];
  // The length is checked before resize, so a corrupt header cannot cause a huge allocation. On a
  // failure after this point the message is already partly overwritten.
  if (!readAll(words, 8) || words[1] > kMostMessageBytes) return false;
  message->kind = words[0];
  message->bytes.resize(words[1]);
  return readAll(message->bytes.data(), words[1]);
}

bool WorkerProcess::Start(int* error) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    *error = errno;
    return false;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    *error = errno;
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (child == 0) {
    // If the child kept the parent's end, its Receive would never see the socket close.
    close(ends[0]);
    BecomeWorker(ends[1], parent);
    WorkerChannel channel(ends[1]);
    serve_(channel);
    _exit(0);  // no exit handlers: they are the parent's
  }
  // The same holds here: with this copy open, the parent's recv would not report end of file when
  // the worker dies.
  close(ends[1]);
  // Affects the parent's end only; the child's end stays blocking, as WorkerChannel expects.
  fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
  fd_ = ends[0];
  pid_ = child;
  owner_ = parent;
  return true;
}

bool WorkerProcess::Write(const WorkerMessage& message, int64_t deadline) {
  unsigned char header[8];
  PutHeader(message, header);
  std::string bytes(reinterpret_cast<const char*>(header), 8);
  bytes += message.bytes;
  size_t done = 0;
  while (done < bytes.size()) {
    // Header and body go out as one run of bytes. The deadline is looked at only when the socket
    // buffer is full, so a write that never has to wait succeeds even after it.
    ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += (size_t)n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int64_t left = deadline - NowMs();
      pollfd p{fd_, POLLOUT, 0};
      if (left <= 0 || poll(&p, 1, (int)left) == 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool WorkerProcess::Read(WorkerMessage* message, int64_t deadline, bool* timedOut) {
  // target tells which part is being filled: the header until its 8 bytes are in, then the body.
  // An empty body has want 0 and returns on the next pass without a recv.
  std::string header, *target = &header;
  size_t want = 8;
  for (;;) {
    if (target->size() == want) {
      if (target == &message->bytes) return true;
      uint32_t words[2];
      std::memcpy(words, header.data(), 8);
      if (words[1] > kMostMessageBytes) return false;
      message->kind = words[0];
      message->bytes.clear();
      message->bytes.reserve(words[1]);
      target = &message->bytes;
      want = words[1];
      continue;
    }
    char buffer[65536];
    // Never asks beyond the current part, so bytes of a following message stay in the socket. For
    // a 100000-byte body the first request is 65536 bytes and, if that is filled, the next is
    // 34464.
    size_t asked = want - target->size() < sizeof buffer ? want - target->size() : sizeof buffer;
    ssize_t n = recv(fd_, buffer, asked, MSG_DONTWAIT);
    if (n > 0) {
      target->append(buffer, (size_t)n);
      continue;
    }
    // asked is at least 1 here, so 0 means the worker closed its end. timedOut stays as the caller
    // set it, which marks this as an end and not a timeout.
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    int64_t left = deadline - NowMs();
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, (int)left) == 0) {
      *timedOut = true;
      return false;
    }
  }
}

void WorkerProcess::Reap(WorkerOutcome* outcome, bool kill) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (pid_ <= 0) return;
  if (kill) ::kill(pid_, SIGKILL);
  int status = 0;
  pid_t reaped;
  // Waits without a time limit, so with kill false the worker must be about to end by itself. A
  // signal to the caller only restarts the wait.
  while ((reaped = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  if (outcome && reaped == pid_) {
    if (WIFSIGNALED(status)) outcome->signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome->exitCode = WEXITSTATUS(status);
  }
  pid_ = -1;
}

void WorkerProcess::Stop() {
  // Killing here would take the worker from the process that still uses it, and waitpid cannot
  // collect a process that is not a child. Only this copy of the descriptor is closed.
  if (pid_ > 0 && owner_ != getpid()) {  // a copy inherited through a fork: the worker is not ours
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    pid_ = -1;
    return;
  }
  Reap(nullptr, true);
}

WorkerOutcome WorkerProcess::Call(const WorkerMessage& request, int timeLimitMs,
                                  const WorkerQuestions& onMessage,
                                  WorkerMessage* answer) {
  WorkerOutcome outcome;
  if (pid_ > 0 && owner_ != getpid()) Stop();
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
    // It ended while idle (killed from outside, or with the thread that started it): start anew.
    pid_ = -1;
    // The child is already collected and its pid may be reused, so pid_ is cleared first and Reap
    // just closes the old socket.
    Reap(nullptr, false);
  }
  if (pid_ <= 0 && !Start(&outcome.error)) return outcome;
  // Taken after Start, so forking does not use up the limit. Time spent in onMessage counts, but a
  // running callback is not interrupted.
  const int64_t deadline = NowMs() + timeLimitMs;
  bool timedOut = false;
  bool broken = !Write(request, deadline);
  if (broken) timedOut = NowMs() >= deadline;
  while (!broken) {
    WorkerMessage message;
    if (!Read(&message, deadline, &timedOut)) break;
    if (message.kind >= kWorkerAnswer) {
      *answer = std::move(message);
      outcome.end = WorkerOutcome::Answered;
      return outcome;
    }
    std::vector<WorkerMessage> replies;
    bool handled = onMessage && onMessage(message, &replies);
    // After one failed write the remaining replies are skipped; if onMessage returned false, none
    // are sent.
    for (const WorkerMessage& reply : replies) handled = handled && Write(reply, deadline);
    if (!handled) {
      // Write and onMessage return only false, so the clock decides whether the failure counts as
      // a timeout.
      timedOut = NowMs() >= deadline;
      broken = true;
    }
  }
  outcome.end = timedOut ? WorkerOutcome::TimedOut : WorkerOutcome::Ended;
  Reap(&outcome, true);
  return outcome;
}

std::string DescribeWorkerEnd(const WorkerOutcome& outcome, int timeLimitMs) {
  char text[160];
  switch (outcome.end) {
    case WorkerOutcome::Answered: return "it answered";
    case WorkerOutcome::TimedOut:
      // The limit prints in seconds without trailing zeros: 2500 gives "2.5 s", 10000 gives "10
      // s".
      std::snprintf(text, sizeof text, "it did not finish within %g s", timeLimitMs / 1000.0);
      return text;
    case WorkerOutcome::NotStarted:
      std::snprintf(text, sizeof text, "it could not be started: %s", std::strerror(outcome.error));
      return text;
    case WorkerOutcome::Ended:
      // Reap sends SIGKILL itself after a failed call, so that signal does not tell why the worker
      // ended and the text stays general.
      if (outcome.signal > 0 && outcome.signal != SIGKILL) {
        std::snprintf(text, sizeof text, "it ended on signal %d (%s)", outcome.signal, strsignal(outcome.signal));
        return text;
      }
      if (outcome.exitCode >= 0) {
        std::snprintf(text, sizeof text, "it exited with code %d", outcome.exitCode);
        return text;
      }
      return "it ended";
  }
  return "it ended";
}
