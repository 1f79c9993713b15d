/*
 * Checks how 2D bone models are drawn, at two levels. Bone2DDraw builds a model in slot 0 by hand,
 * writes its deformed positions directly and reads the resulting draw calls and states from a
 * recording device. Bone2DFrame loads models from files written to a temporary folder, and its
 * rendering test goes through update, scene drawing and read-back to compare pixels. Slots, device
 * pointer and screen scale are globals, so the fixtures free the slots before and after each test,
 * and Bone2DDraw also restores the device and scale it replaced.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/bone2d.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_recording_device.h"
#include "platform/win/files.h"
#include "qzb_builder.h"
#include "render/immediate_draw.h"
#include "render/renderer.h"
#include "render_fixture.h"

namespace {

struct DrawnCorner {
  float x, y;
  uint32_t colour;
  float u, v;
};

// The triangles the recording device saw, as their three corners.
std::vector<std::vector<DrawnCorner>> Triangles(IRecordingDevice9* device) {
  // Each draw call must hold exactly one triangle, so a face with four corners shows up as two
  // entries, in drawing order.
  std::vector<std::vector<DrawnCorner>> out;
  for (const D3DRecord* r : device->Draws()) {
    EXPECT_EQ(r->kind, RecordKind::DrawPrimitiveUP);
    EXPECT_EQ(r->primitive, D3DPT_TRIANGLELIST);
    EXPECT_EQ(r->primitiveCount, 1u);
    EXPECT_EQ(r->fvf, kScreenVertexFvf);
    std::vector<DrawnCorner> corners;
    for (size_t i = 0; i + sizeof(ScreenVertex) <= r->vertices.size(); i += sizeof(ScreenVertex)) {
      ScreenVertex v;
      // The record keeps plain bytes, so each vertex is copied out instead of being read through a
      // cast pointer.
      std::memcpy(&v, r->vertices.data() + i, sizeof v);
      corners.push_back({v.x, v.y, v.color, v.u, v.v});
    }
    out.push_back(corners);
  }
  return out;
}

// A model in slot 0 drawn on the recording device; its deformed positions are set directly.
class Bone2DDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    Bone2D_FreeAll();
    savedDevice_ = g_framework.device;
    savedScale_ = g_virtualScreenScale;
    // With the default scale the recorded coordinates equal the virtual ones, so expected
    // positions need no conversion.
    g_virtualScreenScale = {};
    recorder = CreateRecordingDevice(1280, 720);
    g_framework.device = recorder;
    g_renderer.facesDrawn = 0;
    model = Bone2D_NewInSlot(0);
    g_bone2D.enabled[0] = 1;
    model->groupCount = 1;
    // One visible grey group that names texture entry 0. The entry stays empty unless a test fills
    // it.
    model->groups[0] = Group(200, 200, 200, 255, 4, 0);
  }
  void TearDown() override {
    // The slot's textures were created by the recorder, so they are released before the recorder
    // itself is.
    Bone2D_FreeAll();
    g_framework.device = savedDevice_;
    g_virtualScreenScale = savedScale_;
    recorder->Release();
  }
  static Bone2DGroup Group(float r, float g, float b, float a, int32_t drawFlag, int32_t texture) {
    Bone2DGroup group{};
    group.r = r;
    group.g = g;
    group.b = b;
    group.a = a;
    group.drawFlag = drawFlag;
    group.texture = texture;
    return group;
  }
  // Fills the deformed positions directly, so no Bone2D_Update is needed before drawing. The
  // coordinate u is 0.125 times its index, which lets a drawn corner be traced back: u = 0.375
  // means coordinate 3.
  void Vertices(const std::vector<Bone2DPoint>& points) {
    model->deformed = points;
    model->positions = points;
    model->skins.assign(points.size(), Bone2DSkin{});
    model->vertexCount = static_cast<uint16_t>(points.size());
    model->coords.clear();
    for (size_t i = 0; i < points.size(); ++i) model->coords.push_back({0.125f * static_cast<float>(i), 0.5f});
    model->coordCount = static_cast<uint16_t>(points.size());
  }
  // Each corner holds a vertex, a colour and a coordinate index, in that order. The coordinate
  // index repeats the vertex index, and the colour index alternates 0, 1, 0, 1, so tests that read
  // vertex colours need two of them.
  static Bone2DFace Face(int32_t visible, std::vector<int16_t> vertices, int32_t group) {
    Bone2DFace face{};
    face.visible = visible;
    face.cornerCount = static_cast<uint8_t>(vertices.size());
    for (size_t k = 0; k < vertices.size(); ++k) face.corners[k] = {vertices[k], static_cast<int16_t>(k % 2), vertices[k]};
    face.group = group;
    return face;
  }
  void Faces(const std::vector<Bone2DFace>& faces) {
    model->faces = faces;
    model->faceCount = static_cast<int32_t>(faces.size());
  }
  IDirect3DTexture9* MakeTexture(int32_t entry) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(recorder->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    g_bone2D.textures[0][entry] = texture;  // released with the slot
    return texture;
  }
  // Lists the stage 0 bindings in call order, null ones included, so a switch to untextured
  // drawing can be seen too.
  std::vector<const void*> BoundTextures() {
    std::vector<const void*> bound;
    for (const D3DRecord& r : recorder->Records())
      if (r.kind == RecordKind::Texture && r.stage == 0) bound.push_back(r.object);
    return bound;
  }

  IRecordingDevice9* recorder = nullptr;
  Bone2DModel* model = nullptr;

 private:
  IDirect3DDevice9* savedDevice_ = nullptr;
  VirtualScreenScale savedScale_;
};

TEST_F(Bone2DDraw, QuadsAreFansAndUndrawableFacesAreSkipped) {
  Vertices({{10.7f, 20.2f}, {60.9f, 20}, {60, 70.5f}, {-10.7f, 70}, {5, 5}});
  // Only the first and last faces are drawn. The others are hidden, have just two corners, or
  // carry a visible value of 2, which does not count as visible.
  Faces({Face(1, {0, 1, 2, 3}, 0), Face(0, {0, 1, 2}, 0), Face(1, {0, 1}, 0), Face(2, {0, 1, 2}, 0),
         Face(1, {4, 0, 1}, 0)});
  Bone2D_SetPos(model, 100, 200);
  model->rootAngle = 90;  // composed but not applied: the drawing adds only the position
  model->scaleX = model->scaleY = 3;
  Bone2D_Draw();
  const auto triangles = Triangles(recorder);
  ASSERT_EQ(triangles.size(), 3u);
  // Positions are cut to whole numbers after the model position is added: -10.7 + 100 = 89.3 gives
  // 89, whereas cutting -10.7 to -10 first would give 90.
  const float want[5][2] = {{110, 220}, {160, 220}, {160, 270}, {89, 270}, {105, 205}};
  // A quad is split as a fan around its first corner, into 0, 1, 2 and 0, 2, 3.
  const int order[3][3] = {{0, 1, 2}, {0, 2, 3}, {4, 0, 1}};
  for (int t = 0; t < 3; ++t)
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(t * 3 + k);
      EXPECT_FLOAT_EQ(triangles[t][k].x, want[order[t][k]][0]);
      EXPECT_FLOAT_EQ(triangles[t][k].y, want[order[t][k]][1]);
      EXPECT_FLOAT_EQ(triangles[t][k].u, 0.125f * static_cast<float>(order[t][k]));  // no inset
    }
  // The counter goes up per triangle: two faces are drawn here, but the quad adds two.
  EXPECT_EQ(g_renderer.facesDrawn, 3);
  EXPECT_EQ(recorder->Count(RecordKind::RenderState), 2u);
  for (const D3DRecord& r : recorder->Records()) {
    if (r.kind != RecordKind::RenderState) continue;
    if (r.state == D3DRS_FILLMODE) EXPECT_EQ(r.value, static_cast<DWORD>(D3DFILL_SOLID));
    else EXPECT_EQ(r.state, static_cast<DWORD>(D3DRS_ALPHABLENDENABLE));
  }
}

TEST_F(Bone2DDraw, GroupsInOrderWithTheirTextures) {
  Vertices({{0, 0}, {10, 0}, {10, 10}, {20, 0}, {30, 0}, {30, 10}, {40, 0}, {50, 0}});
  model->groupCount = 3;
  model->groups[0] = Group(200, 200, 200, 255, 4, 1);
  model->groups[1] = Group(200, 200, 200, 255, 0, 0);    // hidden
  model->groups[2] = Group(200, 200, 200, 255, 1, 300);  // a texture outside the table: untextured
  IDirect3DTexture9* texture = MakeTexture(1);
  // Entry 0 belongs to the hidden group, so a binding made for that group would appear as an extra
  // one below.
  MakeTexture(0);
  // Face k starts at vertex k, so each triangle's first x names its face.
  Faces({Face(1, {0, 1, 2}, 2), Face(1, {1, 2, 0}, 0), Face(1, {2, 1, 0}, 1), Face(1, {3, 4, 5}, 0),
         Face(1, {4, 5, 3}, 5), Face(1, {5, 4, 3}, -1)});
  Bone2D_Draw();
  const auto triangles = Triangles(recorder);
  // Groups are the outer loop and faces the inner one, so face 0 in group 2 comes last. Faces
  // whose group is 5 or -1 match none of the three groups and are left out.
  ASSERT_EQ(triangles.size(), 3u);
  EXPECT_FLOAT_EQ(triangles[0][0].x, 10);  // face 1 (group 0)
  EXPECT_FLOAT_EQ(triangles[1][0].x, 20);  // face 3 (group 0)
  EXPECT_FLOAT_EQ(triangles[2][0].x, 0);   // face 0 (group 2)
  const std::vector<const void*> bound = BoundTextures();
  // Three triangles need only two bindings: the texture is set once per drawn group, not once per
  // face.
  ASSERT_EQ(bound.size(), 2u);
  EXPECT_EQ(bound[0], texture);
  EXPECT_EQ(bound[1], nullptr);
}

TEST_F(Bone2DDraw, ColoursFromTheTintAndTheColourSource) {
  Vertices({{0, 0}, {10, 0}, {10, 10}});
  // The second colour leaves the 0 to 255 range on both sides to exercise the clamp.
  model->colours = {{10, 20, 30, 40}, {300, -5, 128, 255}};
  model->colourCount = 2;
  model->skins[1].boneA = 7;
  Faces({Face(1, {0, 1, 2}, 0)});  // corner colours 0, 1, 0
  // Expected words hold alpha, red, green and blue from the top byte down, so {10, 20, 30, 40}
  // becomes 0x280A141E. The tint multiplies before the clamp: red 300 at half tint gives 150, or
  // 0x96, where clamping first would give 127. In display mode 3 the corner tied to the selected
  // bone turns red and the others show the grey of the group, even with colour source 1.
  const struct Case {
    const char* name;
    float tint[4];
    int32_t colourSource, displayMode;
    uint32_t want[3];
  } cases[] = {
      {"group colour, half tint alpha", {255, 255, 255, 128}, 0, 2, {0x80C8C8C8u, 0x80C8C8C8u, 0x80C8C8C8u}},
      {"vertex colours, clamped", {255, 255, 255, 255}, 1, 2, {0x280A141Eu, 0xFFFF0080u, 0x280A141Eu}},
      {"vertex colours tinted", {127.5f, 255, 255, 255}, 1, 2, {0x2805141Eu, 0xFF960080u, 0x2805141Eu}},
      {"bone weights of bone 7", {255, 255, 255, 255}, 1, 3, {0xFFC8C8C8u, 0xFFFF0000u, 0xFFC8C8C8u}},
  };
  g_bone2D.selectedBone = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->ClearRecords();
    std::memcpy(model->tint, c.tint, sizeof model->tint);
    model->settings.colourSource = c.colourSource;
    model->displayMode = c.displayMode;
    Bone2D_Draw();
    const auto triangles = Triangles(recorder);
    ASSERT_EQ(triangles.size(), 1u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(triangles[0][k].colour, c.want[k]) << k;
  }
  // TearDown does not reset the selected bone, so it is put back here for later tests.
  g_bone2D.selectedBone = 0;
}

TEST_F(Bone2DDraw, IndicesOutsideTheirTablesAndDisabledSlots) {
  Vertices({{0, 0}, {10, 0}, {10, 10}});
  Bone2DFace farVertex = Face(1, {0, 1, 99}, 0);
  Bone2DFace negativeVertex = Face(1, {-1, 1, 2}, 0);
  Bone2DFace farCoord = Face(1, {0, 1, 2}, 0);
  farCoord.corners[2].coord = 99;
  Bone2DFace farColour = Face(1, {0, 1, 2}, 0);
  farColour.corners[0].colour = 5;
  // The faces differ in a single bad index each. A bad vertex drops the face, a bad coordinate is
  // replaced by (0, 0), and a bad colour matters only when vertex colours are in use.
  Faces({farVertex, negativeVertex, farCoord, farColour});
  Bone2D_Draw();
  auto triangles = Triangles(recorder);
  // Colour source 0: the colour index is not read, so only the vertex indices stop a face.
  ASSERT_EQ(triangles.size(), 2u);
  EXPECT_FLOAT_EQ(triangles[0][2].u, 0);  // a coordinate outside the table
  EXPECT_FLOAT_EQ(triangles[0][2].v, 0);
  recorder->ClearRecords();
  model->settings.colourSource = 1;
  model->colours = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  model->colourCount = 2;
  Bone2D_Draw();
  // With vertex colours on, index 5 of 2 drops the last face too, which leaves only the one with
  // the bad coordinate.
  EXPECT_EQ(Triangles(recorder).size(), 1u);

  recorder->ClearRecords();
  g_bone2D.enabled[0] = 0;
  Bone2D_Draw();
  EXPECT_TRUE(recorder->Draws().empty());
  // A disabled slot is passed over before even the render states are set.
  EXPECT_EQ(recorder->Count(RecordKind::RenderState), 0u);
}

// A BMP of 2 x 2 pixels: the left column red, the right one blue.
std::vector<uint8_t> RedBlueBmp() {
  QzbBytes b;
  b.Raw("BM").I32(14 + 40 + 16).I32(0).I32(14 + 40);
  // A row of two 24-bit pixels takes 6 bytes and is padded to 8, which makes 16 bytes of pixels.
  // Both rows are alike, so the bottom-up row order of the format has no effect.
  b.I32(40).I32(2).I32(2).U16(1).U16(24).I32(0).I32(16).I32(2835).I32(2835).I32(0).I32(0);
  for (int row = 0; row < 2; ++row) b.U8(0).U8(0).U8(255).U8(255).U8(0).U8(0).U8(0).U8(0);  // B, G, R; padding
  return b.bytes;
}

// A 200 x 100 quad on bone 1 of a two-bone model, textured with the red and blue picture.
std::vector<uint8_t> QuadModel() {
  QzbBytes b;
  b.Raw("QZB").I32(2004000).U16(4).U16(0).U16(4);
  b.F32(0).F32(0).F32(200).F32(0).F32(200).F32(100).F32(0).F32(100);
  b.F32(0).F32(0).F32(1).F32(0).F32(1).F32(1).F32(0).F32(1);
  // Every vertex follows bone 1 with full weight, so turning that bone turns the whole quad.
  for (int i = 0; i < 4; ++i) b.U16(1).U16(0).F32(1.0f).I32(1);
  b.U16(1).Face(1, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}, 0);
  // Two texture entries, of which only the first is marked as used and names a picture.
  b.U16(2).I32(1).Text("tex.bmp").I32(0);
  b.I32(1).Text("g").I32(0).F32(255).F32(255).F32(255).F32(255).I32(4).U8(0).F32(0).F32(0).F32(1).F32(1).I32(0);
  b.I32(1).I32(0).I32(1).F32(1);
  b.I32(1).I32(1).Text("m").I32(60);
  b.I32(2).Text("root").I32(0).F32(0).F32(0).F32(0).F32(1).F32(1).I32(0);
  // The arm has one key at frame 0; the pixel test edits its angle to turn the quad.
  b.Text("arm").I32(0).F32(0).F32(0).F32(0).F32(1).F32(1).I32(1).Key(0, 0, 0, 0, 1, 1);
  return b.bytes;
}

class Bone2DFrame : public EngineFrame {
 protected:
  void SetUp() override {
    EngineFrame::SetUp();
    Bone2D_FreeAll();
    SetBackground(0, 0, 0);
  }
  void TearDown() override {
    Bone2D_FreeAll();
    EngineFrame::TearDown();
  }
  // Takes virtual coordinates and scales them to the real frame, so sample points do not depend on
  // the size of the window.
  Rgb At(float x, float y) const {
    return Pixel(static_cast<int>(x * g_virtualScreenScale.x), static_cast<int>(y * g_virtualScreenScale.y));
  }
  // The order matters: the update computes the skinned corners that the scene draws, and the
  // read-back fetches the finished picture for At.
  void Frame() {
    Bone2D_Update();
    DrawScene();
    ReadBack();
  }
};

TEST_F(Bone2DFrame, TexturedModelLandsWhereItsSkinnedCornersSayAndTurnsWithItsBone) {
  QzaFolder folder;
  folder.Write("tex.bmp", RedBlueBmp());
  folder.Write("quad.QZB", QuadModel());
  char previous[512] = "";
  GetCurrentDirectoryA(sizeof previous, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.windows()));  // texture names resolve against the current folder
  ASSERT_EQ(Bone2D_Load(3, "quad.QZB"), 1);
  SetCurrentDirectoryA(previous);
  Bone2DModel* m = Bone2D_Get(3);
  ASSERT_NE(g_bone2D.textures[3][0], nullptr);
  EXPECT_EQ(g_bone2D.textures[3][1], nullptr);  // the unused entry loads nothing
  EXPECT_EQ(m->textures[0].width, 2);
  EXPECT_EQ(m->textures[0].height, 2);
  // The quad now covers x 400 to 600 and y 200 to 300, red left of x = 500 and blue right of it.
  // The last two samples below lie just outside, to the left and underneath.
  Bone2D_SetPos(m, 400, 200);

  Frame();
  EXPECT_TRUE(Near(At(450, 250), {255, 0, 0}, 8)) << At(450, 250);
  EXPECT_TRUE(Near(At(550, 250), {0, 0, 255}, 8)) << At(550, 250);
  EXPECT_TRUE(Near(At(350, 250), {0, 0, 0}, 8)) << At(350, 250);
  EXPECT_TRUE(Near(At(450, 320), {0, 0, 0}, 8)) << At(450, 320);

  // Bone 1 turns by 90 degrees: (u, v) goes to (-v, u) about the model's position.
  m->bones[1].keyLists[0].keys[0].angle = 90;
  // The turned quad covers x 300 to 400 and y 200 to 400. The sample (350, 250) is (-50, 50) from
  // the model position, which comes from u = 50, v = 50 in the red half; (350, 350) comes from u =
  // 150 in the blue half.
  Frame();
  EXPECT_TRUE(Near(At(350, 250), {255, 0, 0}, 8)) << At(350, 250);
  EXPECT_TRUE(Near(At(350, 350), {0, 0, 255}, 8)) << At(350, 350);
  EXPECT_TRUE(Near(At(450, 250), {0, 0, 0}, 8)) << At(450, 250);

  // A disabled slot is not drawn.
  g_bone2D.enabled[3] = 0;
  Frame();
  // The entire frame must be background black, so no pixel of the quad may remain.
  EXPECT_EQ(Ink({0, 0, 0}, 0).count, width * height);
}

// The table loads every picture through the image library with the fixed colour key; an own qzi
// image is not decoded there, so its entry stays empty.
TEST_F(Bone2DFrame, TextureEntriesLoadThroughTheImageLibraryOnly) {
  QzaFolder folder;
  folder.Write("tex.bmp", RedBlueBmp());
  QzbBytes qzi;
  qzi.I32(0).I32(0).I32(1).I32(1).U8(0).U8(0).U8(255).U8(255);
  folder.Write("pic.qzi", qzi.bytes);
  QzbBytes b;
  b.Raw("QZB").I32(2004020).U16(0).U16(0).U16(0).U16(0);
  // All three entries are marked as used, and the one that can be loaded sits between two that
  // cannot, so a failure must not stop the entries after it.
  b.U16(3).I32(1).Text("pic.qzi").I32(1).Text("tex.bmp").I32(1).Text("missing.bmp");
  b.I32(0).I32(1).I32(0).I32(0).F32(1).I32(0).I32(0);
  const std::string path = std::string(folder.windows()) + "\\m.QZB";
  folder.Write("m.QZB", b.bytes);
  char previous[512] = "";
  GetCurrentDirectoryA(sizeof previous, previous);
  ASSERT_TRUE(SetCurrentDirectoryA(folder.windows()));
  // The load still reports success although two of its pictures give no texture.
  ASSERT_EQ(Bone2D_Load(0, path.c_str()), 1);
  ASSERT_EQ(Bone2D_Load(0, path.c_str()), 1);  // again: the slot's old textures are released first
  SetCurrentDirectoryA(previous);
  EXPECT_EQ(g_bone2D.textures[0][0], nullptr);
  EXPECT_NE(g_bone2D.textures[0][1], nullptr);
  EXPECT_EQ(g_bone2D.textures[0][2], nullptr);
  // An entry without a texture also keeps a width of zero, while the loaded one takes its size
  // from the picture.
  EXPECT_EQ(Bone2D_Get(0)->textures[0].width, 0);
  EXPECT_EQ(Bone2D_Get(0)->textures[1].width, 2);
  Bone2D_Free(0);
  // Freeing the slot clears the pointer as well, so no released texture stays in the table.
  EXPECT_EQ(g_bone2D.textures[0][1], nullptr);
}

}  // namespace
