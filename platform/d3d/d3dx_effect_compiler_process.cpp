/*
 * Packs each glslang job into a message, has a worker process do it and turns the answer into a
 * GlslangRun. ServeCompiles is the worker's loop and reads the fields in the order the Run
 * functions wrote them. While it preprocesses, it sends header questions back, which AnswerHeaders
 * settles with the caller's GlslangHeaders before the final result arrives. The worker, the time
 * limit and the test settings are shared, so every public function here holds g_lock for its whole
 * length.
 */
#include "platform/d3d/d3dx_effect_compiler_process.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/worker_process.h"

namespace {

// Messages between the caller and the compiler's process.
enum : uint32_t {
  // The lists give the order in which the fields are written and read. There are no tags in the
  // bytes, so both ends must change together.
  kPreprocess = 1,  // text, file name, preamble
  kCompile = 2,     // source, entry, file name, pixel
  kAskHeader = 3,   // from the compiler: system, name, includer, depth
  kHeader = 4,      // to it: found, id, found name, text
  kCloseHeader = 5,  // from it: id (no reply)
  kResult = kWorkerAnswer,  // ok, text (output or log), SPIR-V words
};

// Fields in native order: both ends are this program.
void PutU32(std::string* out, uint32_t value) { out->append(reinterpret_cast<const char*>(&value), 4); }
// The length goes first, so a text may hold newlines or zero bytes: "ab" takes six bytes, four for
// the size and two for itself.
void PutText(std::string* out, const std::string& text) {
  PutU32(out, (uint32_t)text.size());
  *out += text;
}

// Reads fields in order. The first short read clears ok for good and later reads give 0 or an
// empty text, so a caller can read several and test ok once. It refers to the bytes, which must
// outlive it.
struct Fields {
  const std::string& bytes;
  size_t at = 0;
  bool ok = true;
  uint32_t U32() {
    uint32_t value = 0;
    // The position is compared first so that the subtraction cannot wrap around.
    if (at > bytes.size() || bytes.size() - at < 4) ok = false;
    if (!ok) return 0;
    std::memcpy(&value, bytes.data() + at, 4);
    at += 4;
    return value;
  }
  std::string Text() {
    uint32_t size = U32();
    if (!ok || bytes.size() - at < size) {  // U32 left at within bytes
      ok = false;
      return std::string();
    }
    std::string text = bytes.substr(at, size);
    at += size;
    return text;
  }
};

std::mutex g_lock;  // one job at a time: glslang's tables are shared, and so is the process
int g_timeLimitMs = kEffectCompileTimeLimitMs;
bool g_inProcess = false;
int g_fault = 0;  // a test's: read by compiler processes forked after it was set

// Runs in the worker at each request: 1 is a segmentation fault, 2 an abort, 3 a hang that lasts
// until the worker is ended.
void HaveInjectedFault() {
  if (g_fault == 1) raise(SIGSEGV);
  if (g_fault == 2) std::abort();
  if (g_fault == 3)
    for (;;) pause();
}

// The compiler process's headers: each one asked of the caller.
class AskedHeaders final : public GlslangHeaders {
 public:
  explicit AskedHeaders(WorkerChannel* channel) : channel_(channel) {}
  bool Open(bool system, const std::string& name, const std::string& includer, size_t depth, int* id,
            std::string* foundName, std::string* text) override {
    WorkerMessage ask{kAskHeader, {}};
    PutU32(&ask.bytes, system);
    PutText(&ask.bytes, name);
    PutText(&ask.bytes, includer);
    PutU32(&ask.bytes, (uint32_t)depth);
    WorkerMessage reply;
    // With no usable reply the worker cannot go on, so it ends. _exit is used because a forked
    // child should not run the exit handlers and static destructors it inherited.
    if (!channel_->Send(ask) || !channel_->Receive(&reply) || reply.kind != kHeader) _exit(3);
    Fields f{reply.bytes};
    bool found = f.U32() != 0;
    *id = (int)f.U32();
    *foundName = f.Text();
    *text = f.Text();
    if (!f.ok) _exit(3);
    return found;
  }
  void Close(int id) override {
    WorkerMessage close{kCloseHeader, {}};
    PutU32(&close.bytes, (uint32_t)id);
    // Nothing is received here: a close has no reply, and waiting for one would hang both sides.
    if (!channel_->Send(close)) _exit(3);
  }

