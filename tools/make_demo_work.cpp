// Writes a demo work into the data folder given as the argument, with the default texture
// System/tex_null.bmp and the blob shadow System/shadow2d.png: the demo movie, Movie.QZV, with
// every file it names (build/Data), or with --qza the animated 2D object Start.QZA with its part
// pictures (build/DemoQza/Data). Every file of the kit's own formats is written by the engine's
// own writer. With --shader, the demo movie in the shader mode, with its effects in System/HLSL
// (build/ShaderDemo/Data).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "content/obj2.h"
#include "tools/demo_images.h"
#include "tools/demo_movie.h"
#include "platform/win/files.h"

namespace {

using namespace demo;

Obj2Key MakeKey(int32_t frame, float x, float y, float angle, int32_t texture) {
  Obj2Key key;
  key.frame = frame;
  key.x = x;
  key.y = y;
  key.angle = angle;
  key.texture = texture;
  return key;
}

void SetKeys(Obj2* object, int32_t part, int32_t motion, const std::vector<Obj2Key>& keys) {
  Obj2KeyList& list = object->parts[part].keyLists[motion];
  list.Resize(static_cast<int32_t>(keys.size()));
  for (size_t k = 0; k < keys.size(); ++k) list.EditKey(static_cast<int32_t>(k)) = keys[k];
}

void AddTexture(Obj2* object, const char* name, int32_t pivotX, int32_t pivotY) {
  int32_t t = object->textureCount++;
  std::snprintf(object->textureNames[t], sizeof object->textureNames[t], "%s", name);
  object->pivotX[t] = pivotX;
  object->pivotY[t] = pivotY;
}

void AddPart(Obj2* object, const char* name, int32_t parent) {
  int32_t p = object->partCount++;
  std::snprintf(object->partNames[p], sizeof object->partNames[p], "%s", name);
  object->parent[p] = parent;
}

// A round figure: a body (part 1) with two arms (2, 3), a hand on each arm (4, 5) and two
// blinking eyes (6, 7). Motion 0 sways and waves; motion 1 spins.
void BuildFigure(Obj2* object) {
  enum { kBody, kArm, kHand, kEye };
  AddTexture(object, "Demo\\body.qzi", 48, 48);
  AddTexture(object, "Demo\\arm.qzi", 8, 8);
  AddTexture(object, "Demo\\hand.qzi", 12, 12);
  AddTexture(object, "Demo\\eye.bmp", 8, 8);
  object->partCount = 1;
  AddPart(object, "体", 0);
  AddPart(object, "右腕", 1);
  AddPart(object, "左腕", 1);
  AddPart(object, "右手", 2);
  AddPart(object, "左手", 3);
  AddPart(object, "右目", 1);
  AddPart(object, "左目", 1);

  object->motions.assign(2, Obj2Motion{});
  std::snprintf(object->motions[0].name, sizeof object->motions[0].name, "%s", "ゆらゆら");
  object->motions[0].length = 120;
  std::snprintf(object->motions[1].name, sizeof object->motions[1].name, "%s", "くるくる");
  object->motions[1].length = 90;

  std::vector<Obj2Key> body = {MakeKey(0, 0, 0, -12, kBody), MakeKey(30, 60, -30, 0, kBody),
                               MakeKey(60, 120, 0, 12, kBody), MakeKey(90, 60, 30, 0, kBody)};
  body[2].g = 200;
  body[2].b = 200;
  SetKeys(object, 1, 0, body);
  SetKeys(object, 2, 0, {MakeKey(0, 44, 0, -40, kArm), MakeKey(30, 44, 0, 20, kArm), MakeKey(60, 44, 0, -40, kArm),
                         MakeKey(90, 44, 0, 20, kArm)});
  SetKeys(object, 3, 0, {MakeKey(0, -44, 0, 220, kArm), MakeKey(40, -44, 0, 160, kArm), MakeKey(80, -44, 0, 220, kArm)});
  std::vector<Obj2Key> hand = {MakeKey(0, 56, 0, 0, kHand), MakeKey(60, 56, 0, 180, kHand)};
  hand[1].scaleX = hand[1].scaleY = 1.5f;
  SetKeys(object, 4, 0, hand);
  SetKeys(object, 5, 0, hand);
  for (int32_t p : {6, 7}) {
    float x = p == 6 ? 16.0f : -16.0f;
    std::vector<Obj2Key> eye = {MakeKey(0, x, -14, 0, kEye), MakeKey(100, x, -14, 0, kEye),
                                MakeKey(106, x, -14, 0, kEye)};
    eye[1].visible = 0;
    SetKeys(object, p, 0, eye);
  }

  SetKeys(object, 1, 1, {MakeKey(0, 0, 0, 0, kBody), MakeKey(30, 0, 0, 120, kBody), MakeKey(60, 0, 0, 240, kBody)});
  for (int32_t p = 2; p <= 7; ++p) {
    Obj2KeyList& from = object->parts[p].keyLists[0];
    SetKeys(object, p, 1, {from.Key(0)});
  }
}

// The animated 2D object work: Start.QZA with its part pictures.
bool WriteQzaWork(const std::string& data) {
  Image eye = Blank(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      float d = std::hypot(x - 7.5f, y - 7.5f);
      if (d < 8) eye.Set(x, y, d < 4 ? 20 : 250, d < 4 ? 20 : 250, d < 4 ? 60 : 250, 255);
    }
  bool ok = WriteQzi(data + "\\Demo\\body.qzi", Disc(96, 240, 160, 40)) &&
            WriteQzi(data + "\\Demo\\arm.qzi", Bar(64, 16, 60, 120, 230)) &&
            WriteQzi(data + "\\Demo\\hand.qzi", Disc(24, 250, 220, 60)) && WriteBmp(data + "\\Demo\\eye.bmp", eye);
  std::unique_ptr<Obj2> object = Obj2_New();
  BuildFigure(object.get());
  return ok && WriteQzaFile(object.get(), (data + "\\Start.QZA").c_str());
}

std::string ToWindows(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  const bool qza = argc == 3 && std::strcmp(argv[1], "--qza") == 0;
  const bool shader = argc == 3 && std::strcmp(argv[1], "--shader") == 0;
  if (argc != 2 && !qza && !shader) {
    std::fprintf(stderr, "usage: make_demo_work [--qza | --shader] <data folder>\n");
    return 2;
  }
  const char* folder = argv[argc - 1];
  const std::string data = ToWindows(folder);
  CreateDirectoryA(data.c_str(), nullptr);
  CreateDirectoryA((data + "\\System").c_str(), nullptr);
  CreateDirectoryA((data + "\\Demo").c_str(), nullptr);

  Image white = Blank(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) white.Set(x, y, 255, 255, 255, 255);
  bool ok = WriteBmp(data + "\\System\\tex_null.bmp", white);
  // The soft dark blob that blob shadows show; the renderer asks for it every frame until a work has it.
  Image blob = Blank(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const float d = std::fmin(1.0f, std::hypot(x - 31.5f, y - 31.5f) / 32.0f);
      blob.Set(x, y, 0, 0, 0, static_cast<int>(160.0f * (1.0f - d * d)));
    }
  ok = ok && WritePng(data + "\\System\\shadow2d.png", blob);
  ok = ok && (qza ? WriteQzaWork(data) : WriteDemoMovie(data, shader));
  if (!ok) {
    std::fprintf(stderr, "make_demo_work: could not write the demo work into %s\n", folder);
    return 1;
  }
  return 0;
}
