// The .QZS reader. The file carries no magic and no limits of its own, so everything it says is
// checked here: counts beyond the records' sizes are read and dropped, texts are cut to their
// 255-byte fields, and a file that ends early keeps every record that was read whole.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/frame_timing.h"
#include "core/log.h"
#include "platform/win/byte_cursor.h"
#include "platform/win/files.h"
#include "play/program.h"

namespace {

constexpr char kProgramFileName[] = "Program.QZS";
int32_t g_qzsVersion = kQzsCurrentVersion;

struct VariableRecord {
  char name[kProgramTextSize];
  int32_t type;
  float value;
  char text[kProgramTextSize];
};

bool ReadVariable(ByteCursor& in, VariableRecord* v) {
  if (!in.ReadTextOrRest(v->name) || !in.Read(&v->type)) return false;
  if (v->type == 0) return in.Read(&v->value);
  if (v->type == 1) return in.ReadTextOrRest(v->text);
  return true;
}

struct LineRecord {
  int32_t command;
  float argument[kProgramArguments];
  char text[kProgramTextSize];
  int32_t spare[kProgramArguments];
  int32_t variableReference[kProgramArguments];
};

bool ReadLine(ByteCursor& in, LineRecord* line) {
  if (!in.Read(&line->command)) return false;
  for (float& a : line->argument)
    if (!in.Read(&a)) return false;
  if (!in.ReadTextOrRest(line->text)) return false;
  for (int32_t& s : line->spare)
    if (!in.Read(&s)) return false;
  for (int32_t& r : line->variableReference)
    if (!in.Read(&r)) return false;
  return true;
}

void StoreLine(ProgramFunction* function, int32_t index, const LineRecord& line) {
  function->command[index] = line.command;
  std::memcpy(function->argument[index], line.argument, sizeof line.argument);
  std::memcpy(function->text[index], line.text, sizeof line.text);
  std::memcpy(function->spare[index], line.spare, sizeof line.spare);
  std::memcpy(function->variableReference[index], line.variableReference, sizeof line.variableReference);
}

void ReadVariables(ByteCursor& in, ProgramState* p, bool* dropped) {
  int32_t count = 0;
  if (!in.Read(&count)) return;
  p->variableCount = 0;
  VariableRecord v;
  for (int32_t i = 0; i < count; ++i) {
    v = VariableRecord{};
    if (!ReadVariable(in, &v)) return;
    if (i >= kProgramMaxVariables) {
      *dropped = true;  // read to stay in step with the file, then dropped
      continue;
    }
    std::memcpy(p->variableName[i], v.name, sizeof v.name);
    p->variableType[i] = v.type;
    p->variableValue[i] = v.value;
    std::memcpy(p->variableText[i], v.text, sizeof v.text);
    p->variableCount = i + 1;
  }
}

// Function 0 keeps the record the start-up made; functions 1 to 99 get new zero-filled records.
ProgramFunction* FunctionRecord(ProgramState* p, int32_t index) {
  if (index > 0 || !p->functions[0]) ProgramAllocFunction(index);
  return p->functions[index].get();
}

void ReadFunctions(ByteCursor& in, ProgramState* p, bool* dropped) {
  int32_t count = 0;
  if (!in.Read(&count)) return;
  if (count > kProgramMaxFunctions) {
    *dropped = true;  // nothing follows the functions, so the surplus is simply not read
    count = kProgramMaxFunctions;
  }
  LineRecord line;
  for (int32_t i = 0; i < count; ++i) {
    ProgramFunction* function = FunctionRecord(p, i);
    function->lineCount = 0;
    int32_t lines = 0;
    if (!in.ReadTextOrRest(function->name) || !in.Read(&lines)) return;
    if (i + 1 > p->functionCount) p->functionCount = i + 1;
    for (int32_t l = 0; l < lines; ++l) {
      line = LineRecord{};
      if (!ReadLine(in, &line)) return;
      if (l >= kProgramMaxLines) {
        *dropped = true;
        continue;
      }
      StoreLine(function, l, line);
      function->lineCount = l + 1;
    }
  }
}

}  // namespace

int32_t ProgramFileVersion() { return g_qzsVersion; }

bool ProgramLoad(const char*) {
  ProgramState* p = GetProgramState();
  if (!p) return false;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(kProgramFileName, &bytes)) return false;
  p->functionCount = 1;  // a file that ends after its variables keeps one function
  // A text past the end of the file keeps what is left of it; records past the limits are dropped.
  ByteCursor in(bytes.data(), bytes.size());
  bool dropped = false;
  int32_t version = 0;
  if (in.Skip(4) && in.Read(&version)) g_qzsVersion = version;
  ReadVariables(in, p, &dropped);
  ReadFunctions(in, p, &dropped);
  if (in.ended()) Log("*** Load Error *** %s の途中でファイルが終わっています。", kProgramFileName);
  if (in.textCut() || dropped) Log("*** Load Error *** %s の上限を超える部分を読み飛ばしました。", kProgramFileName);
  TimerResetRequest();
  return true;
}
