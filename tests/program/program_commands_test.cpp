/*
 * Plays single program commands through the normal start-up and checks the engine records they
 * change. Each table row pairs a few program lines with a check; the loop puts known values into
 * the shared records, writes the lines plus an end-step as Program.QZS, starts it, runs one step
 * and calls the check. The checks read global state such as the scene, the objects, the model
 * store and the text queue, so a change shows only against the values set before the start.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "program_fixture.h"
#include "qzs_builder.h"
#include "render/immediate_draw.h"
#include "render/picture_store.h"
#include "render/scene_light.h"
#include "render/text_font.h"

namespace {

// Argument 0 numbers the variable and argument 2 is the value, so Set(4, 9) puts 9 into variable 4
// for a later line to read through Ref.
QzsLine Set(int variable, float value) { return Line(3, {static_cast<float>(variable), 0, value}); }

// A model file written by the engine's own writer: the new-model record with two motions.
void WriteModelFile(const std::string& path) {
  const int32_t slot = AllocModelSlot();
  ASSERT_GE(slot, 0);
  Model3* model = GetModel(slot);
  // Two motions have the indices 0 and 1, so the motion cases can use 1 as the last valid index
  // and 2 as the first one past the end.
  SizeMotions(model, 2);
  ASSERT_TRUE(WriteQzpModel(model, path.c_str()));
  DestroyAllModels();
}

class ProgramCommands : public ProgramWork {
 protected:
  // The base SetUp must come first: it creates the folder and fills windowsFolder_ and folder_,
  // which both paths here are built from.
  void SetUp() override {
    ProgramWork::SetUp();
    WriteModelFile(windowsFolder_ + "\\Box.qzp");
    ASSERT_EQ(mkdir((folder_ + "/Sub").c_str(), 0755), 0);
  }
};

TEST_F(ProgramCommands, EachCommandChangesItsRecord) {
  struct Case {
    const char* name;
    std::vector<QzsLine> lines;
    // Called after the step has run. It captures nothing and finds its results in the engine's
    // global records.
    std::function<void()> check;
  } cases[] = {
      {"16 camera eye, argument 2 from variable 4", {Set(4, 9), Ref(Line(16, {0, 1, 2, 3}), 2, 4)},
       [] {
         EXPECT_EQ(g_engineScene.cameraEye.x, 1.0f);
         // Variable 4 holds 9 and replaces the literal 2 of argument 2; arguments 1 and 3 stay
         // literal and arrive as x and z.
         EXPECT_EQ(g_engineScene.cameraEye.y, 9.0f);
         EXPECT_EQ(g_engineScene.cameraEye.z, 3.0f);
       }},
      {"17 camera target", {Line(17, {0, -4, 5, -6})},
       [] {
         EXPECT_EQ(g_engineScene.cameraTarget.x, -4.0f);
         EXPECT_EQ(g_engineScene.cameraTarget.z, -6.0f);
       }},
      {"18 light position", {Line(18, {0, 7, 8, 9})},
       [] {
         EXPECT_EQ(g_sceneLight.x, 7.0f);
         EXPECT_EQ(g_sceneLight.y, 8.0f);
         EXPECT_EQ(g_sceneLight.z, 9.0f);
       }},
      {"10 object position", {Set(1, -2), Ref(Line(10, {0, 1, 10, 0, 30}), 3, 1)},
       [] {
         const CHARA_OBJECT* o = Chara_Get(1);
         EXPECT_EQ(o->position.x, 10.0f);
         // Argument 1 picks object 1 and arguments 2 to 4 are x, y and z. Argument 3 refers to
         // variable 1, so y is -2 and not the literal 0.
         EXPECT_EQ(o->position.y, -2.0f);
         EXPECT_EQ(o->position.z, 30.0f);
         // The neighbouring object must stay where it was created.
         EXPECT_EQ(Chara_Get(0)->position.x, 0.0f);
       }},
      {"11 object rotation in Euler degrees", {Line(11, {0, 0, 90, 45, 180})},
       [] {
         const CHARA_OBJECT* o = Chara_Get(0);
         EXPECT_EQ(o->rotation.x, 90.0f);
         EXPECT_EQ(o->rotation.y, 45.0f);
         EXPECT_EQ(o->rotation.z, 180.0f);
         EXPECT_EQ(Chara_GetTransform(0)->rotationMode, 0);
       }},
      {"12 object scale", {Line(12, {0, 1, 2, 3, 4})},
       [] {
         EXPECT_EQ(Chara_Get(1)->scale.x, 2.0f);
         EXPECT_EQ(Chara_Get(1)->scale.z, 4.0f);
       }},
      {"9 model into a new slot, at once", {Line(9, {0, -1}, "Box.qzp")},
       [] {
         // Slot -1 asks for a new slot. Only one ProgramRun lies between the start and this check,
         // so the load has to finish inside the command.
         ASSERT_EQ(GetModelCount(), 1);
         EXPECT_TRUE(IsModelLoaded(0));
         EXPECT_EQ(GetModel(0)->motionCount, 2);
       }},
      {"9 into a slot that holds a model reloads it there", {Line(9, {0, -1}, "Box.qzp"), Line(9, {0, 0}, "Box.qzp")},
       [] {
         // The second line names slot 0 instead of -1, so the count stays at 1.
         EXPECT_EQ(GetModelCount(), 1);
         EXPECT_TRUE(IsModelLoaded(0));
       }},
      {"9 of a missing file loads nothing", {Line(9, {0, -1}, "none.qzp")},
       [] {
         // The slot is taken even though the file cannot be loaded: it counts as one model, but is
         // not loaded and has its release flag set.
         ASSERT_EQ(GetModelCount(), 1);
         EXPECT_FALSE(IsModelLoaded(0));
         EXPECT_EQ(GetModel(0)->release.Load(), 1);
       }},
      {"13 light flag on", {Line(9, {0, -1}, "Box.qzp"), Line(13, {0, 0, 1})},
       [] { EXPECT_EQ(GetModel(0)->lightFlag, 1); }},
      {"13 light flag off from a variable", {Line(9, {0, -1}, "Box.qzp"), Set(2, 0), Ref(Line(13, {0, 0, 1}), 2, 2)},
       [] { EXPECT_EQ(GetModel(0)->lightFlag, 0); }},
      {"15 render type", {Line(9, {0, -1}, "Box.qzp"), Line(15, {0, 0, 2.7f})},
       [] {
         // The argument 2.7 is truncated, not rounded, to type 2, and the change also requests a
         // rebuild.
         EXPECT_EQ(GetModel(0)->renderType, 2);
         EXPECT_EQ(GetModel(0)->rebuildRequest, 1);
       }},
      {"14 motion on a loaded model", {Line(9, {0, -1}, "Box.qzp"), Line(14, {0, 0, 1})},
       [] {
         ASSERT_TRUE(IsModelLoaded(0));
         EXPECT_EQ(GetModel(0)->currentMotion, 1);
         EXPECT_EQ(GetModel(0)->currentFrame, 0);
       }},
      {"14 motion past the model's motions changes nothing", {Line(9, {0, -1}, "Box.qzp"), Line(14, {0, 0, 2})},
       [] { EXPECT_EQ(GetModel(0)->currentMotion, 0); }},
      {"7 picture entry: a failed load leaves the entry at -1", {Line(7, {5}, "missing.png")},
       [] {
         // The loop put 77 here before the start, so -1 proves that the command wrote the entry.
         EXPECT_EQ(g_pictureHandles[5].index, -1);
         // The failed load still adds a picture record, the last one, which keeps the file name.
         const PictureRecord* record = GetPictureRecord(GetPictureCount() - 1);
         ASSERT_NE(record, nullptr);
         EXPECT_STREQ(record->name, "missing.png");
       }},
      {"6 text with a percent sign shows the sign", {Line(6, {10, 20}, "100% 完了 %d %s")},
       [] {
         ASSERT_EQ(g_textQueue.size(), 1u);
         // The text must arrive unformatted; treating it as a printf format would change %d and
         // %s.
         EXPECT_STREQ(g_textQueue[0].text, "100% 完了 %d %s");
         EXPECT_EQ(g_textQueue[0].x, static_cast<int32_t>(10 * g_virtualScreenScale.x));
         EXPECT_EQ(g_textQueue[0].y, static_cast<int32_t>(20 * g_virtualScreenScale.y));
       }},
      {"8 point, argument 2 from a variable", {Set(3, 6.9f), Ref(Line(8, {0, 1, 100, 3}), 2, 3)},
       [] {
         const ProgramState* p = GetProgramState();
         ASSERT_EQ(p->pointCount, 1);
         EXPECT_EQ(p->points[0].a, 1);
         // Variable 3 holds 6.9, which is truncated to 6 and replaces the literal 100.
         EXPECT_EQ(p->points[0].b, 6);
         EXPECT_EQ(p->points[0].c, 3);
       }},
      {"20 change folder", {Line(20, {}, "Sub")},
       [] {
         char folder[512] = "";
         GetCurrentDirectoryA(sizeof folder, folder);
         const std::string current = folder;
         EXPECT_EQ(current.substr(current.size() - 4), "\\Sub");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Objects are rebuilt for each case, so numbers 0 and 1 exist with fresh values.
    Chara_DestroyAll();
    Chara_Create();
    Chara_Create();
    g_pictureHandles[5].index = 77;
    SetCameraEye(0, 0, 0);
    SetLightPosition(0, 0, 0);
    std::vector<QzsLine> lines = c.lines;
    // The end-step stops the run after the case's own lines and leaves the program active for the
    // check.
    lines.push_back(Line(22));
    Start(BuildMain(lines));  // the start-up's reset empties the model store
    ProgramRun();
    c.check();
    // The queue is global, and the text case expects exactly one entry in it.
    g_textQueue.clear();
  }
}

}  // namespace
