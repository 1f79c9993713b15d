/*
 * Checks how the program interpreter moves through lines: step limits, arithmetic, branches, calls
 * and bad operands. Small helpers build lines for the commands under test, the builder turns them
 * into a file image, and the fixture starts it and runs a chosen number of update steps. Variables
 * serve as the trace of what ran, while the state's active, currentLine and depth fields show
 * where and how the run stopped. Start has to come before Steps and Var, since both work on the
 * program it loaded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "program_fixture.h"
#include "qzs_builder.h"
#include "render/picture_store.h"

namespace {

// Neither NaN nor infinity has an int32 value, so these operands test the places where a float is
// turned into an index, a line or an integer operand.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

QzsLine Set(int variable, float value) { return Line(3, {static_cast<float>(variable), 0, value}); }
// The destination is the variable reference of argument 0, not its literal, which stays 0. That is
// why a destination of -1, the mark for "no reference", leaves the result without a place to go.
QzsLine Calc(int destination, float left, float op, float right) {
  return Ref(Line(4, {0, 0, left, op, right}), 0, destination);
}
// Code 0 tests for equal, 1 for greater and 2 for less, after truncating both sides. The target is
// the line taken when the comparison fails, not when it holds.
QzsLine Compare(float left, float code, float right, float target) { return Line(5, {0, left, code, right, target}); }
// Flag 1 makes the jump a call that returns to the line after it; 0.5 still counts as a plain
// jump.
QzsLine Jump(float function, float line, float flag) { return Line(21, {function, line, flag}); }
QzsLine EndStep() { return Line(22); }

using ProgramRunning = ProgramWork;

TEST_F(ProgramRunning, FiveLinesWithoutEndStepRunInOneStepAndEnd) {
  ProgramState* p = Start(BuildMain({Set(0, 1), Set(1, 2), Set(2, 3), Set(3, 4), Set(4, 5)}));
  Steps(1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Var(i), i + 1.0f);
  EXPECT_EQ(p->active, 0);
  EXPECT_EQ(p->running, 0);
  // If the ended program started over, its first line would overwrite 99 with 1.
  p->variableValue[0] = 99;
  Steps(3);  // an ended program stays ended
  EXPECT_EQ(Var(0), 99.0f);
  EXPECT_EQ(p->currentLine, 5);
}

TEST_F(ProgramRunning, AnEndlessLoopRunsExactly1000LinesPerStep) {
  // Three lines per round: 1000 lines are 333 rounds and one more line.
  ProgramState* p = Start(BuildMain({Ref(Calc(0, 0, 1, 1), 2, 0), Ref(Calc(1, 0, 1, 1), 2, 1), Compare(0, 0, 1, 0)}));
  Steps(1);
  EXPECT_EQ(Var(0), 334.0f);
  EXPECT_EQ(Var(1), 333.0f);
  EXPECT_EQ(p->currentLine, 1);
  // The limit ends the step but not the program: running drops to 0 while active stays 1.
  EXPECT_EQ(p->running, 0);
  EXPECT_EQ(p->active, 1);
  Steps(1);
  EXPECT_EQ(Var(0), 667.0f);
  EXPECT_EQ(Var(1), 667.0f);
  EXPECT_EQ(p->currentLine, 2);
}

TEST_F(ProgramRunning, EndStepAsTheLastLineEndsTheProgramInTheNextStep) {
  ProgramState* p = Start(BuildMain({Set(0, 1), EndStep()}));
  Steps(1);
  EXPECT_EQ(Var(0), 1.0f);
  // The position is already past the last line, but the end-step returns before this is noticed;
  // only the next step finds no line and ends the program.
  EXPECT_EQ(p->active, 1);
  EXPECT_EQ(p->currentLine, 2);
  Steps(1);
  EXPECT_EQ(p->active, 0);
}

// Op 5 is an integer remainder: -7.5 and 2 become -7 and 2 and give -1. Operands that do not fit
// int32, a divisor of 0 and INT_MIN by -1, whose quotient overflows, must leave the destination
// alone.
TEST_F(ProgramRunning, Arithmetic) {
  struct Case {
    const char* name;
    QzsLine line;
    int variable;
    float expected;
  } cases[] = {
      {"add", Calc(0, 3, 1, 5), 0, 8},
      {"op 2 subtracts A4 from A2", Calc(0, 3, 2, 5), 0, -2},
      {"multiply", Calc(0, 3, 3, 5), 0, 15},
      {"divide in floating point", Calc(0, 1, 4, 4), 0, 0.25f},
      {"divide by zero", Calc(0, 1, 4, 0), 0, kInf},
      {"op 5 truncates both and keeps the dividend's sign", Calc(0, -7.5f, 5, 2), 0, -1},
      {"op 5 with a negative divisor", Calc(0, 7, 5, -3), 0, 1},
      {"op 5 with a divisor that truncates to 0 stores nothing", Calc(0, 7, 5, 0.5f), 0, 42},
      {"op 5 of INT_MIN by -1 stores nothing", Calc(0, -2147483648.0f, 5, -1), 0, 42},
      {"op 5 of NaN stores nothing", Calc(0, kNaN, 5, 2), 0, 42},
      {"op 5 of infinity stores nothing", Calc(0, 7, 5, -kInf), 0, 42},
      {"op 5 outside int32 stores nothing", Calc(0, 3e9f, 5, 2), 0, 42},
      {"another op stores nothing", Calc(0, 3, 6, 5), 0, 42},
      {"op 0 stores nothing", Calc(0, 3, 0, 5), 0, 42},
      {"a NaN op stores nothing", Calc(0, 3, kNaN, 5), 0, 42},
      {"A2 from variable 5", Ref(Calc(0, 100, 1, 1), 2, 5), 0, 4},
      {"A4 from variable 5", Ref(Calc(0, 10, 2, 100), 4, 5), 0, 7},
      {"into variable 7", Calc(7, 3, 1, 5), 7, 8},
      {"destination reference -1 stores nothing", Calc(-1, 3, 1, 5), 0, 42},
      {"destination reference 100 stores nothing", Calc(100, 3, 1, 5), 0, 42},
      {"a source reference past the variables stores nothing", Ref(Calc(0, 3, 1, 5), 4, 100), 0, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Variable 0 starts at 42, so "stores nothing" can be told apart from storing 0. Variable 5
    // holds 3 for the reference cases: 3 + 1 gives 4, and 10 - 3 gives 7.
    Start(BuildMain({Set(0, 42), Set(5, 3), c.line, EndStep()}));
    Steps(1);
    EXPECT_EQ(Var(c.variable), c.expected);
    // No other variable may change, which catches a result written to the wrong index.
    for (int i = 0; i < kProgramMaxVariables; ++i)
      if (i != 0 && i != 5 && i != c.variable) {
        EXPECT_EQ(Var(i), 0.0f) << i;
      }
  }
}

// Line 0 branches: the next line stores 1, the jump target (line 3) stores 2.
std::vector<QzsLine> BranchProgram(const QzsLine& branch) { return {branch, Set(0, 1), EndStep(), Set(0, 2), EndStep()}; }

TEST_F(ProgramRunning, CompareGoesOnWhenItHoldsAndJumpsWhenNot) {
  struct Case {
    const char* name;
    QzsLine line;
    // Variable 0 tells the path: 1 means the next line ran, 2 the jump target, and 0 neither,
    // because the program ended first. The end-step between the two stores keeps the first path
    // from running into the second.
    float expected;
    bool ended;
  } cases[] = {
      {"equal after truncation: 2.9 and 2.1", Compare(2.9f, 0, 2.1f, 3), 1, false},
      {"not equal", Compare(2, 0, 3, 3), 2, false},
      {"greater", Compare(3, 1, 2, 3), 1, false},
      {"not greater", Compare(2, 1, 2, 3), 2, false},
      {"less", Compare(1, 2, 2, 3), 1, false},
      {"not less", Compare(2, 2, 2, 3), 2, false},
      {"towards zero: -2.5 and -2.1 are equal", Compare(-2.5f, 0, -2.1f, 3), 1, false},
      {"another code goes on", Compare(5, 9, 0, 3), 1, false},
      {"a NaN operand does nothing", Compare(kNaN, 0, 0, 3), 1, false},
      {"A1 from variable 6 (0), not the literal 9", Ref(Compare(9, 0, 0, 3), 1, 6), 1, false},
      {"a negative target ends function 0", Compare(2, 0, 3, -5), 0, true},
      {"a target past the end ends function 0", Compare(2, 0, 3, 5000), 0, true},
      {"a NaN target ends function 0", Compare(2, 0, 3, kNaN), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramState* p = Start(BuildMain(BranchProgram(c.line)));
    Steps(1);
    EXPECT_EQ(Var(0), c.expected);
    EXPECT_EQ(p->active, c.ended ? 0 : 1);
  }
}

// Argument 1 is the key code and argument 2 the line to jump to when the key is up. A code outside
// 0 to 255 or a NaN makes the command do nothing, so the run goes on with the next line as if the
// key were down.
TEST_F(ProgramRunning, KeyBranchReadsTheKeyDownTable) {
  struct Case {
    const char* name;
    float key;
    int down;  // key code set down before the step, -1 none
    float expected;
  } cases[] = {
      {"key down goes on", 0x41, 0x41, 1},
      {"key up jumps", 0x41, -1, 2},
      {"another key down jumps", 0x41, 0x42, 2},
      {"key 255", 255, 255, 1},
      {"key 256 is outside the table: nothing", 256, 0x41, 1},
      {"key -1: nothing", -1, 0x41, 1},
      {"a NaN key: nothing", kNaN, 0x41, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(BuildMain(BranchProgram(Line(19, {0, c.key, 3}))));
    if (c.down >= 0) g_engineMain.keyDown[c.down] = 1;
    Steps(1);
    // The key table is global and outlives the program; a key left down would carry over into the
    // next case.
    if (c.down >= 0) g_engineMain.keyDown[c.down] = 0;
    EXPECT_EQ(Var(0), c.expected);
  }
}

// Reaching the end of a function pops a call if there is one, otherwise the program ends. So a
// plain jump into function 1 never comes back to store 7, while a call past the target's end
// returns at once and does.
TEST_F(ProgramRunning, CallsJumpsAndReturns) {
  struct Case {
    const char* name;
    std::vector<QzsFunction> functions;
    std::vector<float> expected;  // variables 0 to 2 after the step
    bool ended;
  } cases[] = {
      {"a call returns to the line after it", {{"main", {Jump(1, 0, 1), Set(1, 7)}}, {"f", {Set(0, 5)}}}, {5, 7, 0}, true},
      {"a call into the middle of a function", {{"main", {Jump(1, 1, 1), Set(1, 7)}}, {"f", {Set(0, 5), Set(2, 6)}}},
       {0, 7, 6}, true},
      {"a return past the caller's end ends in the same step", {{"main", {Set(1, 7), Jump(1, 0, 1)}}, {"f", {Set(0, 5)}}},
       {5, 7, 0}, true},
      {"a plain jump (flag 0.5) pushes nothing", {{"main", {Jump(0, 2, 0.5f), Set(0, 1), Set(1, 2)}}}, {0, 2, 0}, true},
      {"the end of a function reached by a plain jump ends the program",
       {{"main", {Jump(1, 0, 0.5f), Set(1, 7)}}, {"f", {Set(0, 5)}}}, {5, 0, 0}, true},
      {"a call to a function with no record ends the program", {{"main", {Jump(5, 0, 1), Set(1, 7)}}}, {0, 0, 0}, true},
      {"function 100 ends the program", {{"main", {Jump(100, 0, 1), Set(1, 7)}}}, {0, 0, 0}, true},
      {"function -1 ends the program", {{"main", {Jump(-1, 0, 1), Set(1, 7)}}}, {0, 0, 0}, true},
      {"a NaN function ends the program", {{"main", {Jump(kNaN, 0, 1), Set(1, 7)}}}, {0, 0, 0}, true},
      {"a call past the target's end returns at once", {{"main", {Jump(1, 50, 1), Set(1, 7)}}, {"f", {Set(0, 5)}}},
       {0, 7, 0}, true},
      {"a call to a negative line returns at once", {{"main", {Jump(1, -3, 1), Set(1, 7)}}, {"f", {Set(0, 5)}}},
       {0, 7, 0}, true},
      {"a call ending the step resumes inside the callee",
       {{"main", {Jump(1, 0, 1), Set(1, 7)}}, {"f", {Set(0, 5), EndStep(), Set(2, 9)}}}, {5, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramState* p = Start(BuildQzs(c.functions));
    Steps(1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Var(i), c.expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(p->active, c.ended ? 0 : 1);
    // The case that is still active waits inside the callee with its call on the stack, so the
    // checks below do not apply to it.
    if (!c.ended) continue;
    const float before[3] = {Var(0), Var(1), Var(2)};
    Steps(2);  // an ended program stays ended
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Var(i), before[i]);
    // No call is left over, not even where the called function does not exist.
    EXPECT_EQ(p->depth, 0);
  }
}

TEST_F(ProgramRunning, ReturnToLine1000RunsNothingThere) {
  // Function 1 calls function 2 from its line 999: the return resumes past the last line.
  std::vector<QzsLine> long1(1000, Set(3, 1));
  long1[999] = Jump(2, 0, 1);
  ProgramState* p = Start(BuildQzs({{"main", {Jump(1, 999, 1), Set(2, 9)}}, {"long", long1}, {"f", {Set(0, 5)}}}));
  Steps(1);
  EXPECT_EQ(Var(0), 5.0f);
  EXPECT_EQ(Var(2), 9.0f);
  EXPECT_EQ(Var(3), 0.0f);  // lines 0 to 998 of function 1 never ran
  EXPECT_EQ(p->active, 0);
}

// The call from main makes the depth 1 and each round of function 1 adds one. Round 99 fills the
// stack to 100; round 100 still counts, but its call finds no room.
TEST_F(ProgramRunning, TheCallStackHolds100Calls) {
  // Function 1 counts and calls itself: 99 nested calls fit after the first, the 100th is refused.
  ProgramState* p = Start(BuildQzs({{"main", {Jump(1, 0, 1)}}, {"f", {Ref(Calc(0, 0, 1, 1), 2, 0), Jump(1, 0, 1)}}}));
  Steps(1);
  EXPECT_EQ(Var(0), 100.0f);
  EXPECT_EQ(p->depth, 100);
  // The refused call clears active, yet the position still points at an existing line, so another
  // step can run from there.
  EXPECT_EQ(p->active, 0);
  EXPECT_EQ(p->currentFunction, 1);
  EXPECT_EQ(p->currentLine, 0);  // the refused call still jumped
  EXPECT_EQ(p->returnLine[99], 1);
  Steps(1);  // the next step continues at the jump target
  EXPECT_EQ(Var(0), 101.0f);
  EXPECT_EQ(p->depth, 100);
}

TEST_F(ProgramRunning, OperandsOutsideTheirTablesDoNothing) {
  // Each line has an operand or a command number that must be passed over: a variable, slot,
  // object or picture number out of range, a NaN, a value too large for int32, or a number such as
  // 23 or -5. Slot -2 is not the -1 that asks for a new model slot.
  const std::vector<QzsLine> lines = {
      Set(100, 1), Set(-1, 1), Line(3, {kNaN, 0, 1}), Line(3, {1e20f, 0, 1}),
      Line(7, {1024}, "a.png"), Line(7, {-1}, "a.png"), Line(7, {kNaN}, "a.png"),
      Ref(Line(8, {0, 1, 2, 3}), 2, 100), Line(8, {0, kNaN, 2, 3}),
      Line(9, {0, 5000}, "m.qzp"), Line(9, {0, -2}, "m.qzp"), Line(9, {0, kNaN}, "m.qzp"),
      Line(10, {0, 5, 1, 2, 3}), Line(11, {0, -1, 1, 2, 3}), Line(12, {0, kNaN, 1, 2, 3}),
      Line(13, {0, 3, 1}), Line(14, {0, 3, 1}), Line(15, {0, kNaN, 1}), Ref(Line(15, {0, 0, 1}), 2, 100),
      Ref(Line(16, {0, 1, 2, 3}), 1, 100), Ref(Line(17, {0, 1, 2, 3}), 3, 200), Ref(Line(18, {0, 1, 2, 3}), 2, 100),
      Line(6, {kNaN, 0}, "x"), Line(0), Line(1), Line(2), Line(23), Line(-5), Line(1000000),
      EndStep(),
  };
  SetCameraEye(1, 2, 3);
  // The picture count is compared with its value before the start, so pictures already in the
  // store do not matter.
  const int32_t pictures = GetPictureCount();
  ProgramState* p = Start(BuildMain(lines));
  Steps(1);
  // Reaching the line after the end-step proves that none of the bad lines stopped the step or
  // moved the position.
  EXPECT_EQ(p->currentLine, static_cast<int32_t>(lines.size()));
  EXPECT_EQ(p->active, 1);
  for (int i = 0; i < kProgramMaxVariables; ++i) EXPECT_EQ(Var(i), 0.0f) << i;
  EXPECT_EQ(p->pointCount, 0);
  EXPECT_EQ(GetPictureCount(), pictures);
  EXPECT_EQ(GetModelCount(), 0);
  EXPECT_EQ(g_engineScene.cameraEye.x, 1.0f);
  EXPECT_TRUE(g_textQueue.empty());
}

}  // namespace
