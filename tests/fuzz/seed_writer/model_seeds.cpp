// .QZP, .QZO, .QZA, .QZB, .QZS, x and QZM seeds: each version's layout from the tests' builders, and
// what the engine's own writers make of the same content.
#include <cstring>
#include <memory>

#include "content/bone2d_model.h"
#include "content/obj2.h"
#include "content/qzb_format.h"
#include "model/model3.h"
#include "model/qzp_format.h"
#include "seeds.h"
#include "tests/content/qza_builder.h"
#include "tests/content/qzb_builder.h"
#include "tests/model/qzm_builder.h"
#include "tests/model/qzo_builder.h"
#include "tests/model/qzp_builder.h"
#include "tests/platform_d3dx_mesh/x_file_builder.h"
#include "tests/program/qzs_builder.h"

namespace {

void QzpSeeds() {
  for (int32_t version : kQzpVersions) WriteSeed("qzp", "fixture-" + std::to_string(version) + ".qzp", BuildQzpFixture(version));
  // A file cut inside its second material, and one whose first face names a position past the
  // positions: both load (what was whole; the face dropped).
  QzpOffsets at;
  std::vector<uint8_t> cut = BuildQzpFixture(2020000, &at);
  cut.resize(at.secondMaterial + 10);
  WriteSeed("qzp", "cut-2020000.qzp", cut);
  std::vector<uint8_t> stray = BuildQzpFixture(2020000, &at);
  Poke<int32_t>(stray, at.firstCorner, 1000);
  WriteSeed("qzp", "stray-corner-2020000.qzp", stray);
  std::unique_ptr<Model3> model(new Model3{});
  ResetNewModel(model.get());
  const std::vector<uint8_t> fixture = BuildQzpFixture(2009000);
  QzpError error;
  if (ReadQzpBody(model.get(), fixture.data(), fixture.size(), &error) != QzpRead::kWhole) return;
  std::vector<uint8_t> written;
  SerializeQzpModel(model.get(), &written);
  WriteSeed("qzp", "writer-2020000.qzp", written);
}

void QzoSeeds() {
  WriteSeed("qzo", "fixture-2010000.qzo", BuildQzoFixture());
  // Cut inside the second part's keys: the motions and the first part load.
  QzoOffsets at;
  std::vector<uint8_t> cut = BuildQzoFixture(2010000, &at);
  cut.resize(at.secondPartParent + 30);
  WriteSeed("qzo", "cut-2010000.qzo", cut);
  // Part names from another machine (a drive path) and a missing part; a parent after its part.
  QzoFixtureNames names;
  names.arm = "C:\\models\\arm.QZP";
  names.hand = "gone.QZP";
  names.handParent = 5;
  WriteSeed("qzo", "names-2010000.qzo", BuildQzoFixture(2010000, nullptr, names));
}

void QzaSeeds() {
  for (int32_t version : {2004000, 2004050}) WriteSeed("qza", "keyed-" + std::to_string(version) + ".qza", BuildKeyedQza(version));
  WriteSeed("qza", "flip-2003000.qza", BuildFlipQza());
  // Cut inside the key list of part 1: the parts and keys read whole load.
  QzaOffsets at;
  std::vector<uint8_t> cut = BuildKeyedQza(2004050, &at);
  cut.resize(at.firstKeyCount + 4 + 5 * 48 + 20);
  WriteSeed("qza", "cut-2004050.qza", cut);
  std::unique_ptr<Obj2> object = Obj2_New();
  const std::vector<uint8_t> keyed = BuildKeyedQza(2004000);
  char problem[256];
  if (ReadQzaImage(object.get(), keyed.data(), keyed.size(), problem, sizeof problem) != QzaRead::kWhole) return;
  const char* path = "/tmp/qz-seed-writer.qza";
  if (WriteQzaFile(object.get(), path)) WriteSeed("qza", "writer-2004050.qza", ReadBack(path));
}

void QzbSeeds() {
  for (int32_t version : {2004000, 2004020}) WriteSeed("qzb", "fixture-" + std::to_string(version) + ".qzb", BuildQzb(version));
  std::unique_ptr<Bone2DModel> model = Bone2D_New();
  const std::vector<uint8_t> fixture = BuildQzb(2004020);
  char problem[256];
  if (ReadQzbImage(model.get(), fixture.data(), fixture.size(), problem, sizeof problem) != QzbReadResult::kRead) return;
  const char* path = "/tmp/qz-seed-writer.qzb";
  if (WriteQzbFile(model.get(), path)) WriteSeed("qzb", "writer-2004000.qzb", ReadBack(path));
}

QzsLine Set(int variable, float value) { return Line(3, {static_cast<float>(variable), 0, value}); }

void QzsSeeds() {
  // Every command once, on the files the target's work folder holds.
  WriteSeed("qzs", "commands.qzs",
            BuildMain({Set(0, 3), Ref(Line(4, {0, 0, 2, 1, 5}), 0, 1), Line(5, {0, 8, 1, 1, 0}),
                       Line(6, {10, 20}, "text"), Line(7, {2}, "picture.bmp"), Line(8, {0, 1, 2, 3}),
                       Line(9, {0, -1}, "model.qzp"), Line(10, {0, 0, 1, 2, 3}), Line(11, {0, 0, 10, 20, 30}),
                       Line(12, {0, 0, 2, 2, 2}), Line(13, {0, 0, 1}), Line(14, {0, 0, 1}), Line(15, {0, 0, 3}),
                       Line(16, {0, 0, 5, -30}), Line(17, {0, 0, 0, 0}), Line(18, {0, -50, 90, -50}),
                       Line(19, {0, 65, 17}), Line(20, {}, "."), Line(22)}));
  // Variables of both types, a call into a second function and back, a loop of steps.
  WriteSeed("qzs", "functions.qzs",
            BuildQzs({{"main", {Line(21, {1, 0, 1}), Line(22), Line(21, {0, 0, 0})}},
                      {"f", {Ref(Line(4, {0, 0, 1, 1, 1}), 0, 0), Line(6, {0, 0}, "f"), Line(21, {0, 1, 0})}}},
                     {{"count", 0, 1.5f, ""}, {"name", 1, 0, "text"}}));
  WriteSeed("qzs", "empty.qzs", BuildQzs({}));
}

void XSeeds() {
  XFileBuilder square;
  AddMesh(square, TwoMaterialSquare());  // its second material names wood.bmp, which the target writes
  WriteSeed("x", "square-text.x", square.Text());
  WriteSeed("x", "square-binary.x", square.Binary());
  WriteSeed("x", "square-text-blocks.x", CompressXFile(square.Text(), 200));
  WriteSeed("x", "square-binary-blocks.x", CompressXFile(square.Binary(), 100));
  // Frames with a matrix, a shared material by reference, a second mesh, a template and a skipped object.
  XFileBuilder framed;
  framed.Template("Vector", {"FLOAT x", "FLOAT y", "FLOAT z"});
  framed.Object("Material", "shared").Floats({0, 1, 0, 1}).Floats({1}).Floats({0, 0, 0}).Floats({0, 0, 0}).End();
  framed.Object("Frame", "root").Object("FrameTransformMatrix").Floats({1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 2, 0, 0, 1}).End();
  framed.Object("Frame", "child").Object("Mesh").Ints({4}).Floats({0, 0, 0}).Floats({1, 0, 0}).Floats({1, 1, 0}).Floats({0, 1, 0});
  AddFaceList(framed, {{0, 1, 2, 3}});
  framed.Object("MeshMaterialList").Ints({1}).Ints({1}).Ints({0}).Reference("shared").End();
  framed.Object("SkinWeights").String("bone").Ints({1}).Ints({0}).Floats({1}).End();
  framed.End().End().End();
  XMeshSpec second;
  second.positions = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
  second.faces = {{0, 1, 2}};
  AddMesh(framed, second);
  framed.Object("AnimationSet").Object("Animation").Reference("child").End().End();
  WriteSeed("x", "framed-text.x", framed.Text());
  WriteSeed("x", "framed-binary.x", framed.Binary());
}

void QzmSeeds() {
  WriteSeed("qzm", "written-layout.qzm", BuildQzm(QzmSpec{}));
  QzmSpec read;
  read.extraInt = true;
  WriteSeed("qzm", "read-layout.qzm", BuildQzm(read));
  QzmSpec empty;
  empty.motions = {};
  empty.extra = {};
  WriteSeed("qzm", "empty.qzm", BuildQzm(empty));
}

}  // namespace

void WriteModelSeeds() {
  QzpSeeds();
  QzoSeeds();
  QzaSeeds();
  QzbSeeds();
  QzsSeeds();
  XSeeds();
  QzmSeeds();
}
