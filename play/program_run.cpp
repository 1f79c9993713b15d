// The interpreter: runs lines of the current function from the current position until a line ends
// the step, the program ends, or 1000 lines have run. Every index a line names (variables,
// pictures, keys, objects, models, functions, lines) is checked; one outside its table does
// nothing, and a value that does not truncate to an int32 counts as outside every table.
#include <climits>
#include <cmath>

#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/file_helper.h"
#include "core/model_records.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/motion.h"
#include "play/program.h"
#include "render/picture_store.h"
#include "render/scene_light.h"
#include "render/text_font.h"

namespace {

// int(x): truncation towards zero, refused for NaN, infinities and values outside int32.
bool Truncate(float x, int32_t* out) {
  const double v = x;
  if (!(v > static_cast<double>(INT32_MIN) - 1.0 && v < static_cast<double>(INT32_MAX) + 1.0)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool IsVariableIndex(int32_t i) { return i >= 0 && i < kProgramMaxVariables; }

class LineRunner {
 public:
  LineRunner(ProgramState* p, const ProgramFunction& f, int32_t line) : p_(p), f_(f), line_(line) {}

  // aN: the stored argument.
  float a(int n) const { return f_.argument[line_][n]; }
  bool aInt(int n, int32_t* out) const { return Truncate(a(n), out); }

  // AN: the variable named by reference N, or aN when the reference is negative. False for a
  // reference past the variables.
  bool A(int n, float* out) const {
    const int32_t reference = f_.variableReference[line_][n];
    if (reference < 0) {
      *out = a(n);
      return true;
    }
    if (!IsVariableIndex(reference)) return false;
    *out = p_->variableValue[reference];
    return true;
  }
  bool AInt(int n, int32_t* out) const {
    float v = 0;
    return A(n, &v) && Truncate(v, out);
  }
  bool A3(int first, float* x, float* y, float* z) const { return A(first, x) && A(first + 1, y) && A(first + 2, z); }

  const char* text() const { return f_.text[line_]; }
  int32_t reference(int n) const { return f_.variableReference[line_][n]; }

 private:
  ProgramState* p_;
  const ProgramFunction& f_;
  int32_t line_;
};

ProgramFunction* Function(ProgramState* p, int32_t index) {
  if (index < 0 || index >= kProgramMaxFunctions) return nullptr;
  return p->functions[index].get();
}

// The program ends and stays ended: the position moves past the end of function 0 with an empty
// call stack, so every later call ends at once as a program that ran out does.
void EndProgram(ProgramState* p) {
  p->active = 0;
  p->running = 0;
  p->depth = 0;
  p->currentFunction = 0;
  p->currentLine = kProgramMaxLines;
}

// The next line run is line target of the current function. A target outside every function's
// lines behaves as the end of the function.
void GoToLine(ProgramState* p, int32_t target) {
  if (target < 0 || target >= kProgramMaxLines) target = kProgramMaxLines;
  p->currentLine = target - 1;  // the step after the command adds one
}

void GoToLineOperand(ProgramState* p, const LineRunner& line, int n) {
  int32_t target = -1;
  if (!line.aInt(n, &target)) target = -1;
  GoToLine(p, target);
}

void Calculate(ProgramState* p, const LineRunner& line) {
  const int32_t destination = line.reference(0);
  float left = 0, right = 0;
  int32_t op = 0;
  if (!IsVariableIndex(destination) || !line.A(2, &left) || !line.A(4, &right) || !line.aInt(3, &op)) return;
  float result = 0;
  switch (op) {
    case 1: result = left + right; break;
    case 2: result = left - right; break;
    case 3: result = left * right; break;
    case 4: result = left / right; break;
    case 5: {
      int32_t dividend = 0, divisor = 0;
      if (!Truncate(left, &dividend) || !Truncate(right, &divisor)) return;
      if (divisor == 0 || (dividend == INT32_MIN && divisor == -1)) return;
      result = static_cast<float>(dividend % divisor);
      break;
    }
    default: return;
  }
  p->variableValue[destination] = result;
}

void Compare(ProgramState* p, const LineRunner& line) {
  int32_t left = 0, right = 0, code = 0;
  if (!line.AInt(1, &left) || !line.AInt(3, &right)) return;
  if (!line.aInt(2, &code)) return;  // not a code: as another code, the next line
  bool holds = true;
  if (code == 0) holds = left == right;
  else if (code == 1) holds = left > right;
  else if (code == 2) holds = left < right;
  if (!holds) GoToLineOperand(p, line, 4);
}

void Call(ProgramState* p, const LineRunner& line) {
  int32_t function = -1;
  if (!line.aInt(0, &function) || !Function(p, function)) {
    EndProgram(p);
    return;
  }
  if (line.a(2) == 1.0f) {
    if (p->depth >= kProgramMaxDepth) {
      p->active = 0;
      p->running = 0;  // the jump is still made: the next step continues at its target
    } else {
      p->returnFunction[p->depth] = p->currentFunction;
      p->returnLine[p->depth] = p->currentLine;
      ++p->depth;
    }
  }
  p->currentFunction = function;
  GoToLineOperand(p, line, 1);
}

CHARA_OBJECT* ObjectOperand(const LineRunner& line) {
  int32_t index = -1;
  return line.aInt(1, &index) ? Chara_Get(index) : nullptr;
}

Model3* ModelOperand(const LineRunner& line) {
  int32_t slot = -1;
  return line.aInt(1, &slot) ? GetModel(slot) : nullptr;
}

void RunCommand(ProgramState* p, int32_t command, const LineRunner& line) {
  float x = 0, y = 0, z = 0;
  int32_t i = 0, j = 0, k = 0;
  switch (static_cast<ProgramCommand>(command)) {
    case ProgramCommand::kSetVariable:
      if (line.aInt(0, &i) && IsVariableIndex(i)) p->variableValue[i] = line.a(2);
      break;
    case ProgramCommand::kCalculate:
      Calculate(p, line);
      break;
    case ProgramCommand::kCompare:
      Compare(p, line);
      break;
    case ProgramCommand::kPrintText:
      if (line.aInt(0, &i) && line.aInt(1, &j)) PrintText(i, j, "%s", line.text());
      break;
    case ProgramCommand::kLoadPicture:
      if (line.aInt(0, &i) && i >= 0 && i < kPictureHandleCount) LoadPicture(&g_pictureHandles[i], line.text());
      break;
    case ProgramCommand::kAppendPoint:
      if (line.aInt(1, &i) && line.AInt(2, &j) && line.aInt(3, &k)) ProgramAppendPoint(i, j, k);
      break;
    case ProgramCommand::kLoadModel:
      if (line.aInt(1, &i) && i >= -1 && i < kModelStoreSlots) LoadModelFile(i, line.text());
      break;
    case ProgramCommand::kSetPosition:
      if (line.A3(2, &x, &y, &z)) Chara_SetPos(ObjectOperand(line), x, y, z);
      break;
    case ProgramCommand::kSetRotation:
      if (line.A3(2, &x, &y, &z)) Chara_SetRot(ObjectOperand(line), x, y, z);
      break;
    case ProgramCommand::kSetScale:
      if (line.A3(2, &x, &y, &z)) Chara_SetScale(ObjectOperand(line), x, y, z);
      break;
    case ProgramCommand::kSetLightFlag:
      if (line.A(2, &x)) SetModelLightFlag(ModelOperand(line), x != 0 ? 1 : 0);
      break;
    case ProgramCommand::kSetMotion:
      if (line.AInt(2, &i)) SetMotion(ModelOperand(line), i);
      break;
    case ProgramCommand::kSetRenderType:
      if (line.AInt(2, &i)) SetRenderType(ModelOperand(line), i);
      break;
    case ProgramCommand::kSetCameraEye:
      if (line.A3(1, &x, &y, &z)) SetCameraEye(x, y, z);
      break;
    case ProgramCommand::kSetCameraTarget:
      if (line.A3(1, &x, &y, &z)) SetCameraTarget(x, y, z);
      break;
    case ProgramCommand::kSetLightPosition:
      if (line.A3(1, &x, &y, &z)) SetLightPosition(x, y, z);
      break;
    case ProgramCommand::kKeyBranch:
      if (line.aInt(1, &i) && i >= 0 && i < 256 && g_engineMain.keyDown[i] == 0) GoToLineOperand(p, line, 2);
      break;
    case ProgramCommand::kChangeFolder:
      FileHelper::ChangeFolder(line.text());
      break;
    case ProgramCommand::kCall:
      Call(p, line);
      break;
    case ProgramCommand::kEndStep:
      p->running = 0;
      break;
    default:
      break;
  }
}

}  // namespace

void ProgramRun() {
  ProgramState* p = GetProgramState();
  if (!p) return;
  p->running = 1;
  int32_t linesRun = 0;
  while (p->running == 1) {
    if (++linesRun > kProgramLinesPerStep) {
      p->running = 0;
      break;
    }
    ProgramFunction* function = Function(p, p->currentFunction);
    if (!function) {
      EndProgram(p);
      break;
    }
    if (p->currentLine < 0 || p->currentLine >= function->lineCount) {
      if (p->currentFunction == 0) {
        p->active = 0;
        p->running = 0;
        break;
      }
      if (p->depth <= 0) {  // reached through a plain jump: there is nowhere to return to
        EndProgram(p);
        break;
      }
      --p->depth;
      p->currentFunction = p->returnFunction[p->depth];
      p->currentLine = p->returnLine[p->depth] + 1;
      function = Function(p, p->currentFunction);
      if (!function) {
        EndProgram(p);
        break;
      }
    }
    // A line resumed past its function's end holds command 0: nothing runs, and the next pass
    // returns or ends again.
    const int32_t line = p->currentLine;
    if (line >= 0 && line < function->lineCount && line < kProgramMaxLines)
      RunCommand(p, function->command[line], LineRunner(p, *function, line));
    ++p->currentLine;
  }
}
