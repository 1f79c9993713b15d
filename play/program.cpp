/*
 * Owns the one ProgramState behind a file-local pointer and offers the operations that allocate,
 * reset and edit it. ProgramAllocState comes first: while the pointer is null, the other
 * operations do nothing or report failure. ProgramCreateFunction appends a function and leaves the
 * making of its record to ProgramAllocFunction. ProgramReset empties the lines of the allocated
 * records and then calls ProgramRestart, which by itself clears only the position, the variables'
 * values and the call stack.
 */
#include "play/program.h"

#include <cstdio>
#include <cstring>

#include "core/frame_timing.h"
#include "model/model_store.h"

namespace {
std::unique_ptr<ProgramState> g_program;
}  // namespace

ProgramState* GetProgramState() { return g_program.get(); }

bool ProgramAllocState() {
  g_program = std::make_unique<ProgramState>();  // value-initialised: every field zero, pointers null
  return true;
}

void ProgramFreeState() { g_program.reset(); }

bool ProgramAllocFunction(int32_t index) {
  if (!g_program || index < 0 || index >= kProgramMaxFunctions) return false;
  // The assignment destroys the record held before, so a ProgramFunction pointer taken earlier for
  // this index goes stale.
  g_program->functions[index] = MakeZeroedRecord<ProgramFunction>();
  return true;
}

int32_t ProgramCreateFunction(const char* name) {
  if (!g_program) return -1;
  const int32_t index = g_program->functionCount;
  if (!ProgramAllocFunction(index)) return -1;
  std::snprintf(g_program->functions[index]->name, kProgramTextSize, "%s", name ? name : "");
  g_program->functionCount = index + 1;
  return index;
}

void ProgramReset() {
  ProgramState* p = g_program.get();
  if (!p) return;
  // With the count at zero the new function lands at index 0 and replaces that record; the others
  // stay allocated and are only emptied.
  p->functionCount = 0;
  ProgramCreateFunction("メイン");
  // Every line of every record emptied: no command, an empty text, literal arguments of zero (a
  // reference of -1 in every byte).
  for (std::unique_ptr<ProgramFunction>& function : p->functions) {
    if (!function) continue;
    function->lineCount = 0;
    std::memset(function->command, 0, sizeof function->command);
    std::memset(function->argument, 0, sizeof function->argument);
    // Zero would name variable 0, so a literal argument needs -1 here.
    std::memset(function->variableReference, 0xFF, sizeof function->variableReference);
    for (char* text : function->text) text[0] = '\0';
  }
  p->variableCount = 0;
  std::memset(p->spareText, 0, sizeof p->spareText);
  ProgramRestart();
  p->active = 0;
  DestroyAllModels();
}

void ProgramRestart() {
  ProgramState* p = g_program.get();
  if (!p) return;
  p->currentFunction = 0;
  p->currentLine = 0;
  for (int32_t i = 0; i < kProgramMaxVariables; ++i) {
    p->variableValue[i] = 0;
    p->variableText[i][0] = '\0';
  }
  p->depth = 0;
  for (int32_t i = 0; i < kProgramMaxDepth; ++i) p->returnFunction[i] = p->returnLine[i] = 0;
}

void ProgramAppendPoint(int32_t a, int32_t b, int32_t c) {
  ProgramState* p = g_program.get();
  if (!p || !IsStepAllowed() || p->pointCount >= kProgramPointCapacity - 1) return;
  p->points[p->pointCount] = {a, b, c};
  ++p->pointCount;
}

void ProgramCountLines(int32_t index) {
  if (!g_program || index < 0 || index >= kProgramMaxFunctions || !g_program->functions[index]) return;
  ProgramFunction& function = *g_program->functions[index];
  function.lineCount = 0;
  for (int32_t line = kProgramMaxLines - 1; line >= 0; --line)
    if (function.command[line] > 0) {
      function.lineCount = line + 1;
      break;
    }
}

void ProgramSetActive(int32_t active) {
  if (g_program) g_program->active = active;
}