 private:
  WorkerChannel* channel_;
};

// The compiler process: one job per request until the caller closes its end.
void ServeCompiles(WorkerChannel& channel) {
  WorkerMessage request;
  while (channel.Receive(&request)) {
    HaveInjectedFault();
    Fields f{request.bytes};
    WorkerMessage result{kResult, {}};
    bool ok = false;
    std::string text;
    std::vector<unsigned> spirv;
    if (request.kind == kPreprocess) {
      // Declarators are initialized from left to right, so the three reads follow the order of the
      // message.
      std::string source = f.Text(), fileName = f.Text(), preamble = f.Text();
      // Returning ends the loop without an answer, as for an unknown kind below.
      if (!f.ok) return;
      AskedHeaders headers(&channel);
      std::string log;
      ok = GlslangPreprocess(source, fileName, preamble, &headers, &text, &log);
      // The result has one text field: the output on success, the log on refusal.
      if (!ok) text = log;
    } else if (request.kind == kCompile) {
      GlslangShader shader;
      shader.source = f.Text();
      shader.entry = f.Text();
      shader.fileName = f.Text();
      shader.pixel = f.U32() != 0;
      if (!f.ok) return;
      ok = GlslangCompile(shader, &spirv, &text);
    } else {
      return;
    }
    PutU32(&result.bytes, ok);
    PutText(&result.bytes, text);
    // The words carry no count; the reader takes all that remains after the text. A preprocess job
    // adds none.
    result.bytes.append(reinterpret_cast<const char*>(spirv.data()), spirv.size() * sizeof(unsigned));
    if (!channel.Send(result)) return;
  }
}

// Made at first use and kept for the program's life. The callers here hold g_lock.
WorkerProcess& CompilerProcess() {
  static WorkerProcess process(ServeCompiles);
  return process;
}

// The caller's side of a header question: the caller's own lookup, asked here.
bool AnswerHeaders(GlslangHeaders* headers, const WorkerMessage& question, std::vector<WorkerMessage>* replies) {
  Fields f{question.bytes};
  if (question.kind == kCloseHeader) {
    int id = (int)f.U32();
    if (!f.ok) return false;
    if (headers) headers->Close(id);
    return true;
  }
  if (question.kind != kAskHeader) return false;
  bool system = f.U32() != 0;
  std::string name = f.Text(), includer = f.Text();
  size_t depth = f.U32();
  if (!f.ok) return false;
  int id = -1;
  std::string foundName, text;
  // Null headers answer every question with not found. The id then stays -1, travels as an
  // unsigned number and is cast back to -1 in the worker.
  bool found = headers && headers->Open(system, name, includer, depth, &id, &foundName, &text);
  WorkerMessage reply{kHeader, {}};
  PutU32(&reply.bytes, found);
  PutU32(&reply.bytes, (uint32_t)id);
  PutText(&reply.bytes, foundName);
  PutText(&reply.bytes, text);
  replies->push_back(std::move(reply));
  return true;
}

// One job in the compiler's process; the text of its result (output or log) in *text.
GlslangRun Run(const WorkerMessage& request, const std::string& fileName, GlslangHeaders* headers, std::string* text,
               std::vector<unsigned>* spirv) {
  WorkerMessage answer;
  WorkerOutcome outcome = CompilerProcess().Call(
      request, g_timeLimitMs,
      [headers](const WorkerMessage& question, std::vector<WorkerMessage>* replies) {
        return AnswerHeaders(headers, question, replies);
      },
      &answer);
  Fields f{answer.bytes};
  // The flag is read first, then the text, which leaves f.at at the first SPIR-V word. With 40
  // bytes left there are 10 words.
  bool ok = outcome.end == WorkerOutcome::Answered && f.U32() != 0;
  std::string body = f.Text();
  size_t words = f.ok ? (answer.bytes.size() - f.at) / sizeof(unsigned) : 0;
  if (outcome.end != WorkerOutcome::Answered || !f.ok) {
    // Ending the worker keeps its doubtful state away from the next job.
    if (outcome.end == WorkerOutcome::Answered) CompilerProcess().Stop();  // an answer we cannot read
    *text = fileName + ": error: the HLSL compiler failed on this file (" + DescribeWorkerEnd(outcome, g_timeLimitMs) +
            ")";
    return GlslangRun::Failed;
  }
  *text = std::move(body);
  // Null for a preprocess job. Otherwise it is resized even on refusal, so old words do not stay
  // behind.
  if (spirv) {
    spirv->resize(words);
    // Copied bytewise because the words follow a text of any length and may not be aligned.
    if (words) std::memcpy(spirv->data(), answer.bytes.data() + f.at, words * sizeof(unsigned));
  }
  return ok ? GlslangRun::Done : GlslangRun::Refused;
}

}  // namespace

GlslangRun RunGlslangPreprocess(const std::string& text, const std::string& fileName, const std::string& preamble,
                                GlslangHeaders* headers, std::string* out, std::string* log) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Run directly, the job has no time limit and cannot end as Failed; a crash of the library is
  // then the program's own.
  if (g_inProcess) return GlslangPreprocess(text, fileName, preamble, headers, out, log) ? GlslangRun::Done
                                                                                          : GlslangRun::Refused;
  WorkerMessage request{kPreprocess, {}};
  PutText(&request.bytes, text);
  PutText(&request.bytes, fileName);
  PutText(&request.bytes, preamble);
  std::string result;
  // The one text goes either to *out or to *log; the other is left as it was.
  GlslangRun run = Run(request, fileName, headers, &result, nullptr);
  *(run == GlslangRun::Done ? out : log) = std::move(result);
  return run;
}

GlslangRun RunGlslangCompile(const GlslangShader& shader, std::vector<unsigned>* spirv, std::string* log) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_inProcess) return GlslangCompile(shader, spirv, log) ? GlslangRun::Done : GlslangRun::Refused;
  WorkerMessage request{kCompile, {}};
  PutText(&request.bytes, shader.source);
  PutText(&request.bytes, shader.entry);
  PutText(&request.bytes, shader.fileName);
  PutU32(&request.bytes, shader.pixel);
  std::string result;
  GlslangRun run = Run(request, shader.fileName, nullptr, &result, spirv);
  // On success the text is dropped and *log is not touched.
  if (run != GlslangRun::Done) *log = std::move(result);
  return run;
}

void D3DXSetEffectCompileTimeLimit(int ms) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Zero or a negative limit brings the default back.
  g_timeLimitMs = ms > 0 ? ms : kEffectCompileTimeLimitMs;
}

void D3DXRunEffectCompilesInProcess(bool inProcess) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_inProcess = inProcess;
}

void D3DXInjectEffectCompilerFault(int fault) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_fault = fault;
  // A running worker still has the old value in its own memory, so it is stopped and the next job
  // gets a new fork that sees this one.
  CompilerProcess().Stop();
}

int D3DXEffectCompilerProcessId() {
  // Waits for a job in progress, so the answer does not change while it is read.
  std::lock_guard<std::mutex> guard(g_lock);
  return (int)CompilerProcess().Pid();
}
