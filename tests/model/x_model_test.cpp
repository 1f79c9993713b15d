// X files as models: ImportXModel through LoadModelFile (materials, textures and the names files
// give them, vertex colours, the face limit, files cut short) and ExportXModel read back.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "../meshes/log_capture.h"
#include "../platform_d3dx_mesh/x_file_builder.h"
#include "../platform_d3dx_mesh/x_mesh_reading.h"
#include "../platform_d3dx_texture/image_fixtures.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/names_from_files.h"
#include "model/x_model.h"
#include "model_test_env.h"
#include "platform/d3d/d3d_recording_device.h"

namespace {

// Turns X file bytes into models and back, and checks the tables that result. The builders' bytes
// go to a file in the test folder, LoadModelFile reads it from its path and returns a slot, and
// GetModel gives the model in that slot; the export tests fill a slot by hand and read the written
// file back. Faces hold indices into the model's position, uv and colour tables, so the checks
// follow those indices. Textures are made on the device in g_framework.device, which the fixture
// must put in place before a load and keep until the models are gone. The name rules are also
// tested on their own, without the fixture.
std::string WindowsPath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Swaps a 64 by 64 recording device into g_framework.device for the length of each test, so
// textures can be created without a real one.
class XModelTest : public ModelEngineTest {
 protected:
  // Set in the constructor because gtest runs it before SetUp, so the flag is in place when the
  // base class's SetUp starts.
  XModelTest() { startLoader_ = false; }
  void SetUp() override {
    ModelEngineTest::SetUp();
    // Saved after the base SetUp, so that TearDown puts back whatever device that left in place.
    savedDevice_ = g_framework.device;
    device_ = CreateRecordingDevice(64, 64);
    g_framework.device = device_;
  }
  void TearDown() override {
    ModelEngineTest::TearDown();  // the models and their textures go before the device
    g_framework.device = savedDevice_;
    // Gives up the reference from CreateRecordingDevice, once the global no longer points at the
    // device.
    device_->Release();
  }
  // Slot -1 leaves the choice of slot to the loader. The result is the slot, or -1 when the file
  // is refused.
  int32_t Load(const std::string& name, const std::vector<uint8_t>& bytes) {
    return LoadModelFile(-1, WriteFile(name, bytes).c_str());
  }
  // Null stands for no runtime, an index past the end or a texture that was not loaded. A negative
  // index becomes a huge size_t in the cast, so it gives null as well.
  IDirect3DTexture9* Texture(int32_t slot, int32_t index) {
    ModelRuntime* runtime = GetModelRuntime(slot);
    return runtime && static_cast<size_t>(index) < runtime->textures.size() ? runtime->textures[index] : nullptr;
  }
  // The colour at corner c of face f.
  static ModelColour CornerColour(const Model3* m, int f, int c) { return m->colours[m->faces[f].corners[c].colour]; }

