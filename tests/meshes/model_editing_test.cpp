// The model editing tools: normals, welds, per-corner UVs, face deletion, subdivision, sub-meshes,
// materials, colours and model textures.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "log_capture.h"
#include "mesh_test_env.h"
#include "model/model_editing.h"
#include "model/model_file.h"
#include "model/qzp_format.h"
#include "render/mesh_draw.h"

namespace {

// Runs the model editing functions on small models built in memory and compares the counts,
// indices and values they leave in the model's arrays. A test fills a TestModel, calls one editing
// function and reads the result back through the same model pointer. Corner tags such as distinct
// normals, bone numbers or materials show which source entry a result came from. Texture cases
// need MakeTexture first, since it registers the texture with both the model and its runtime, and
// Texel then reads single pixels back. Two tests also look at the recorded device calls, one of
// them after a round trip through a file.
class ModelEditingTest : public MeshEngineTest {
 public:
  // A quad of four positions of its own, corners 0..3 clockwise from the lower left.
  static void AddQuad(TestModel& t, float x, float y, int32_t material = 0) {
    // The corners below rely on AddPosition appending in order, so the four indices are p to p +
    // 3. The UVs follow the offsets within the quad: u grows with x and v with y.
    const int32_t p = t.AddPosition(x, y, 0, 0, 0);
    t.AddPosition(x, y + 1, 0, 0, 1);
    t.AddPosition(x + 1, y + 1, 0, 1, 1);
    t.AddPosition(x + 1, y, 0, 1, 0);
    t.AddFace(material, {{p}, {p + 1}, {p + 2}, {p + 3}});
  }
  // Gives the model an 8 x 8 texture at the given number. The texture count becomes index + 1, so
  // index is the highest valid number and index + 1 is the first invalid one.
  IDirect3DTexture9* MakeTexture(TestModel& t, int32_t index, D3DFORMAT format, DWORD fill) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(recorder->CreateTexture(8, 8, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    const int bytes = format == D3DFMT_R5G6B5 ? 2 : 4;
    // Rows are filled one at a time because Pitch may be larger than the row's bytes. Only the low
    // byte of fill is used, repeated through every byte of a pixel.
    for (int y = 0; y < 8; ++y) std::memset(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, int(fill & 0xFF), 8 * bytes);
    texture->UnlockRect(0);
    t.model->textureCount = static_cast<int16_t>(index + 1);
    SizeTextures(t.model, index + 1);
    ModelRuntime* runtime = GetModelRuntime(t.slot);
    // The runtime's array must be sized before the texture is stored at its index.
    SizeModelRuntimeTextures(runtime, index + 1);
    runtime->textures[static_cast<size_t>(index)] = texture;  // released with the slot
    return texture;
  }
  // Reads four bytes per pixel, so it suits 32-bit formats only. For A8R8G8B8 the result reads as
  // 0xAARRGGBB.
  static uint32_t Texel(IDirect3DTexture9* texture, int x, int y) {
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    uint32_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
    texture->UnlockRect(0);
    return v;
  }
};

TEST_F(ModelEditingTest, TheToolsContractCases) {
  struct Case {
    const char* name;
    // The captureless lambdas can't reach the fixture, so it is passed in. An ASSERT that fails
    // returns from its own lambda only, and the loop goes on to the next case.
    std::function<void(ModelEditingTest*)> run;
  };
  const Case cases[] = {
      {"a cube of six separate quads welds to eight positions",
       [](ModelEditingTest*) {
         TestModel t;
         t.AddBox(1);
         ASSERT_EQ(t.model->positionCount, 24);
         ASSERT_TRUE(WeldModel(t.model));
         // Each cube corner belongs to three quads: 24 / 3 = 8.
         EXPECT_EQ(t.model->positionCount, 8);
         // UVs and colours are welded in arrays of their own: the 24 corners use just four
         // different UVs and one colour.
         EXPECT_EQ(t.model->uvCount, 4);
         EXPECT_EQ(t.model->colourCount, 1);
         EXPECT_EQ(t.model->faceCount, 6);
       }},
      {"a quad subdivided once is four quads over 16 new positions, nine after welding",
       [](ModelEditingTest*) {
         TestModel t;
         AddQuad(t, 0, 0);
         ASSERT_TRUE(SubdivideModel(t.model, 0));
         EXPECT_EQ(t.model->faceCount, 4);
         // The old four entries stay in the array beside the 4 x 4 new ones, although no face uses
         // them now.
         EXPECT_EQ(t.model->positionCount, 4 + 16);
         ASSERT_TRUE(WeldModel(t.model));
         // The new corners form a 3 x 3 grid, and the four old positions coincide with its outer
         // corners.
         EXPECT_EQ(t.model->positionCount, 9);
       }},
      {"a triangle survives subdivision unchanged",
       [](ModelEditingTest*) {
         TestModel t;
         t.AddPosition(0, 0, 0), t.AddPosition(0, 1, 0), t.AddPosition(1, 0, 0);
         // The normal is not of unit length, so a recomputed one could not be mistaken for it.
         t.AddFace(0, {{0}, {1}, {2}}, {0.5f, 0.5f, 0.5f});
         ASSERT_TRUE(SubdivideModel(t.model, 0));
         EXPECT_EQ(t.model->faceCount, 1);
         EXPECT_EQ(t.model->positionCount, 3);
         EXPECT_EQ(t.model->faces[0].corners[2].position, 2);
         EXPECT_EQ(t.model->faces[0].normal.x, 0.5f);
       }},
      {"on a mirrored material a position at x = 0 gets a normal without x",
       [](ModelEditingTest*) {
         TestModel t;
         // The face normal is (0, 1, 0) x (1, -1, 1) = (1, 0, -1), or about (0.707, 0, -0.707) at
         // unit length. Positions 0 and 1 lie on the mirror plane, position 2 does not.
         t.AddPosition(0, 0, 0), t.AddPosition(0, 1, 0), t.AddPosition(1, 0, 1);
         t.AddFace(0, {{0}, {1}, {2}});
         t.Material(0).mirror = 1;
         ASSERT_TRUE(RecomputeNormals(t.model));
         const D3DVECTOR& n0 = t.model->skinnedNormals[0];
         const D3DVECTOR& n2 = t.model->skinnedNormals[2];
         // The mirrored half has its x negated, so any x left here would make the two halves
         // disagree along the seam.
         EXPECT_EQ(n0.x, 0.0f);
         // Without x the rest must be scaled back to length 1, here from a z of about 0.707 in
         // size to 1.
         EXPECT_NEAR(n0.z * n0.z + n0.y * n0.y, 1.0f, 1e-5f);
         EXPECT_NE(n2.x, 0.0f);  // off the mirror plane the face normal is kept whole
         EXPECT_NEAR(std::fabs(t.model->faces[0].normal.x), std::sqrt(0.5f), 1e-5f);
       }},
      {"the model colour is clamped to 0..255",
       [](ModelEditingTest*) {
         TestModel t;
         ASSERT_TRUE(SetModelColor(t.model, 300, -5, 128, 255));
         EXPECT_EQ(t.model->modelColour[0], 255.0f);
         EXPECT_EQ(t.model->modelColour[1], 0.0f);
         EXPECT_EQ(t.model->modelColour[2], 128.0f);
         EXPECT_EQ(t.model->modelColour[3], 255.0f);
         EXPECT_FALSE(SetModelColor(nullptr, 0, 0, 0, 0));
       }},
      {"painting wraps u and v and stays inside the texture",
       [](ModelEditingTest* test) {
         TestModel t;
         IDirect3DTexture9* texture = test->MakeTexture(t, 1, D3DFMT_A8R8G8B8, 0);
         PaintModelTexture(t.model, 1, 1, 1.25f, -0.25f, 10, 20, 300);
         EXPECT_EQ(Texel(texture, 2, 6), 0xFF0A142Cu);  // (0.25, 0.75) of 8 x 8; blue 300 keeps its low byte
         // A brush of 3 centred on pixel (0, 0) spans -1 to 1 both ways. Only the centre is
         // wrapped; the brush itself is cut at the edge and doesn't reappear on the far side.
         PaintModelTexture(t.model, 1, 3, 0.0f, 0.0f, 255, 0, 0);
         int painted = 0;
         for (int y = 0; y < 8; ++y)
           for (int x = 0; x < 8; ++x) painted += Texel(texture, x, y) == 0xFFFF0000u;
         EXPECT_EQ(painted, 4);  // the brush's other five pixels lie outside
         EXPECT_EQ(Texel(texture, 1, 1), 0xFFFF0000u);
         PaintModelTexture(t.model, 1, 2000000000, 0.5f, 0.5f, 0, 255, 0);  // clipped, not walked
         EXPECT_EQ(Texel(texture, 7, 7), 0xFF00FF00u);
         // A NaN coordinate counts as 0, so the pixel is (0, 0.5 * 8) = (0, 4).
         PaintModelTexture(t.model, 1, 1, std::numeric_limits<float>::quiet_NaN(), 0.5f, 1, 2, 3);
         EXPECT_EQ(Texel(texture, 0, 4), 0xFF010203u);
         PaintModelTexture(t.model, 7, 1, 0.5f, 0.5f, 1, 2, 3);  // no such texture: nothing
       }},
      {"only 32-bit textures are painted",
       [](ModelEditingTest* test) {
         TestModel t;
         IDirect3DTexture9* texture = test->MakeTexture(t, 1, D3DFMT_R5G6B5, 0x11);
         PaintModelTexture(t.model, 1, 8, 0.5f, 0.5f, 255, 255, 255);
         D3DLOCKED_RECT locked{};
         texture->LockRect(0, &locked, nullptr, 0);
         // Byte 8 of row 4 is pixel 4 at two bytes each, right at the brush centre, so any
         // painting would have changed it.
         EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[4 * locked.Pitch + 8], 0x11);
         texture->UnlockRect(0);
       }},
      {"deleting the last face, and refusing the count and negative indices",
       [](ModelEditingTest*) {
         TestModel t;
         AddQuad(t, 0, 0, 0);
         AddQuad(t, 1, 0, 1);
         AddQuad(t, 2, 0, 2);
         // With three faces the valid indices are 0 to 2, so the count itself is already outside.
         EXPECT_FALSE(DeleteFace(t.model, 3));
         EXPECT_FALSE(DeleteFace(t.model, -1));
         ASSERT_TRUE(DeleteFace(t.model, 2));
         EXPECT_EQ(t.model->faceCount, 2);
         ASSERT_TRUE(DeleteFace(t.model, 0));
         EXPECT_EQ(t.model->faceCount, 1);
         // The materials 0, 1 and 2 tell the faces apart: with the last and then the first gone,
         // the middle one has moved down to index 0.
         EXPECT_EQ(t.model->faces[0].material, 1);
       }},
  };
  for (const Case& c : cases) {
    // Adds the case's name to each failure message raised while it runs.
    SCOPED_TRACE(c.name);
    c.run(this);
  }
}

TEST_F(ModelEditingTest, TheWeldKeepsTheFirstSkinAndMatchesByEquality) {
  TestModel t;
  t.AddPosition(1, 0, 0), t.AddPosition(-0.0f, 0, 0), t.AddPosition(0, 1, 0);
  t.AddPosition(1, 0, 0), t.AddPosition(0.0f, 0, 0), t.AddPosition(0, 2, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  t.AddPosition(nan, 0, 0), t.AddPosition(nan, 0, 0);
  // Each record carries its position's old index as bone0, which shows later where a welded record
  // came from.
  for (int i = 0; i < 8; ++i) t.model->skin[i] = {static_cast<uint8_t>(i), 0, 1.0f, 0};
  t.AddFace(0, {{0}, {1}, {2}});
  t.AddFace(0, {{3}, {4}, {5}});
  t.AddFace(0, {{6}, {7}, {0}});
  ASSERT_TRUE(WeldModel(t.model));
  // (1, 0, 0), (-0, 0, 0), (0, 1, 0), (0, 2, 0), and each NaN position on its own.
  EXPECT_EQ(t.model->positionCount, 6);
  // Old positions 3, 4 and 5 become 0, 1 and 3: the first two repeat earlier ones, the third is
  // the fourth distinct position.
  const ModelFace& second = t.model->faces[1];
  EXPECT_EQ(second.corners[0].position, 0);
  EXPECT_EQ(second.corners[1].position, 1);  // 0 equals -0
  EXPECT_EQ(t.model->skin[0].bone0, 0);      // the first of the equal positions gives its record
  EXPECT_EQ(t.model->skin[1].bone0, 1);
  // The skin array is compacted together with the positions, so old record 5 now sits at index 3.
  EXPECT_EQ(t.model->skin[3].bone0, 5);
  // NaN is unequal even to itself. A comparison of the bytes would merge these two and keep 0
  // apart from -0, the reverse of what is expected here.
  EXPECT_NE(t.model->faces[2].corners[0].position, t.model->faces[2].corners[1].position);
  EXPECT_EQ(t.model->faces[2].corners[2].position, 0);
  EXPECT_EQ(GetModelCount(), 1);  // the weld needs no slot of the store
}

TEST(CoordinateWrap, ClosedFormsGiveWhatStepsOfOneGive) {
  // The steps: displacement adds 1 below 0 and takes 1 above 1; painting ends in [0, 1).
  auto displacementSteps = [](float u) {
    while (u < 0) u += 1;
    while (u > 1) u -= 1;
    return u;
  };
  auto paintSteps = [](float u) {
    while (u < 0) u += 1;
    while (u >= 1) u -= 1;
    return u;
  };
  // The step of about 0.0856 gives some 140 values with varied fractions. They are compared
  // exactly, so the closed forms must round just as the loops do.
  for (float u = -6.0f; u <= 6.0f; u += 0.0625f * 1.37f) {
    EXPECT_EQ(WrapDisplacementCoordinate(u), displacementSteps(u)) << u;
    EXPECT_EQ(WrapPaintCoordinate(u), paintSteps(u)) << u;
  }
  // The two functions differ at whole numbers: 2 steps down to 1, where displacement stops, while
  // painting goes on to 0 because 1 would index one pixel past the row. For -1e-9, adding 1 rounds
  // to exactly 1.0f, which displacement keeps and painting turns into 0.
  struct Case {
    float u, displaced, painted;
  } cases[] = {{1.0f, 1.0f, 0.0f},  {-0.25f, 0.75f, 0.75f}, {2.0f, 1.0f, 0.0f}, {-1.0f, 0.0f, 0.0f},
               {1.25f, 0.25f, 0.25f}, {-1e-9f, 1.0f, 0.0f},  {0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_EQ(WrapDisplacementCoordinate(c.u), c.displaced) << c.u;
    EXPECT_EQ(WrapPaintCoordinate(c.u), c.painted) << c.u;
  }
  // The loops are no reference here: they would hand NaN back and never finish on an infinity.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(WrapDisplacementCoordinate(bad), 0.0f);
    EXPECT_EQ(WrapPaintCoordinate(bad), 0.0f);
  }
  // Too large for steps of one to change it: the closed forms still end inside the range.
  EXPECT_EQ(WrapDisplacementCoordinate(1e30f), 1.0f);
  // Floats this large are whole numbers, so the results are those of 2 and -1 in the table above.
  EXPECT_EQ(WrapPaintCoordinate(-1e30f), 0.0f);
}

TEST_F(ModelEditingTest, SubdividedQuadsFollowTheirCornersAndTheOrderOfTheWalk) {
  TestModel t;
  t.AddPosition(0, 0, 0), t.AddPosition(0, 1, 0), t.AddPosition(1, 0, 0);
  t.AddFace(0, {{0}, {1}, {2}});
  const int32_t c0 = t.AddPosition(0, 0, 0, 0, 0);
  t.AddPosition(0, 4, 0, 0, 1), t.AddPosition(4, 4, 0, 1, 1), t.AddPosition(4, 0, 0, 1, 0);
  // Marks each corner with its own normal and colour, so that a new quad shows which corner it
  // took them from.
  for (int k = 0; k < 4; ++k) {
    t.model->normals[static_cast<size_t>(c0 + k)] = {float(k), 0, 0};
    t.model->colours[static_cast<size_t>(c0 + k)] = {10.0f * k, 0, 0, 255};
  }
  t.AddFace(1, {{c0}, {c0 + 1}, {c0 + 2}, {c0 + 3}});
  t.AddFace(2, {{0}, {2}, {1}});
  AddQuad(t, 10, 10, 3);
  ASSERT_TRUE(SubdivideModel(t.model, 0));
  // Removing each quad and appending its four at the end leaves this order.
  const int32_t materials[] = {0, 2, 1, 1, 1, 1, 3, 3, 3, 3};
  // The list goes from 0, 1, 2, 3 to 0, 2, 3, 1, 1, 1, 1 and then to 0, 2, 1, 1, 1, 1, 3, 3, 3, 3.
  // The appended quads are not divided again in the same pass, and the triangles only move up.
  ASSERT_EQ(t.model->faceCount, 10);
  for (int f = 0; f < 10; ++f) EXPECT_EQ(t.model->faces[f].material, materials[f]) << f;
  const D3DVECTOR corner[4] = {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}};
  auto mid = [](D3DVECTOR a, D3DVECTOR b) { return D3DVECTOR{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; };
  for (int k = 0; k < 4; ++k) {
    const ModelFace& quad = t.model->faces[2 + k];
    ASSERT_EQ(quad.cornerCount, 4);
    // From its own corner a new quad runs to the middle of the next edge, the centre and the
    // middle of the previous edge. For k = 1 that is (0, 4), (2, 4), (2, 2), (0, 2).
    const D3DVECTOR expected[4] = {corner[k], mid(corner[k], corner[(k + 1) % 4]), {2, 2, 0},
                                   mid(corner[(k + 3) % 4], corner[k])};
    for (int s = 0; s < 4; ++s) {
      // New quad k keeps the old corner in slot k, so every new quad has its lower left point in
      // slot 0 and the winding of the old one.
      const ModelCorner& c = quad.corners[(k + s) % 4];
      const D3DVECTOR p = t.model->positions[static_cast<size_t>(c.position)];
      EXPECT_EQ(p.x, expected[s].x) << "quad " << k << " slot " << (k + s) % 4;
      EXPECT_EQ(p.y, expected[s].y) << "quad " << k << " slot " << (k + s) % 4;
      // Normal and colour are copied whole from corner k to all four points, whereas position and
      // UV are averaged.
      EXPECT_EQ(t.model->normals[static_cast<size_t>(c.normal)].x, float(k));
      EXPECT_EQ(t.model->colours[static_cast<size_t>(c.colour)].r, 10.0f * k);
      const ModelUv uv = t.model->uvs[static_cast<size_t>(c.uv)];
      // The quad is 4 wide with UVs from 0 to 1, so an averaged UV is the position divided by 4.
      EXPECT_EQ(uv.u, p.x / 4);
      EXPECT_EQ(uv.v, p.y / 4);
      // A point made by editing binds to its nearest bone at the next load: {0, 0, 0, 1}.
      const SkinWeight skin = t.model->skin[static_cast<size_t>(c.position)];
      EXPECT_EQ(skin.autoBind, 1);
      EXPECT_EQ(skin.bone0 | skin.bone1, 0);
      EXPECT_EQ(skin.weight, 0.0f);
    }
  }
  // Every new corner has entries of its own.
  EXPECT_EQ(t.model->positionCount, 11 + 32);
  // The setup adds 3 + 4 + 4 = 11 entries, and two quads give 2 x 4 x 4 = 32 new corners.
  EXPECT_EQ(t.model->uvCount, 11 + 32);
  EXPECT_EQ(t.model->normalCount, 11 + 32);
}

TEST_F(ModelEditingTest, ARecomputingSubdivisionGivesTheNewQuadsTheirNormals) {
  for (uint8_t recompute : {0, 1}) {
    TestModel t;
    AddQuad(t, 0, 0);
    // Differs from the quad's true normal (0, 0, -1) in both x and z, so the result tells which of
    // the two was used.
    t.model->faces[0].normal = {1, 0, 0};  // stale
    ASSERT_TRUE(SubdivideModel(t.model, recompute));
    const D3DVECTOR n = t.model->faces[3].normal;
    // (c1 - c0) x (c2 - c1) points at the viewer at -z; without recomputing the stale one stays.
    EXPECT_EQ(recompute ? n.z : n.x, recompute ? -1.0f : 1.0f);
  }
}

TEST_F(ModelEditingTest, APassThatWouldNotFitTheCapacitiesIsRefused) {
  // The first case asks for 80000 faces. The second has 4 + g_indexCapacity - 16003 positions and
  // needs 16 x 1000 more, which ends exactly one above the capacity.
  struct Case {
    const char* name;
    int32_t quads, extraPositions;
  } cases[] = {{"faces", 20000, 0}, {"positions", 1000, g_indexCapacity - 16003}};
  for (const Case& c : cases) {
    TestModel t;
    AddQuad(t, 0, 0);
    for (int32_t q = 1; q < c.quads; ++q) t.AddFace(0, {{0}, {1}, {2}, {3}});
    // Only the count is raised; the faces go on naming positions 0 to 3.
    t.model->positionCount += c.extraPositions;
    LogCapture log;
    // A refused pass must leave the model untouched, so the room has to be checked before the
    // first quad is taken out.
    const int32_t positions = t.model->positionCount, faces = t.model->faceCount;
    EXPECT_FALSE(SubdivideModel(t.model, 1)) << c.name;
    EXPECT_EQ(t.model->positionCount, positions) << c.name;
    EXPECT_EQ(t.model->faceCount, faces) << c.name;
    EXPECT_EQ(t.model->faces[c.quads - 1].cornerCount, 4) << c.name;
    EXPECT_EQ(log.Count("SubdivideModel"), 1) << c.name;
    t.model->positionCount -= 1;  // one entry fewer and the pass fits
    // One position fewer doesn't help the case with too many faces.
    if (c.extraPositions == 0) continue;
    EXPECT_TRUE(SubdivideModel(t.model, 0)) << c.name;
  }
}

TEST_F(ModelEditingTest, SplittingUvsGivesEveryCornerItsOwn) {
  TestModel t;
  AddQuad(t, 0, 0);
  t.model->uvs[1] = {0.5f, 0.25f};
  for (int c = 0; c < 4; ++c) t.model->faces[0].corners[c].uv = 1;
  t.AddPosition(5, 5, 5);
  // Its second corner uses old UV 2, which is (1, 1). New entry 2 belongs to the quad and is (0.5,
  // 0.25), so a split that overwrote the array while still reading it would give the line the
  // wrong UV.
  t.AddFace(0, {{4}, {4, 2}});  // a line
  ASSERT_TRUE(SplitUvsPerCorner(t.model));
  // One UV per corner: four for the quad and two for the line.
  EXPECT_EQ(t.model->uvCount, 6);
  // The array stays at least as long as the capacity; uvCount alone says how much of it is in use.
  EXPECT_GE(t.model->uvs.size(), static_cast<size_t>(g_indexCapacity));
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(t.model->faces[0].corners[c].uv, c);
    EXPECT_EQ(t.model->uvs[static_cast<size_t>(c)].u, 0.5f);
  }
  // New UVs are numbered in the order of faces and corners, so this one follows the quad's 0 to 3
  // and the line's 4.
  EXPECT_EQ(t.model->faces[1].corners[1].uv, 5);
  EXPECT_EQ(t.model->uvs[5].u, 1.0f);  // the line's second corner had UV 2
}

TEST_F(ModelEditingTest, SubMeshesWeldTrianglesAndMirrorMaterialsAreDoubledReversedAndOffset) {
  TestModel t;
  t.SetMaterials(2);
  AddQuad(t, 1, 0, 0);
  AddQuad(t, 3, 0, 1);
  // Bones and weight are nonzero, so the zero records expected of the duplicates can't be mere
  // copies.
  for (int i = 0; i < 8; ++i) t.model->skin[static_cast<size_t>(i)] = {2, 1, 0.5f, 0};
  t.Material(1).mirror = 1;
  BuildSubMeshes(t.model);
  const ModelMaterial& plain = t.Material(0);
  EXPECT_EQ(plain.subVertexCount, 4);  // two triangles share two corners
  ASSERT_EQ(plain.subFaceCount, 2);
  // The quad is split as a fan from corner 0: triangles 0, 1, 2 and 0, 2, 3.
  EXPECT_EQ(plain.subFaces[1].corners[0].position, 0);
  EXPECT_EQ(plain.subFaces[1].corners[1].position, 2);
  EXPECT_EQ(plain.subFaces[1].corners[2].position, 3);
  EXPECT_EQ(plain.subSkin[3].bone0, 2);
  const ModelMaterial& mirrored = t.Material(1);
  ASSERT_EQ(mirrored.subVertexCount, 8);
  ASSERT_EQ(mirrored.subFaceCount, 4);
  ASSERT_GE(mirrored.subPositions.size(), 8u);
  for (int i = 0; i < 4; ++i) {
    // Vertex i has its mirror image at i + 4, after all the originals. Negating x reflects both
    // the position and the normal across the plane x = 0.
    EXPECT_EQ(mirrored.subPositions[static_cast<size_t>(4 + i)].x, -mirrored.subPositions[static_cast<size_t>(i)].x);
    EXPECT_EQ(mirrored.subPositions[static_cast<size_t>(4 + i)].y, mirrored.subPositions[static_cast<size_t>(i)].y);
    EXPECT_EQ(mirrored.subNormals[static_cast<size_t>(4 + i)].x, -mirrored.subNormals[static_cast<size_t>(i)].x);
    EXPECT_EQ(mirrored.subUvs[static_cast<size_t>(4 + i)].u, mirrored.subUvs[static_cast<size_t>(i)].u);
    EXPECT_EQ(mirrored.subSkin[static_cast<size_t>(4 + i)].bone0, 0);  // the duplicates' records stay zero
    EXPECT_EQ(mirrored.subSkin[static_cast<size_t>(4 + i)].weight, 0.0f);
  }
  for (int f = 0; f < 2; ++f) {
    const ModelFace& face = mirrored.subFaces[static_cast<size_t>(f)];
    const ModelFace& copy = mirrored.subFaces[static_cast<size_t>(2 + f)];
    for (int i = 0; i < 3; ++i) {
      // A reflection turns the winding round, so the corners are listed backwards to keep the copy
      // facing outwards. Triangle 0, 1, 2 becomes 6, 5, 4.
      EXPECT_EQ(copy.corners[i].position, face.corners[2 - i].position + 4);
      EXPECT_EQ(copy.corners[i].uv, face.corners[2 - i].uv + 4);
    }
  }
  EXPECT_EQ(mirrored.subSkinnedPositions.size(), 8u);
}

TEST_F(ModelEditingTest, AQuadWrittenAndReadBackAsType4DrawsItsTwoSubMeshTriangles) {
  // mkdtemp writes the finished name over the X's, so this must be a writable array and not a
  // literal.
  char pattern[] = "/tmp/qz_edit_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::string path = folder + "/quad.qzp";
  {
    // The source model goes out of scope before the load, so what is checked afterwards comes from
    // the file.
    TestModel t;
    AddQuad(t, 0, 0);
    ASSERT_TRUE(WriteQzpModel(t.model, path.c_str()));
  }
  const int32_t slot = LoadModelFile(-1, path.c_str());
  ASSERT_GE(slot, 0);
  Model3* model = GetModel(slot);
  ASSERT_EQ(model->materials[0].subVertexCount, 4);
  ASSERT_EQ(model->materials[0].subFaceCount, 2);
  GetModelRuntime(slot)->ready = 1;
  SetRenderType(model, 4);
  BuildRenderResources(model, slot);
  const int32_t object = PlaceModel(slot, {0, 0, 0});
  // Drops the calls recorded while the resources were built, leaving only those of DrawSubset.
  recorder->ClearRecords();
  DrawSubset({object, slot, 0, 0, 0, 0, 0});
  const std::vector<const D3DRecord*> draws = recorder->Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->kind, RecordKind::DrawIndexedPrimitive);
  EXPECT_EQ(draws[0]->primitiveCount, 2u);
  // The two triangles share the diagonal's corners, so four vertices are drawn and not six.
  EXPECT_EQ(draws[0]->numVertices, 4u);
  std::system(("rm -rf " + folder).c_str());
}

