// Drawing the tile map: the quads on the recording device, the default map's two pictures, and
// pixel probes of a drawn map on the headless device.
#include <climits>
#include <string>
#include <vector>

#include "content/map2.h"
#include "core/device_state.h"
#include "qzl_map2_builders.h"
#include "render/fixed_passes.h"
#include "render/picture_store.h"
#include "render_fixture.h"
#include "tile_test_env.h"

namespace {

using Map2Draw = MapTest;

TEST_F(Map2Draw, A3x2MapDrawsSixWhiteQuadsOfItsTiles) {
  const Map2Spec shape = FixtureMap2();
  Write("x.map2", BuildMap2(shape));
  ASSERT_TRUE(LoadMap2(map, "x.map2"));
  // TakeQuads hands over the recorded quads and empties the record, so the count below covers this
  // one draw and nothing earlier.
  TakeQuads();
  DrawMap2(100, 50);
  std::vector<DrawnQuad> quads = TakeQuads();
  ASSERT_EQ(quads.size(), 6u);
  // Quads come in row order, so cell r, c is quad r * 3 + c: cell 1, 2 is quad 5, with its corner
  // at 100 + 64 = 164, 50 + 32 = 82. Each is 32 x 32 whatever the size of its picture.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      const DrawnQuad& q = quads[static_cast<size_t>(r * 3 + c)];
      const float left = 100.0f + 32 * c, top = 50.0f + 32 * r;
      const std::string where = "cell " + std::to_string(r) + ", " + std::to_string(c);
      ExpectQuad(q, left, top, left + 32, top + 32, where);
      EXPECT_EQ(q.texture, g_map2TilePictures[shape.cells[static_cast<size_t>(r * 3 + c)]].texture) << where;
    }

  // Cells naming no picture of the map, or a picture without a texture, are left empty.
  map->grid[0][1] = -1;
  // The fixture has three pictures, so 3 is the first index past its list, while 16 is the first
  // past the tile records themselves.
  map->grid[0][2] = 3;
  map->grid[1][0] = 16;
  // The pointer is cleared along with the release because the draw tells an empty record by its
  // null texture; a stale pointer would still be drawn.
  g_map2TilePictures[1].texture->Release();
  g_map2TilePictures[1].texture = nullptr;  // grid[1][1]
  DrawMap2(0, 0);
  quads = TakeQuads();
  ASSERT_EQ(quads.size(), 2u);
  ExpectQuad(quads[0], 0, 0, 32, 32, "cell 0, 0");
  ExpectQuad(quads[1], 64, 32, 96, 64, "cell 1, 2");

  // Cell 0, 0 alone would fit, its right edge being INT32_MAX - 8, but three columns are 96 wide.
  // No quad at all is expected, so the range check covers the map as a whole and does not drop
  // single cells.
  DrawMap2(INT32_MAX - 40, 0);  // its far corner lies past the int32 range
  EXPECT_TRUE(TakeQuads().empty());
  FreeMap2();
  DrawMap2(0, 0);
  EXPECT_TRUE(TakeQuads().empty());
}

TEST_F(Map2Draw, TheDefaultMapDrawsTheRiverAlongTheTopRowAndTheLeftColumn) {
  // Both files must exist before NewDefaultMap2, which loads the tile pictures itself.
  Write(U8(u8"草.psd"), SolidBmp(32, 32, 0, 160, 0));
  Write(U8(u8"川.psd"), SolidBmp(32, 32, 0, 0, 200));
  NewDefaultMap2(map);
  const void* grass = g_map2TilePictures[0].texture;
  const void* river = g_map2TilePictures[1].texture;
  ASSERT_NE(grass, nullptr);
  ASSERT_NE(river, nullptr);
  TakeQuads();
  DrawMap2(-16, 8);
  std::vector<DrawnQuad> quads = TakeQuads();
  ASSERT_EQ(quads.size(), 4096u);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) {
      const DrawnQuad& q = quads[static_cast<size_t>(r * 64 + c)];
      // ASSERT stops at the first wrong cell; EXPECT could report all 4096.
      ASSERT_EQ(q.texture, r == 0 || c == 0 ? river : grass) << r << ", " << c;
      ASSERT_FLOAT_EQ(q.v[0].x, -16.0f + 32 * c) << r << ", " << c;
      ASSERT_FLOAT_EQ(q.v[0].y, 8.0f + 32 * r) << r << ", " << c;
    }
}

// On the headless device, drawn by the test inside a scene.
class Map2Frame : public EngineFrame {
 protected:
  void SetUp() override {
    EngineFrame::SetUp();
    // The test names its files without a folder, so they are found only through the current
    // directory.
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Windows().c_str()));
    FreeMap2();
  }
  void TearDown() override {
    // The map and its tile textures go before the base fixture is torn down.
    FreeMap2();
    EngineFrame::TearDown();
  }
  TempFolder folder;
};

TEST_F(Map2Frame, EachCellOfADrawnMapShowsItsTileColour) {
  // Any two of these colours differ by 255 in some channel, so the tolerance of 8 used below
  // cannot take one for another.
  const Rgb colours[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
  Map2Spec shape;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "tile" + std::to_string(i) + ".bmp";
    const std::string bmp = SolidBmp(16, 16, static_cast<uint8_t>(colours[i].r), static_cast<uint8_t>(colours[i].g),
                                     static_cast<uint8_t>(colours[i].b));
    folder.Write(name, bmp);
    shape.pictures.push_back({0, name});
  }
  shape.width = 3;
  shape.height = 2;
  // No cell holds its own index, so a draw that ignored the grid and counted through the pictures
  // would fail in every cell.
  shape.cells = {5, 3, 1, 0, 2, 4};
  const std::vector<uint8_t> file = BuildMap2(shape);
  folder.Write("colours.map2", std::string(file.begin(), file.end()));
  Map2* map = NewMap2();
  ASSERT_TRUE(LoadMap2(map, "colours.map2"));

  IDirect3DDevice9* device = g_framework.device;
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
  device->BeginScene();
  SetDefaultRenderStates();
  DrawMap2(200, 100);
  device->EndScene();
  ReadBack();
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      // The probe is the middle of the cell, away from blended edges: cell 1, 2 gives 200 + 64 +
      // 16 = 280 and 100 + 32 + 16 = 148 before scaling to the real screen.
      const float x = (200 + 32 * c + 16) * g_virtualScreenScale.x, y = (100 + 32 * r + 16) * g_virtualScreenScale.y;
      const Rgb want = colours[shape.cells[static_cast<size_t>(r * 3 + c)]];
      EXPECT_TRUE(Near(Pixel(static_cast<int>(x), static_cast<int>(y)), want, 8))
          << r << ", " << c << ": " << Pixel(static_cast<int>(x), static_cast<int>(y)) << " for " << want;
    }
  // Outside the map the background stays.
  EXPECT_TRUE(Near(Pixel(static_cast<int>(190 * g_virtualScreenScale.x), static_cast<int>(110 * g_virtualScreenScale.y)),
                   {0, 0, 0}, 8));
}

}  // namespace