  IRecordingDevice9* device_ = nullptr;
  IDirect3DDevice9* savedDevice_ = nullptr;
};

// One mesh in three encodings, so the same expectations can run on each: 0 is text, 1 is binary,
// and other values give the text compressed.
std::vector<uint8_t> SquareFile(int form) {
  XFileBuilder b;
  AddMesh(b, TwoMaterialSquare());
  switch (form) {
    case 0: return b.Text();
    case 1: return b.Binary();
    default: return CompressXFile(b.Text(), 100);
  }
}

TEST_F(XModelTest, MaterialsTexturesAndVertexColoursOfTheSquareInEveryForm) {
  EnterFolder();
  WriteFile("wood.bmp", MakeSolidBmp(4, 4, 200, 150, 100));
  for (int form = 0; form < 3; ++form) {
    SCOPED_TRACE(form);
    // Each form gets its own file name, since the model's stored path is compared with it below.
    const std::string path = WriteFile("square" + std::to_string(form) + ".x", SquareFile(form));
    const int32_t slot = LoadModelFile(-1, path.c_str());
    ASSERT_GE(slot, 0);
    const Model3* m = GetModel(slot);
    EXPECT_TRUE(IsModelLoaded(slot));
    EXPECT_EQ(std::string(m->file), path);
    ASSERT_EQ(m->materialCount, 2);
    // The first material names no texture: it gets the default name and texture index 0. Entry 0
    // stays unused, so the file's textures count from 1 and one texture makes textureCount 2.
    EXPECT_STREQ(m->materials[0].name, "グループ");
    EXPECT_EQ(m->materials[0].textureIndex, 0);
    // Colours run from 0 to 255 here: 127.5 is 0.5 * 255, exact in a float. The 153 below is 0.6 *
    // 255, where 0.6 has no exact float, so that check allows rounding.
    EXPECT_EQ(m->materials[0].colour[1], 127.5f);
    EXPECT_STREQ(m->materials[1].name, "wood");
    EXPECT_EQ(m->materials[1].textureIndex, 1);
    EXPECT_FLOAT_EQ(m->materials[1].colour[2], 153.0f);
    EXPECT_EQ(m->materials[1].uvMappingMode, 10);
    EXPECT_EQ(m->materials[1].textureOn, 1);
    EXPECT_EQ(m->materials[0].textureOn, 0);
    ASSERT_EQ(m->textureCount, 2);
    EXPECT_EQ(m->textures[0].used, 0);
    EXPECT_EQ(m->textures[1].used, 1);
    EXPECT_STREQ(m->textures[1].file, "wood.bmp");
    EXPECT_NE(Texture(slot, 1), nullptr);
    EXPECT_EQ(m->textures[1].width, 4);
    ASSERT_EQ(m->faceCount, 2);
    EXPECT_EQ(m->faces[0].material, 0);
    EXPECT_EQ(m->faces[1].material, 1);
    // An alpha of 0 turns the corner opaque white. The other corner keeps its red, green and blue,
    // and its alpha becomes 255 too.
    const ModelColour transparent = CornerColour(m, 0, 0), half = CornerColour(m, 0, 1);
    EXPECT_EQ(transparent.r, 255);  // alpha 0: white
    EXPECT_EQ(transparent.a, 255);
    EXPECT_EQ(half.r, 10);
    EXPECT_EQ(half.g, 20);
    EXPECT_EQ(half.b, 30);
    EXPECT_EQ(half.a, 255);
    EXPECT_EQ(m->positions[m->faces[1].corners[2].position].x, 1.0f);
    EXPECT_EQ(m->uvs[m->faces[1].corners[2].uv].v, 1.0f);
    EXPECT_EQ(m->bones[1].keyLists[0].keyCount, 16);
    for (float c : m->modelColour) EXPECT_EQ(c, 255.0f);
  }
  LeaveFolder();
}

TEST_F(XModelTest, TheSharedFilesAsModels) {
  for (const char* name : {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x"}) {
    const int32_t slot = LoadModelFile(-1, WindowsPath(SharedXFile(name)).c_str());
    ASSERT_GE(slot, 0) << name;
    const Model3* m = GetModel(slot);
    EXPECT_EQ(m->faceCount, 12) << name;
    EXPECT_EQ(m->materialCount, 1);
    EXPECT_NEAR(m->materials[0].colour[0], 163.0f, 1e-3);
    // Just the unused entry 0: the cube's material has no texture.
    EXPECT_EQ(m->textureCount, 1);
  }
  const int32_t cube = LoadModelFile(-1, WindowsPath(SharedXFile("kwxport_test_cubewithvcolors.x")).c_str());
  ASSERT_GE(cube, 0);
  const Model3* m = GetModel(cube);
  ASSERT_EQ(m->materialCount, 3);
  EXPECT_STREQ(m->materials[0].name, "bottom");
  EXPECT_STREQ(m->materials[1].name, "top");
  EXPECT_STREQ(m->materials[2].name, "updown");
  // Three textures after the unused entry 0, so material 0 goes with entry 1 and material 2 with
  // entry 3.
  ASSERT_EQ(m->textureCount, 4);
  EXPECT_STREQ(m->textures[1].file, "bottom.tga");  // a drive name keeps its last component
  EXPECT_STREQ(m->textures[3].file, "updown.tga");
  EXPECT_EQ(Texture(cube, 1), nullptr);            // not there
  const int32_t materials[12] = {0, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2};
  for (int f = 0; f < 12; ++f) EXPECT_EQ(m->faces[f].material, materials[f]) << f;
  EXPECT_NEAR(m->boxMin.y, -0.492126f, 1e-5);
  EXPECT_NEAR(m->boxMax.y, 0.492126f, 1e-5);
  const ModelColour red = CornerColour(m, 0, 0);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 0);

  const int32_t anim = LoadModelFile(-1, WindowsPath(SharedXFile("anim_test.x")).c_str());
  ASSERT_GE(anim, 0);
  EXPECT_EQ(GetModel(anim)->faceCount, 840);
  EXPECT_EQ(GetModel(anim)->textureCount, 1);  // no texture entry
}

TEST_F(XModelTest, NamesFromTheFileAreTakenAsTheWorksNeedThem) {
  // The model's folder is sub/; "..\\" names reach the folder above it.
  const std::string sub = folder_ + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
  const std::vector<uint8_t> bmp = MakeSolidBmp(2, 2, 9, 9, 9);
  WriteFile("sub/bottom.tga", bmp);
  WriteFile("up.bmp", bmp);
  // The file on disk has a UTF-8 name while the X file stores the same name in CP932, so finding
  // it takes a conversion.
  WriteFile(std::string("sub/") + reinterpret_cast<const char*>(u8"表.bmp"), bmp);
  XMeshSpec mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The same triangle five times, one for each material, so each of the five is used by a face.
  mesh.faces = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
  mesh.faceMaterials = {0, 1, 2, 3, 4};
  mesh.materials = {{{1, 1, 1, 1}, "C:\\code\\trunk\\bottom.tga"},
                    {{1, 1, 1, 1}, "..\\up.bmp"},
                    {{1, 1, 1, 1}, "表.bmp"},  // 0x95 0x5C: the trail byte is no separator
                    {{1, 1, 1, 1}, "\xFD\xFD.bmp"},  // no CP932 text: as a missing file
                    {{1, 1, 1, 1}, std::string(300, 'a') + ".bmp"}};
  XFileBuilder b;
  AddMesh(b, mesh);
  const std::string path = WriteFile("names.x", b.Text());
  char previous[512];
  GetCurrentDirectoryA(sizeof previous, previous);
  // names.x lies in the folder above, but bottom.tga exists in sub/ alone. Its texture can load
  // only if names are looked up from the current folder and not from the X file's own.
  ASSERT_TRUE(SetCurrentDirectoryA(WindowsPath(sub).c_str()));
  LogCapture log;
  const int32_t slot = LoadModelFile(-1, path.c_str());
  // Put back before the first check on the result, so a failed ASSERT cannot leave later tests in
  // sub/.
  SetCurrentDirectoryA(previous);
  ASSERT_GE(slot, 0);
  const Model3* m = GetModel(slot);
  ASSERT_EQ(m->textureCount, 5);  // the over-long name made no entry
  EXPECT_STREQ(m->textures[1].file, "bottom.tga");
  EXPECT_STREQ(m->textures[2].file, "..\\up.bmp");
  EXPECT_STREQ(m->materials[1].name, "..\\up");
  EXPECT_STREQ(m->textures[3].file, "表.bmp");
  EXPECT_STREQ(m->materials[2].name, "表");
  EXPECT_NE(Texture(slot, 1), nullptr);
  EXPECT_NE(Texture(slot, 2), nullptr);
  EXPECT_NE(Texture(slot, 3), nullptr);
  EXPECT_EQ(Texture(slot, 4), nullptr);
  // The entry stays in use although its file could not be loaded; only the texture pointer is
  // null.
  EXPECT_EQ(m->textures[4].used, 1);
  // The 304-byte name is dropped, so this material ends up like one without a texture: index 0 and
  // the default name.
  EXPECT_EQ(m->materials[4].textureIndex, 0);
  EXPECT_STREQ(m->materials[4].name, "グループ");
  EXPECT_EQ(log.Count("テクスチャ名が長すぎる"), 1);
}

TEST(NamesFromFiles, DriveAndRootedNamesKeepTheirLastComponent) {
  // 255 bytes and the terminator just fill the 256-byte field; the case with one more byte is
  // refused.
  const std::string longName(255, 'n');
  struct Case {
    std::string stored;
    bool loaded;
    // Names with a drive or a leading separator are cut to the last component, while relative ones
    // keep their folders. The cut comes before the length check, so a 309-byte path ending in
    // x.bmp passes. In CP932 both 表 and ソ end in the byte 0x5C, so a search by bytes would cut
    // ソ.bmp down to .bmp.
    std::string name;
  } cases[] = {
      {"C:\\code\\trunk\\bottom.tga", true, "bottom.tga"},
      {"c:bottom.tga", true, "bottom.tga"},
      {"\\abs\\x.bmp", true, "x.bmp"},
      {"/abs/x.bmp", true, "x.bmp"},
      {"..\\x.bmp", true, "..\\x.bmp"},
      {"sub\\..\\x.bmp", true, "sub\\..\\x.bmp"},
      {"D:\\dir\\表.bmp", true, "表.bmp"},
      {"\\表\\ソ.bmp", true, "ソ.bmp"},
      {"C:\\dir\\", false, ""},
      {"", false, ""},
      {longName, true, longName},
      {longName + "x", false, ""},
      {"C:\\" + std::string(300, 'd') + "\\x.bmp", true, "x.bmp"},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that a refused name is seen to clear the field, not merely leave it
    // alone.
    char name[256] = "junk";
    EXPECT_EQ(NameFromFile(c.stored.c_str(), name), c.loaded) << c.stored;
    EXPECT_EQ(std::string(name), c.name) << c.stored;
  }
  // Cuts fall between characters.
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "表";
  char field[256];
  CopyCp932Text(field, sizeof field, wide.c_str());
  // Each character takes two bytes and 255 are free before the terminator: 127 characters make
  // 254, and a 128th would be split.
  EXPECT_EQ(std::strlen(field), 254u);
  CopyCp932Text(field, 4, "abcdef");
  EXPECT_STREQ(field, "abc");
}

TEST_F(XModelTest, MoreFacesThanTheCapacityKeepTheFirstWithALogLine) {
  XFileBuilder b;
  b.Object("Mesh").Ints({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Ints({65001});
  std::vector<int64_t> faces;
  // Each face is its corner count, 3, followed by three vertex numbers, so all 65001 faces share
  // the same three vertices.
  for (int f = 0; f < 65001; ++f) faces.insert(faces.end(), {3, 0, 1, 2});
  b.Ints(faces).End();
  LogCapture log;
  const int32_t slot = Load("many.x", b.Binary());
  ASSERT_GE(slot, 0);
  EXPECT_EQ(GetModel(slot)->faceCount, 65000);
  EXPECT_EQ(log.Count(" : ポリゴン数 65001 ( 最大65000を超えています )"), 1);
}

TEST_F(XModelTest, AFileCutShortIsRefusedWholeAndAModelInTheSlotStays) {
  const std::vector<uint8_t> whole = SquareFile(1);
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
  LogCapture log;
  EXPECT_EQ(Load("cut.x", cut), -1);
  EXPECT_EQ(log.Count("X ファイルを読み込めませんでした"), 1);
  // The failed load had already taken slot 0, which is now marked released. The next load gets
  // slot 1.
  EXPECT_EQ(GetModel(0)->release.Load(), 1);
  // Into a slot holding a loaded model: it keeps the model it had.
  const int32_t slot = Load("whole.x", whole);
  ASSERT_EQ(slot, 1);
  // The import must not change the model in the slot before the whole file has been read: the two
  // faces and the cleared release flag have to survive the failure.
  EXPECT_EQ(LoadModelFile(slot, WriteFile("cut.x", cut).c_str()), -1);
  EXPECT_EQ(GetModel(slot)->faceCount, 2);
  EXPECT_EQ(GetModel(slot)->release.Load(), 0);
  EXPECT_TRUE(IsModelLoaded(slot));
  // QZP bytes behind an x extension have no X header.
  EXPECT_EQ(Load("wrong.x", std::vector<uint8_t>{'Q', 'Z', 'P', 0, 0, 0, 0}), -1);
}

TEST_F(XModelTest, AnExportedQuadReadsBackAsTheSameTwoTriangles) {
  const int32_t slot = AllocModelSlot();
  Model3* m = GetModel(slot);
  // The counts are kept apart from the vectors, so a model built by hand has to set both.
  m->positionCount = m->normalCount = m->uvCount = 4;
  m->positions = {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}};
  m->normals.assign(4, D3DVECTOR{0, 0, -1});
  m->uvs = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  GrowFaces(m, 2);
  m->faceCount = 2;
  m->faces[0].cornerCount = 4;
  for (int c = 0; c < 4; ++c) m->faces[0].corners[c] = {c, c, 0, c, 0};
  m->faces[1].cornerCount = 2;  // no triangle
  SizeTextures(m, 2);
  m->textureCount = 2;
  m->textures[1].used = 1;
  CopyModelText(m->textures[1].file, sizeof m->textures[1].file, "skin.png");
  const std::string path = windowsFolder_ + "\\quad.x";
  ASSERT_EQ(ExportXModel(slot, path.c_str()), 1);
  // The same file as path, named the host's way.
  const LoadedXMesh back = LoadXBytes(ReadTestFile(folder_ + "/quad.x"));
  ASSERT_EQ(back.result, D3D_OK) << back.problem;
  EXPECT_EQ(back.faces, 2u);
  // Corners are written out for each triangle and not shared: 2 triangles * 3 corners = 6
  // vertices, though the quad has 4 positions.
  ASSERT_EQ(back.vertices, 6u);
  // The quad is split as a fan from corner 0: 0 1 2, then 0 2 3.
  const int corners[6] = {0, 1, 2, 0, 2, 3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(back.positions[i].x, m->positions[corners[i]].x) << i;
    EXPECT_EQ(back.positions[i].y, m->positions[corners[i]].y) << i;
    EXPECT_EQ(back.uvs[i][1], m->uvs[corners[i]].v) << i;
  }
  EXPECT_EQ(back.textures, (std::vector<std::string>{"skin.png"}));
  EXPECT_FLOAT_EQ(back.materials[0].Diffuse.r, 1.0f);
  // And as a model again: two triangles over the same corners.
  const int32_t again = LoadModelFile(-1, path.c_str());
  ASSERT_GE(again, 0);
  const Model3* r = GetModel(again);
  ASSERT_EQ(r->faceCount, 2);
  for (int f = 0; f < 2; ++f)
    for (int c = 0; c < 3; ++c) {
      // f * 3 + c walks the fan list: face 1, corner 2 is entry 5, which is quad corner 3 at (2,
      // 0).
      const D3DVECTOR p = r->positions[r->faces[f].corners[c].position];
      EXPECT_EQ(p.x, m->positions[corners[f * 3 + c]].x);
      EXPECT_EQ(p.y, m->positions[corners[f * 3 + c]].y);
    }
}

TEST_F(XModelTest, ExportRefusesModelsItCannotWriteAndWritesNoFile) {
  const int32_t slot = AllocModelSlot();
  Model3* m = GetModel(slot);
  const std::string path = windowsFolder_ + "\\none.x";
  EXPECT_EQ(ExportXModel(slot, path.c_str()), -1);  // no faces
  EXPECT_EQ(ExportXModel(-1, path.c_str()), -1);
  // 21846 triangles are 65538 corners: above 16-bit vertex numbers.
  m->positionCount = 3;
  m->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  GrowFaces(m, 21846);
  m->faceCount = 21846;
  for (int f = 0; f < 21846; ++f) {
    m->faces[f].cornerCount = 3;
    for (int c = 0; c < 3; ++c) m->faces[f].corners[c].position = c;
  }
  EXPECT_EQ(ExportXModel(slot, path.c_str()), -1);
  // One triangle fewer makes 21845 * 3 = 65535 corners, numbered 0 to 65534, which 16 bits can
  // hold. The limit is therefore tested from both sides.
  m->faceCount = 21845;
  EXPECT_EQ(ExportXModel(slot, (windowsFolder_ + "\\fits.x").c_str()), 1);
  EXPECT_NE(access((folder_ + "/fits.x").c_str(), F_OK), -1);
  // All three refused exports were given this path, so one check covers them.
  EXPECT_EQ(access((folder_ + "/none.x").c_str(), F_OK), -1);
}

}  // namespace