TEST_F(ModelEditingTest, CopyMaterialChecksBothIndicesAndGrowsTheTarget) {
  TestModel source, target;
  source.SetMaterials(2);
  source.Material(1).colour[1] = 77;
  // A count that differs from the target's shows below whether the sub-mesh was copied along.
  source.Material(1).subVertexCount = 9;
  std::snprintf(source.Material(1).name, sizeof source.Material(1).name, "skin");
  // Two materials have the indices 0 and 1, so 2 is the first one refused.
  EXPECT_FALSE(CopyMaterial(source.slot, 2, target.slot, 0));
  EXPECT_FALSE(CopyMaterial(source.slot, -1, target.slot, 0));
  EXPECT_FALSE(CopyMaterial(source.slot, 0, target.slot, -1));
  EXPECT_FALSE(CopyMaterial(source.slot, 0, target.slot, kModelMaxMaterials));
  EXPECT_FALSE(CopyMaterial(1024, 0, target.slot, 0));
  EXPECT_FALSE(CopyMaterial(source.slot, 0, 1024, 0));
  // None of the refused calls may have enlarged the target on its way out.
  EXPECT_EQ(target.model->materialCount, 1);
  ASSERT_TRUE(CopyMaterial(source.slot, 1, target.slot, 3));
  // Writing index 3 of a model with one material raises the count to 4, which brings materials 1
  // and 2 into being as well.
  EXPECT_EQ(target.model->materialCount, 4);
  ASSERT_GE(target.model->materials.size(), 4u);
  EXPECT_EQ(target.Material(3).colour[1], 77.0f);
  EXPECT_STREQ(target.Material(3).name, "skin");
  EXPECT_EQ(target.Material(3).subVertexCount, 0);  // the sub-mesh is not a setting
  // The runtime keeps buffers per material, so its array has to grow with the model's.
  EXPECT_GE(GetModelRuntime(target.slot)->materialBuffers.size(), 4u);
}

