// Builds .QZA file images byte by byte from the format's layout, independently of the engine's
// writer, and keeps a temporary folder to play them from (as CP932 Windows paths).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/player.h"
#include "content/obj2.h"
#include "core/engine_records.h"
#include "platform/win/files.h"
#include "tests/support/byte_builder.h"

struct QzaBytes : ByteBuilderOf<QzaBytes> {
  // One 48-byte key in the file's field order.
  QzaBytes& Key(const Obj2Key& k) {
    I32(k.frame).I32(k.visible).F32(k.x).F32(k.y).F32(k.angle).F32(k.scaleX).F32(k.scaleY).I32(k.texture);
    return I32(k.r).I32(k.g).I32(k.b).I32(k.a);
  }
};

// Where the fixture's counted fields start, for the broken-file cases.
struct QzaOffsets {
  size_t textureCount = 0, firstNameLength = 0, motionCount = 0, partCount = 0, firstParent = 0,
         firstKeyCount = 0;
  size_t secondTexture = 0, secondMotion = 0, firstPart = 0, secondKeyCount = 0, secondPart = 0, armKeyCount = 0,
         thirdPart = 0;
};

// Key k of the fixture's 12-key list (part 1, motion 0).
inline Obj2Key FixtureKey(int k) {
  Obj2Key key;
  key.frame = 5 * k;
  key.visible = k % 3 != 2;
  key.x = 10.0f * k;
  key.y = -2.5f * k;
  key.angle = 15.0f * k;
  key.scaleX = 1 + 0.5f * k;
  key.scaleY = 2 - 0.125f * k;
  key.texture = k % 2;
  key.r = 20 * k;
  key.g = 255 - 20 * k;
  key.b = k;
  key.a = 200 + k;
  return key;
}

// 2004000 and 2004050: textures "red.bmp" (7 bytes, pivot 5, 6) and "green.qzi" (9 bytes, pivot
// 7, 8), each pivot followed by its block's other values; motions "walk" (60 frames) and "run"
// (30); part 1 "body" (parent 0) with 12 keys in motion 0 and 1 in motion 1; part 2 "arm"
// (parent 1) with 2 keys and 0 keys; part 3 not present.
inline std::vector<uint8_t> BuildKeyedQza(int32_t version, QzaOffsets* at = nullptr) {
  QzaOffsets o;
  QzaBytes b;
  b.Raw("QZA").I32(version);
  o.textureCount = b.size();
  b.I32(2);
  const struct {
    const char* name;
    int32_t px, py;
  } textures[] = {{"red.bmp", 5, 6}, {"green.qzi", 7, 8}};
  for (const auto& t : textures) {
    if (o.firstNameLength != 0) o.secondTexture = b.size();
    if (o.firstNameLength == 0) o.firstNameLength = b.size();
    std::string name = t.name;
    b.Text(name);
    b.I32(t.px);
    for (size_t i = 1; i < name.size(); ++i) b.I32(1000 + static_cast<int32_t>(i));
    b.I32(t.py);
    for (size_t i = 1; i < name.size(); ++i) b.I32(2000 + static_cast<int32_t>(i));
  }
  o.motionCount = b.size();
  b.I32(2).I32(1).Text("walk").I32(60);
  o.secondMotion = b.size();
  b.I32(1).Text("run").I32(30);
  o.partCount = b.size();
  b.I32(4);
  // part 1
  o.firstPart = b.size();
  b.I32(1);
  if (version == 2004050) b.Text("body");
  o.firstParent = b.size();
  b.I32(0);
  o.firstKeyCount = b.size();
  b.I32(12);
  for (int k = 0; k < 12; ++k) b.Key(FixtureKey(k));
  Obj2Key single;
  single.x = 77;
  o.secondKeyCount = b.size();
  b.I32(1).Key(single);
  // part 2
  o.secondPart = b.size();
  b.I32(1);
  if (version == 2004050) b.Text("arm");
  b.I32(1);
  Obj2Key arm0, arm1;
  arm1.frame = 30;
  arm1.angle = 90;
  o.armKeyCount = b.size();
  b.I32(2).Key(arm0).Key(arm1).I32(0);
  // part 3
  o.thirdPart = b.size();
  b.I32(0);
  if (at) *at = o;
  return b.bytes;
}

// 2003000: entries "junk" (skipped, though its length is not 0), "red.bmp", "green.qzi"; a motion
// of 40 frames; keys (frame, picture) (0, 2), (10, 1), (20, 0).
inline std::vector<uint8_t> BuildFlipQza() {
  QzaBytes b;
  b.Raw("QZA").I32(2003000).I32(3).Text("junk").Text("red.bmp").Text("green.qzi");
  b.I32(40).I32(3).I32(0).I32(2).I32(10).I32(1).I32(20).I32(0);
  return b.bytes;
}

// A temporary data folder.
class QzaFolder {
 public:
  QzaFolder() {
    char pattern[] = "/tmp/qz_obj2_XXXXXX";
    host_ = mkdtemp(pattern);
    windows_ = host_;
    for (char& c : windows_)
      if (c == '/') c = '\\';
  }
  ~QzaFolder() {
    std::string command = "rm -rf " + host_;
    std::system(command.c_str());
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    FILE* f = std::fopen((host_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  const std::string& host() const { return host_; }
  const char* windows() const { return windows_.c_str(); }

 private:
  std::string host_, windows_;
};

// The entry point's choice of the entry file, with the folder as the data folder and the current
// folder; both are put back afterwards.
inline void ChooseEntryFileIn(const QzaFolder& folder) {
  char previous[512] = "";
  GetCurrentDirectoryA(sizeof previous, previous);
  char dataFolder[256];
  std::memcpy(dataFolder, g_engineMain.dataFolder, sizeof dataFolder);
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder.windows());
  const bool entered = SetCurrentDirectoryA(folder.windows());
  if (entered) ChooseEntryFile();
  SetCurrentDirectoryA(previous);
  std::memcpy(g_engineMain.dataFolder, dataFolder, sizeof dataFolder);
  ASSERT_TRUE(entered);
}
