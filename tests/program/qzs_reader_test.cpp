/*
 * Checks how the reader turns the bytes of a Program.QZS file into the program state, for
 * well-formed files as well as cut, oversized and inconsistent ones. Most tests build the bytes
 * with QzsBuilder or BuildQzs, pass them through Load and compare the tables of the state; two go
 * through Start to see what the restart leaves. The state is global and reached through
 * GetProgramState, so each Load repeats the allocation and the reset before it reads. The later
 * tests also cover the reset, the restart, the point list and the line counting that share these
 * records.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame_timing.h"
#include "model/model_store.h"
#include "program_fixture.h"
#include "qzs_builder.h"

namespace {

class QzsReading : public ProgramWork {
 protected:
  // The load alone, without the start-up's restart, so the values read stay visible.
  ProgramState* Load(const std::vector<uint8_t>& bytes) {
    // The bytes go under this name while the load below is given a different one, so a successful
    // load shows that the argument does not choose the file.
    WriteFile("Program.QZS", bytes);
    ProgramAllocState();
    // The order matters: the state first, then function 0 inside it, then the reset that names and
    // empties that function before the load fills it.
    ProgramAllocFunction(0);
    ProgramReset();
    // Empty, cut and malformed files must report success too; false is expected only when the
    // state or the file is missing. Damage therefore shows in the counts, not in the result.
    // EXPECT is used because gtest's ASSERT macros cannot leave a function that returns a value.
    EXPECT_TRUE(ProgramLoad("ignored.qzs"));
    return GetProgramState();
  }
};

// Whatever the file said, the state holds only what fits its records.
void ExpectWithinRecords(const ProgramState* p) {
  EXPECT_GE(p->variableCount, 0);
  EXPECT_LE(p->variableCount, kProgramMaxVariables);
  // Function 0 counts even when the file holds no function at all, so the lower limit is 1 and not
  // 0.
  EXPECT_GE(p->functionCount, 1);
  EXPECT_LE(p->functionCount, kProgramMaxFunctions);
  ASSERT_NE(p->functions[0], nullptr);
  for (int i = 0; i < kProgramMaxVariables; ++i) {
    // At most 255 bytes of text, which leaves the 256th for the terminator.
    EXPECT_LT(std::strlen(p->variableName[i]), 256u);
    EXPECT_LT(std::strlen(p->variableText[i]), 256u);
  }
  for (const auto& f : p->functions) {
    // Slots for which no function was created are null.
    if (!f) continue;
    EXPECT_GE(f->lineCount, 0);
    EXPECT_LE(f->lineCount, kProgramMaxLines);
    EXPECT_LT(std::strlen(f->name), 256u);
    // Lines past the count must hold command 0, because ProgramCountLines works from the commands
    // and would count a leftover one. ASSERT stops at the first stray line instead of printing up
    // to a thousand failures, but it leaves only this helper, not the calling test.
    for (int l = f->lineCount; l < kProgramMaxLines; ++l) ASSERT_EQ(f->command[l], 0) << "line " << l;
  }
}

TEST_F(QzsReading, EveryFieldLandsInItsRecord) {
  // Argument 2 refers to variable 7 and the others keep -1, the mark of a literal. The file has
  // only four variables, so the check on this reference also shows that the reader stores the
  // index as it stands.
  QzsLine first = Ref(Line(4, {1, 2, 3, 4, 5}, "テキスト%d"), 2, 7);
  first.spare[4] = 99;
  std::vector<uint8_t> bytes;
  QzsBuilder b;
  // Parts go in file order: header with the version, variable count, variables, function count,
  // functions. The counts are written by hand here, so they must agree with the calls that follow
  // them.
  b.Header(1234567).I32(4);
  b.Variable({"count", 0, 3.5f, ""});
  b.Variable({"empty", 1, 0, ""});  // count 0: no bytes follow, the next variable starts at once
  b.Variable({"name", 1, 0, "hello"});
  b.Variable({"odd", 7, 0, ""});    // another type carries nothing more
  b.I32(2);
  b.Function({"メイン", {first, Line(22), Line(3, {0, 0, 9})}});
  b.Function({"sub", {Line(20, {}, "Sub\\Folder")}});
  ProgramState* p = Load(b.bytes);
  EXPECT_EQ(ProgramFileVersion(), 1234567);
  ASSERT_EQ(p->variableCount, 4);
  EXPECT_STREQ(p->variableName[0], "count");
  EXPECT_EQ(p->variableType[0], 0);
  EXPECT_FLOAT_EQ(p->variableValue[0], 3.5f);
  EXPECT_STREQ(p->variableText[1], "");
  EXPECT_STREQ(p->variableName[2], "name");
  EXPECT_STREQ(p->variableText[2], "hello");
  EXPECT_EQ(p->variableType[3], 7);
  EXPECT_STREQ(p->variableName[3], "odd");
  ASSERT_EQ(p->functionCount, 2);
  const ProgramFunction& main = *p->functions[0];
  EXPECT_STREQ(main.name, "メイン");
  ASSERT_EQ(main.lineCount, 3);
  EXPECT_EQ(main.command[0], 4);
  // Argument n holds n + 1, from 1 in argument 0 to 5 in argument 4, so a shifted or swapped
  // argument would show.
  for (int n = 0; n < 5; ++n) EXPECT_FLOAT_EQ(main.argument[0][n], n + 1.0f);
  EXPECT_STREQ(main.text[0], "テキスト%d");
  EXPECT_EQ(main.spare[0][4], 99);
  EXPECT_EQ(main.variableReference[0][2], 7);
  EXPECT_EQ(main.variableReference[0][0], -1);
  EXPECT_EQ(main.command[1], 22);
  // Index 3 is the first line past the three that were read.
  EXPECT_EQ(main.command[3], 0);
  ASSERT_NE(p->functions[1], nullptr);
  EXPECT_STREQ(p->functions[1]->name, "sub");
  EXPECT_EQ(p->functions[1]->lineCount, 1);
  EXPECT_STREQ(p->functions[1]->text[0], "Sub\\Folder");
  // A record is created only for a function the file brings, so the next slot is still null.
  EXPECT_EQ(p->functions[2], nullptr);
  ExpectWithinRecords(p);
}

TEST_F(QzsReading, StartUpRestartsWithEveryVariableAtZero) {
  // Start includes the restart that Load leaves out: the 8 and the "abc" are read from the file
  // and then cleared, while lines, functions and the variable count survive.
  ProgramState* p = Start(BuildQzs({{"メイン", {Line(3), Line(3), Line(3)}}}, {{"v", 0, 8.0f, ""}, {"t", 1, 0, "abc"}}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->functions[0]->lineCount, 3);
  EXPECT_EQ(p->functionCount, 1);
  EXPECT_EQ(p->active, 1);
  EXPECT_EQ(p->variableCount, 2);
  // The whole table is checked, not just the two variables in use.
  for (int i = 0; i < kProgramMaxVariables; ++i) {
    EXPECT_EQ(p->variableValue[i], 0.0f);
    EXPECT_STREQ(p->variableText[i], "");
  }
  EXPECT_EQ(p->currentFunction, 0);
  EXPECT_EQ(p->currentLine, 0);
}

TEST_F(QzsReading, MissingFileOrStateLeavesTheEmptyProgram) {
  EXPECT_FALSE(ProgramLoad("Program.QZS"));  // no state: nothing happens
  // Reset and run have to accept a missing state as well, and neither may create one.
  ProgramReset();
  ProgramRun();
  EXPECT_EQ(GetProgramState(), nullptr);

  ProgramAllocState();
  ProgramAllocFunction(0);
  ProgramReset();
  EXPECT_FALSE(ProgramLoad("Program.QZS"));  // no file in the folder
  ProgramState* p = GetProgramState();
  EXPECT_EQ(p->functionCount, 1);
  EXPECT_EQ(p->functions[0]->lineCount, 0);
  // The reset left this at 0, so it is raised by hand; otherwise the check for 0 below would pass
  // even if ProgramRun did nothing.
  p->active = 1;
  ProgramRun();  // one function without lines ends at once
  EXPECT_EQ(p->active, 0);
  EXPECT_EQ(p->running, 0);
}

// Files that say more than the records hold, or lie about their lengths.
TEST_F(QzsReading, MalformedFilesKeepWhatFitsAndStayInStep) {
  // Both lengths lie beyond the 255 bytes a record keeps, so 45 bytes of each name and 745 of each
  // text have to be skipped.
  const std::string longName(300, 'n');
  const std::string longText(1000, 't');
  std::vector<QzsLine> manyLines;
  // Each line carries its own index in argument 2, which tells whether the line kept at 999 is
  // really the thousandth one.
  for (int i = 0; i < 1001; ++i) manyLines.push_back(Line(3, {static_cast<float>(i % 100), 0, static_cast<float>(i)}));
  std::vector<QzsVariable> manyVariables;
  for (int i = 0; i < 101; ++i) manyVariables.push_back({"v" + std::to_string(i), 0, static_cast<float>(i), ""});
  std::vector<QzsFunction> manyFunctions;
  // Function i has the single command i, so slot 99 must show 99 and "f100" is the one dropped.
  for (int i = 0; i < 101; ++i) manyFunctions.push_back({"f" + std::to_string(i), {Line(i)}});

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    // A plain function pointer suffices because the lambdas capture nothing; for the same reason
    // they write out their expected values instead of using the strings above.
    void (*check)(const ProgramState*);
  } cases[] = {
      {"101 variables: 100 kept, the functions after them still read", BuildQzs({{"メイン", {Line(22)}}}, manyVariables),
       [](const ProgramState* p) {
         EXPECT_EQ(p->variableCount, 100);
         EXPECT_STREQ(p->variableName[99], "v99");
         EXPECT_FLOAT_EQ(p->variableValue[99], 99.0f);
         // The variable "v100" must be read and thrown away. If its bytes were left unread, they
         // would be taken for the function count and nothing after them would match.
         EXPECT_EQ(p->functions[0]->lineCount, 1);
         EXPECT_EQ(p->functions[0]->command[0], 22);
       }},
      {"101 functions: 100 kept", BuildQzs(manyFunctions),
       [](const ProgramState* p) {
         EXPECT_EQ(p->functionCount, 100);
         ASSERT_NE(p->functions[99], nullptr);
         EXPECT_STREQ(p->functions[99]->name, "f99");
         EXPECT_EQ(p->functions[99]->command[0], 99);
       }},
      {"1001 lines: 1000 kept, the surplus skipped and the next function in step",
       BuildQzs({{"メイン", manyLines}, {"next", {Line(21, {0, 5, 0})}}}),
       [](const ProgramState* p) {
         EXPECT_EQ(p->functions[0]->lineCount, 1000);
         EXPECT_FLOAT_EQ(p->functions[0]->argument[999][2], 999.0f);
         ASSERT_NE(p->functions[1], nullptr);
         EXPECT_STREQ(p->functions[1]->name, "next");
         EXPECT_EQ(p->functions[1]->command[0], 21);
       }},
      {"names and texts over 255 bytes are cut and the rest skipped",
       BuildQzs({{longName, {Line(6, {1, 2}, longText), Line(22, {}, "after")}}}, {{longName, 1, 0, longText}}),
       [](const ProgramState* p) {
         EXPECT_EQ(std::string(p->variableName[0]), std::string(255, 'n'));
         EXPECT_EQ(std::string(p->variableText[0]), std::string(255, 't'));
         EXPECT_EQ(std::string(p->functions[0]->name), std::string(255, 'n'));
         EXPECT_EQ(std::string(p->functions[0]->text[0]), std::string(255, 't'));
         EXPECT_EQ(p->functions[0]->lineCount, 2);
         // The second line is found only if the surplus of the first text is passed over, since
         // the first line's spare values and references still follow that text.
         EXPECT_STREQ(p->functions[0]->text[1], "after");
       }},
      {"a text longer than the rest of the file takes what is there",
       QzsBuilder{}.Header().I32(0).I32(1).Text("メイン").I32(2).LineRecord(Line(3, {0, 0, 1})).I32(6)
           .F32(0).F32(0).F32(0).F32(0).F32(0).I32(1000000).Raw("short").bytes,
       [](const ProgramState* p) {
         EXPECT_EQ(p->functions[0]->lineCount, 1);  // the second line was not read whole
         // Command 6 stands in the file in front of the broken text, yet its slot must read 0: a
         // line that ends early leaves no command behind.
         EXPECT_EQ(p->functions[0]->command[1], 0);
       }},
      {"a function name longer than the file keeps the bytes that are there",
       QzsBuilder{}.Header().I32(0).I32(1).I32(100).Raw("main").bytes,
       [](const ProgramState* p) {
         // A name cut short is kept as far as it goes, unlike a line, which counts only when
         // whole.
         EXPECT_STREQ(p->functions[0]->name, "main");
         EXPECT_EQ(p->functions[0]->lineCount, 0);
         EXPECT_EQ(p->functionCount, 1);
       }},
      {"a variable name longer than the file", QzsBuilder{}.Header().I32(1).I32(0x7fffffff).Raw("abc").bytes,
       [](const ProgramState* p) {
         // The length is the largest signed 32-bit value with just three bytes behind it. A
         // variable that breaks off in its name is not counted.
         EXPECT_EQ(p->variableCount, 0);
         EXPECT_EQ(p->functionCount, 1);
       }},
      {"negative lengths and counts read as none",
       QzsBuilder{}.Header().I32(-5).I32(2).I32(-3).I32(-7).I32(-1).I32(1).I32(22).F32(0).F32(0).F32(0).F32(0).F32(0)
           .I32(-9).I32(0).I32(0).I32(0).I32(0).I32(0).I32(-1).I32(-1).I32(-1).I32(-1).I32(-1).bytes,
       [](const ProgramState* p) {
         // The values read as -5 variables, then 2 functions. The first has name length -3 and
         // line count -7; the second has name length -1 and one line with command 22, text length
         // -9, five spare zeros and five references of -1. A negative length must not move the
         // reading position, or command 22 would not land in function 1.
         EXPECT_EQ(p->variableCount, 0);
         EXPECT_EQ(p->functions[0]->lineCount, 0);  // name -3: empty; line count -7: none
         ASSERT_NE(p->functions[1], nullptr);
         EXPECT_EQ(p->functions[1]->lineCount, 1);  // name -1: empty
         EXPECT_EQ(p->functions[1]->command[0], 22);
         EXPECT_STREQ(p->functions[1]->text[0], "");
         EXPECT_EQ(p->functionCount, 2);
       }},
      {"counts far beyond the file", QzsBuilder{}.Header().I32(0x7fffffff).Variable({"a", 0, 1, ""}).bytes,
       [](const ProgramState* p) { EXPECT_EQ(p->variableCount, 1); }},
      {"a function count far beyond the file", QzsBuilder{}.Header().I32(0).I32(0x7fffffff).Function({"メイン", {Line(22)}}).bytes,
       [](const ProgramState* p) {
         EXPECT_EQ(p->functions[0]->lineCount, 1);
         EXPECT_EQ(p->functionCount, 1);  // function 1 was begun, but its name never came
         ASSERT_NE(p->functions[1], nullptr);
         EXPECT_EQ(p->functions[1]->lineCount, 0);
       }},
      {"a file that ends after the variables keeps one function", QzsBuilder{}.Header().I32(0).bytes,
       [](const ProgramState* p) {
         EXPECT_EQ(p->functionCount, 1);
         EXPECT_EQ(p->functions[0]->lineCount, 0);
       }},
      {"an empty file", {}, [](const ProgramState* p) { EXPECT_EQ(p->functionCount, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the one global state, so the reset inside Load is what keeps the 100
    // variables of the first case out of the next ones.
    ProgramState* p = Load(c.bytes);
    ASSERT_NE(p, nullptr);
    // An ASSERT inside a check leaves only that lambda, so the limits below are still tested for
    // the same case.
    c.check(p);
    ExpectWithinRecords(p);
  }
}

// Cut at every byte, a file keeps exactly the lines and variables that were read whole.
TEST_F(QzsReading, TruncatedAtEveryByteKeepsWholeRecords) {
  const std::vector<QzsLine> lines = {Line(3, {0, 0, 1}, "one"), Line(6, {5, 6}, "two%"), Line(22)};
  QzsBuilder b;
  b.Header().I32(2).Variable({"a", 0, 1.5f, ""}).Variable({"b", 1, 0, "text"});
  // From this size on, both variables are complete in the file.
  const size_t afterVariables = b.bytes.size();
  b.I32(2).Text("メイン").I32(static_cast<int32_t>(lines.size()));
  std::vector<size_t> lineEnds;
  // LineRecord returns the builder, so each entry is the file size at which that line is complete.
  for (const QzsLine& line : lines) lineEnds.push_back(b.LineRecord(line).bytes.size());
  // A second function gives cuts beyond the first one's last line, where its count has to stay at
  // 3.
  b.Function({"sub", {Line(22)}});
  const std::vector<uint8_t> full = b.bytes;
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    ProgramState* p = Load(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut)));
    ExpectWithinRecords(p);
    int whole = 0;
    // A cut exactly at a line's end keeps the line, hence <= and not <. With ends at 100, 150 and
    // 200, say, a cut at 150 gives 2 and one at 149 gives 1.
    for (size_t end : lineEnds) whole += end <= cut ? 1 : 0;
    EXPECT_EQ(p->functions[0]->lineCount, whole);
    if (cut >= afterVariables) {
      EXPECT_EQ(p->variableCount, 2);
    } else {
      EXPECT_LT(p->variableCount, 2);
    }
  }
}

TEST_F(QzsReading, ResetRestartPointsAndLineCounts) {
  ProgramState* p = Load(BuildQzs({{"main", {Line(3)}}, {"sub", {Line(4), Line(5)}}}, {{"v", 0, 2, ""}}));
  // Slot 3 lies past the single variable of the file: the restart must clear the whole table, not
  // just the slots in use.
  p->variableValue[3] = 4;
  std::strcpy(p->variableText[3], "x");
  // These four lines pretend that the program stopped inside a nested call, so that each zero
  // expected after the restart had something to clear.
  p->depth = 2;
  p->returnLine[1] = 7;
  p->currentFunction = 1;
  p->currentLine = 1;
  ProgramRestart();
  EXPECT_EQ(p->variableValue[3], 0.0f);
  EXPECT_STREQ(p->variableText[3], "");
  EXPECT_EQ(p->depth, 0);
  EXPECT_EQ(p->returnLine[1], 0);
  EXPECT_EQ(p->currentFunction, 0);
  EXPECT_EQ(p->currentLine, 0);
  EXPECT_EQ(p->variableCount, 1);  // the restart keeps the variables' names and count

  ASSERT_GE(AllocModelSlot(), 0);
  std::strcpy(p->spareText[5], "spare");
  p->active = 1;
  ProgramReset();
  EXPECT_EQ(GetModelCount(), 0);  // every model destroyed
  EXPECT_EQ(p->functionCount, 1);
  // The file had named this function "main"; the reset puts its own default name back.
  EXPECT_STREQ(p->functions[0]->name, "メイン");
  EXPECT_EQ(p->variableCount, 0);
  EXPECT_STREQ(p->spareText[5], "");
  EXPECT_EQ(p->active, 0);
  ASSERT_NE(p->functions[1], nullptr);  // the record stays, emptied
  for (const auto& f : {p->functions[0].get(), p->functions[1].get()}) {
    EXPECT_EQ(f->lineCount, 0);
    EXPECT_EQ(f->command[0], 0);
    // The last reference of the last line, to show that the reset fills the table up to its end.
    EXPECT_EQ(f->variableReference[999][4], -1);
  }

  for (int i = 0; i < 1100; ++i) ProgramAppendPoint(i, i + 1, i + 2);
  EXPECT_EQ(p->pointCount, 1023);  // the 1024th point is never stored
  // Point i stores i, i + 1 and i + 2, so the last one kept, i = 1022, has 1024 here.
  EXPECT_EQ(p->points[1022].c, 1024);
  // Emptied first, because a full list refuses points too and would hide the effect of the skip
  // flag. The flag is put back right after the call.
  p->pointCount = 0;
  SetSkipFlag(1);
  ProgramAppendPoint(1, 2, 3);
  SetSkipFlag(0);
  EXPECT_EQ(p->pointCount, 0);

  p->functions[1]->command[2] = 3;
  p->functions[1]->command[6] = 22;
  p->functions[1]->command[8] = -4;  // not above 0
  ProgramCountLines(1);
  // The count is the index of the last command above 0, plus one: 6 + 1 = 7. The empty lines in
  // between count, and the negative command at 8 does not.
  EXPECT_EQ(p->functions[1]->lineCount, 7);
  ProgramCountLines(0);
  EXPECT_EQ(p->functions[0]->lineCount, 0);
  ProgramCountLines(100);  // no such function: nothing
  ProgramCountLines(-1);

  // Only the number is raised, with no functions behind it, so the refusal has to come from the
  // count.
  p->functionCount = kProgramMaxFunctions;
  EXPECT_EQ(ProgramCreateFunction("one too many"), -1);
}

// A start after a program that filled every line of its records finds its own records as new ones:
// function 0 emptied by the reset (literal references), the file's other functions zero-filled past
// their lines (reference 0), and the state's tables clear, whatever memory the records reuse.
TEST_F(QzsReading, AStartAfterAFullProgramFindsNewRecords) {
  std::vector<QzsLine> full;
  // Commands, arguments, texts and references are filled on all lines, so that anything left over
  // in reused memory would be noticed below.
  for (int i = 0; i < kProgramMaxLines; ++i) full.push_back(Ref(Line(5, {1, 2, 3, 4, 5}, std::string(200, 'x')), 4, 7));
  ProgramState* p = Start(BuildQzs({{"full", full}, {"full too", full}, {"and more", full}},
                                   {{"v", 1, 0, std::string(250, 'v')}}));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->functions[2]->lineCount, kProgramMaxLines);
  for (int i = 0; i < kProgramPointCapacity; ++i) ProgramAppendPoint(i, i, i);
  // This leaves no terminator anywhere in the table, so it must not be read as strings until it is
  // cleared.
  std::memset(p->spareText, 's', sizeof p->spareText);
  ProgramFreeState();

  p = Start(BuildQzs({{"main", {Line(22)}}, {"sub", {Line(3, {1})}}}));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->functionCount, 2);
  EXPECT_EQ(p->functions[2], nullptr);
  EXPECT_EQ(p->pointCount, 0);
  // Appending never fills the last slot, so this is the last point the first program stored.
  EXPECT_EQ(p->points[kProgramPointCapacity - 2].c, 0);
  EXPECT_STREQ(p->variableName[0], "");
  EXPECT_STREQ(p->variableText[0], "");
  EXPECT_EQ(p->spareText[kProgramSpareTexts - 1][0], 0);
  for (int f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    const ProgramFunction& function = *p->functions[f];
    EXPECT_EQ(function.lineCount, 1);
    for (int l = 1; l < kProgramMaxLines; ++l) {
      ASSERT_EQ(function.command[l], 0) << "line " << l;
      ASSERT_EQ(function.text[l][0], 0) << "line " << l;
      for (int n = 0; n < kProgramArguments; ++n) {
        ASSERT_EQ(function.argument[l][n], 0.0f) << "line " << l;
        ASSERT_EQ(function.variableReference[l][n], f == 0 ? -1 : 0) << "line " << l;
      }
    }
  }
  const ProgramFunction& sub = *p->functions[1];
  // The loop above looked only at byte 0 of each text. Clearing by a lone terminator could leave
  // 199 of the 200 x's behind it.
  EXPECT_STREQ(sub.text[kProgramMaxLines - 1] + 1, "");  // the bytes after a text's end, too
  EXPECT_EQ(sub.spare[kProgramMaxLines - 1][4], 0);
}

}  // namespace