TEST_F(ModelEditingTest, SetModelTextureBindsOnlyTexturesOneToCountLessOne) {
  TestModel t;
  // The texture count is now 2, which leaves 1 as the only number that binds a texture.
  IDirect3DTexture9* texture = MakeTexture(t, 1, D3DFMT_A8R8G8B8, 0);
  struct Case {
    int32_t number;
    const void* bound;
  } cases[] = {{1, texture}, {0, nullptr}, {2, nullptr}, {-3, nullptr}};
  for (const Case& c : cases) {
    recorder->ClearRecords();
    // A number outside the range is no failure: the call returns true and binds null, so the
    // previous texture doesn't stay in use.
    EXPECT_TRUE(SetModelTexture(t.model, c.number));
    ASSERT_EQ(recorder->Count(RecordKind::Texture), 1u) << c.number;
    EXPECT_EQ(recorder->Records().back().object, c.bound) << c.number;
  }
  EXPECT_FALSE(SetModelTexture(nullptr, 1));
  EXPECT_TRUE(SetNormalMode(t.model, 3));
  EXPECT_EQ(t.model->normalMode, 3);
  // The parameter is stored as given, negative values included.
  EXPECT_TRUE(SetNormalParameter(t.model, -7));
  EXPECT_EQ(t.model->normalParameter, -7);
  EXPECT_FALSE(SetNormalMode(nullptr, 1));
}

}  // namespace
