// What the layout and tile-map tests share: a temporary folder as the current folder (the
// formats' picture names are relative to it), the recording device as the engine's device,
// scripted message boxes, the log window's lines, and what a recorded frame drew.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/map2.h"
#include "content/picture_layout.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "platform/d3d/d3d_recording_device.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"
#include "render/immediate_draw.h"
#include "render/picture_store.h"
#include "tests/log_lines.h"
#include "tests/platform_d3dx_texture/image_fixtures.h"
#include "tests/platform_win_files/temp_folder.h"

// A w x h 24-bit BMP of one colour.
inline std::string SolidBmp(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
  BmpSpec bmp;
  bmp.width = w;
  bmp.height = h;
  const int32_t stride = (w * 3 + 3) & ~3;
  bmp.pixels.assign(static_cast<size_t>(stride * h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &bmp.pixels[static_cast<size_t>(y * stride + x * 3)];
      p[0] = b;
      p[1] = g;
      p[2] = r;
    }
  std::vector<uint8_t> bytes = MakeBmp(bmp);
  return std::string(bytes.begin(), bytes.end());
}

// One recorded quad: its four screen vertices and the texture bound on stage 0 when it was drawn.
struct DrawnQuad {
  ScreenVertex v[4];
  const void* texture;
};

class TileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_engineMain.executableFolder[0] = '\0';  // no _Log.txt
    OpenLogWindow();
    ClearLogLines();
    recorder = CreateRecordingDevice(1280, 720);
    g_framework.device = recorder;
    g_virtualScreenScale = {};
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Windows().c_str()));
    ClearAllPictureLayouts();
    FreeMap2();
  }
  void TearDown() override {
    ClearAllPictureLayouts();
    FreeMap2();
    ReleaseAllPictures();
    g_framework.device = nullptr;
    recorder->Release();
    CloseLogWindow();
  }

  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    folder.Write(name, std::string(bytes.begin(), bytes.end()));
  }
  void Write(const std::string& name, const std::string& bytes) const { folder.Write(name, bytes); }
  void CopyTestData(const std::string& from, const std::string& name) const {
    std::vector<uint8_t> bytes = ReadFileBytes(TestData(from));
    ASSERT_FALSE(bytes.empty()) << from;
    Write(name, bytes);
  }

  std::vector<std::string> TakeLog() {
    std::vector<std::string> lines = LogLines();
    ClearLogLines();
    return lines;
  }
  std::vector<std::string> TakeBoxes() {
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : boxes.Shown()) texts.push_back(box.text);
    texts.erase(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(boxesSeen));
    boxesSeen += texts.size();
    return texts;
  }

  // The one box shown since the last call: the format with the path put in (a text without "%s"
  // stands as it is); none for a null format.
  void ExpectBox(const char* format, const std::string& path) {
    std::vector<std::string> shown = TakeBoxes();
    if (!format) {
      EXPECT_TRUE(shown.empty());
      return;
    }
    char text[1024];
    std::snprintf(text, sizeof text, format, path.c_str());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::string(format).find("%s") == std::string::npos ? format : text);
  }

  // The quads drawn since the last call, each with the texture then bound on stage 0.
  std::vector<DrawnQuad> TakeQuads() {
    std::vector<DrawnQuad> quads;
    const void* texture = nullptr;
    for (const D3DRecord& r : recorder->Records()) {
      if (r.kind == RecordKind::Texture && r.stage == 0) texture = r.object;
      if (r.kind != RecordKind::DrawPrimitiveUP) continue;
      EXPECT_EQ(r.primitive, D3DPT_TRIANGLEFAN);
      EXPECT_EQ(r.primitiveCount, 2u);
      EXPECT_EQ(r.fvf, kScreenVertexFvf);
      EXPECT_GE(r.vertices.size(), 4 * sizeof(ScreenVertex));
      if (r.vertices.size() < 4 * sizeof(ScreenVertex)) continue;
      DrawnQuad q;
      std::memcpy(q.v, r.vertices.data(), sizeof q.v);
      q.texture = texture;
      quads.push_back(q);
    }
    recorder->ClearRecords();
    return quads;
  }

  TempFolder folder;
  IRecordingDevice9* recorder = nullptr;
  ScriptedMessageBoxes boxes;
  size_t boxesSeen = 0;
};

// A writer fails on a folder that does not exist and on a full disk (which shows at the close).
template <typename Write>
void ExpectWritesFail(Write write) {
  EXPECT_FALSE(write("no_folder\\w.out"));
  if (FILE* full = std::fopen("/dev/full", "wb")) {
    std::fclose(full);
    EXPECT_FALSE(write("\\dev\\full"));
  }
}

// A new map and the pictures of the map fixture: red 8 x 4, green 16 x 8, blue 4 x 4.
class MapTest : public TileTest {
 protected:
  void SetUp() override {
    TileTest::SetUp();
    Write("red.bmp", SolidBmp(8, 4, 255, 0, 0));
    Write("green.bmp", SolidBmp(16, 8, 0, 255, 0));
    Write("blue.bmp", SolidBmp(4, 4, 0, 0, 255));
    map = NewMap2();
  }
  Map2* map = nullptr;
};

// A quad's corners are (left, top), (right, top), (right, bottom), (left, bottom) with full UVs
// and opaque white.
inline void ExpectQuad(const DrawnQuad& q, float left, float top, float right, float bottom, const std::string& where) {
  const float xy[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q.v[i].x, xy[i][0]) << where << " corner " << i;
    EXPECT_FLOAT_EQ(q.v[i].y, xy[i][1]) << where << " corner " << i;
    EXPECT_FLOAT_EQ(q.v[i].u, uv[i][0]) << where << " corner " << i;
    EXPECT_FLOAT_EQ(q.v[i].v, uv[i][1]) << where << " corner " << i;
    EXPECT_EQ(q.v[i].color, 0xFFFFFFFFu) << where << " corner " << i;
  }
}
