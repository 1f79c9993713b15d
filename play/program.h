// The one compiled program in memory ("Program.QZS"): its functions of numbered command lines, its
// 100 float variables and its call stack, and the interpreter that runs a bounded number of lines
// per update step.
#pragma once
#include <cstdint>
#include <memory>

#include "core/zeroed_array.h"

constexpr int32_t kProgramMaxVariables = 100;
constexpr int32_t kProgramMaxFunctions = 100;
constexpr int32_t kProgramMaxLines = 1000;       // per function
constexpr int32_t kProgramMaxDepth = 100;        // nested calls
constexpr int32_t kProgramLinesPerStep = 1000;   // lines one ProgramRun may run
constexpr int32_t kProgramArguments = 5;
constexpr int32_t kProgramTextSize = 256;        // texts of at most 255 bytes and a terminator
constexpr int32_t kProgramPointCapacity = 1024;  // at most 1023 entries are filled
constexpr int32_t kProgramSpareTexts = 1024;
constexpr int32_t kQzsCurrentVersion = 2003050;

// The command of a line. Commands 0 to 2 and above 22 do nothing.
enum class ProgramCommand : int32_t {
  kSetVariable = 3,      // variable[int(a0)] = a2
  kCalculate = 4,        // variable[reference 0] = A2 op A4
  kCompare = 5,          // int(A1) against int(A3); on failure go to line int(a4)
  kPrintText = 6,        // the text at (int(a0), int(a1))
  kLoadPicture = 7,      // the text into picture entry int(a0)
  kAppendPoint = 8,      // (int(a1), int(A2), int(a3))
  kLoadModel = 9,        // the text into model slot int(a1), at once
  kSetPosition = 10,     // scene object int(a1)
  kSetRotation = 11,
  kSetScale = 12,
  kSetLightFlag = 13,    // model slot int(a1)
  kSetMotion = 14,
  kSetRenderType = 15,
  kSetCameraEye = 16,
  kSetCameraTarget = 17,
  kSetLightPosition = 18,
  kKeyBranch = 19,       // key int(a1) down: next line, else go to line int(a2)
  kChangeFolder = 20,
  kCall = 21,            // function int(a0), line int(a1); a call when a2 is exactly 1.0
  kEndStep = 22,
};

// Both records come from zeroed memory (core/zeroed_array.h): a function's tables are 320 KB, of
// which the lines of most programs write a few pages, and every start makes one for each function
// of its file; the sanitizer build keeps the freed records for the next start instead of mapping
// and shadowing fresh pages for each.
struct ProgramFunction : FromZeroedMemory {
  char name[kProgramTextSize];
  int32_t lineCount;  // at most 1000; the lines beyond it hold command 0
  int32_t command[kProgramMaxLines];
  float argument[kProgramMaxLines][kProgramArguments];
  char text[kProgramMaxLines][kProgramTextSize];
  int32_t spare[kProgramMaxLines][kProgramArguments];
  // -1: argument n is the literal value; 0 or more: the value of that variable replaces it.
  int32_t variableReference[kProgramMaxLines][kProgramArguments];
};

struct ProgramPoint {
  int32_t a, b, c;
};

struct ProgramState : FromZeroedMemory {
  ProgramPoint points[kProgramPointCapacity];
  int32_t pointCount;
  std::unique_ptr<ProgramFunction> functions[kProgramMaxFunctions];  // null until allocated
  int32_t functionCount;
  int32_t variableCount;
  char variableName[kProgramMaxVariables][kProgramTextSize];
  int32_t variableType[kProgramMaxVariables];  // 0 number, 1 text
  float variableValue[kProgramMaxVariables];   // the only variable data commands use
  char variableText[kProgramMaxVariables][kProgramTextSize];
  char spareText[kProgramSpareTexts][kProgramTextSize];
  int32_t returnFunction[kProgramMaxDepth];
  int32_t returnLine[kProgramMaxDepth];
  int32_t depth;
  int32_t running;   // 1 while ProgramRun executes lines in the current step
  int32_t active;    // 1 after the start-up's load, 0 once the program ended; nothing reads it
  int32_t currentFunction;
  int32_t currentLine;  // 0-based: the next line to run
};

ProgramState* GetProgramState();               // null until ProgramAllocState
bool ProgramAllocState();                      // a new zero-filled state becomes the current program
void ProgramFreeState();                       // no program afterwards (tests, shutdown)
bool ProgramAllocFunction(int32_t index);      // a zero-filled record replaces function index
int32_t ProgramCreateFunction(const char* name);  // function number function count; its number or -1
void ProgramReset();                           // an empty program with one function "メイン"
bool ProgramLoad(const char* name);            // reads "Program.QZS" of the current folder; false when unread
void ProgramRestart();                         // first line, variables cleared, call stack empty
void ProgramAppendPoint(int32_t a, int32_t b, int32_t c);
void ProgramCountLines(int32_t index);         // line count = 1 + the last line with a command above 0
void ProgramSetActive(int32_t active);
int32_t ProgramFileVersion();                  // the version word of the last file read (2003050 before)
void ProgramRun();                             // one update step: at most 1000 lines
