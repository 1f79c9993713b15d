// Writes the demo work into the folder given as the argument (build/Data): an animated 2D object,
// Start.QZA, written by the engine's own writer, with its part pictures, and the default texture
// System/tex_null.bmp. Pictures are written here byte by byte: the kit's raw qzi format for the
// parts (with alpha) and a 24-bit BMP for the eyes and the default texture.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/obj2.h"
#include "platform/win/files.h"

namespace {

struct Image {
  int w, h;
  std::vector<uint8_t> bgra;  // top row first
  void Set(int x, int y, int r, int g, int b, int a) {
    uint8_t* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
    p[3] = static_cast<uint8_t>(a);
  }
};

Image Blank(int w, int h) { return {w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4, 0)}; }

// A filled disc with a darker rim, transparent outside.
Image Disc(int size, int r, int g, int b) {
  Image image = Blank(size, size);
  const float c = (size - 1) / 2.0f, radius = size / 2.0f;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      float d = std::hypot(x - c, y - c);
      if (d > radius - 0.5f) continue;
      bool rim = d > radius - 3.5f;
      image.Set(x, y, rim ? r / 2 : r, rim ? g / 2 : g, rim ? b / 2 : b, 255);
    }
  return image;
}

// A bar with rounded ends and a stripe.
Image Bar(int w, int h, int r, int g, int b) {
  Image image = Blank(w, h);
  const float radius = h / 2.0f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float cx = std::fmin(std::fmax(static_cast<float>(x), radius - 0.5f), w - radius - 0.5f);
      if (std::hypot(x - cx, y - (h - 1) / 2.0f) > radius - 0.5f) continue;
      bool stripe = (x / 8) % 2 == 0;
      image.Set(x, y, stripe ? r : r * 3 / 4, stripe ? g : g * 3 / 4, stripe ? b : b * 3 / 4, 255);
    }
  return image;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = FileOpen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

void PutI32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// qzi: two int32 the reader skips, width, height, then B, G, R, A pixels from the top row.
bool WriteQzi(const std::string& path, const Image& image) {
  std::vector<uint8_t> out;
  PutI32(out, 0);
  PutI32(out, 0);
  PutI32(out, image.w);
  PutI32(out, image.h);
  out.insert(out.end(), image.bgra.begin(), image.bgra.end());
  return WriteBytes(path, out);
}

// 24-bit BMP, bottom row first, rows padded to four bytes. Transparent pixels become black, the
// colour key of the engine's texture loads.
bool WriteBmp(const std::string& path, const Image& image) {
  const int rowBytes = (image.w * 3 + 3) / 4 * 4;
  const int32_t pixelBytes = rowBytes * image.h;
  std::vector<uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  PutI32(out, 54 + pixelBytes);
  PutI32(out, 0);
  PutI32(out, 54);
  PutI32(out, 40);
  PutI32(out, image.w);
  PutI32(out, image.h);
  PutU16(out, 1);
  PutU16(out, 24);
  PutI32(out, 0);  // uncompressed
  PutI32(out, pixelBytes);
  PutI32(out, 2835);
  PutI32(out, 2835);
  PutI32(out, 0);
  PutI32(out, 0);
  for (int y = image.h - 1; y >= 0; --y) {
    for (int x = 0; x < image.w; ++x) {
      const uint8_t* p = &image.bgra[(static_cast<size_t>(y) * image.w + x) * 4];
      bool opaque = p[3] != 0;
      for (int c = 0; c < 3; ++c) out.push_back(opaque ? p[c] : 0);
    }
    for (int pad = image.w * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return WriteBytes(path, out);
}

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

std::string ToWindows(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_work <data folder>\n");
    return 2;
  }
  const std::string data = ToWindows(argv[1]);
  CreateDirectoryA(data.c_str(), nullptr);
  CreateDirectoryA((data + "\\System").c_str(), nullptr);
  CreateDirectoryA((data + "\\Demo").c_str(), nullptr);

  Image white = Blank(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) white.Set(x, y, 255, 255, 255, 255);
  Image eye = Blank(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      float d = std::hypot(x - 7.5f, y - 7.5f);
      if (d < 8) eye.Set(x, y, d < 4 ? 20 : 250, d < 4 ? 20 : 250, d < 4 ? 60 : 250, 255);
    }
  bool ok = WriteBmp(data + "\\System\\tex_null.bmp", white) && WriteQzi(data + "\\Demo\\body.qzi", Disc(96, 240, 160, 40)) &&
            WriteQzi(data + "\\Demo\\arm.qzi", Bar(64, 16, 60, 120, 230)) &&
            WriteQzi(data + "\\Demo\\hand.qzi", Disc(24, 250, 220, 60)) && WriteBmp(data + "\\Demo\\eye.bmp", eye);

  std::unique_ptr<Obj2> object = Obj2_New();
  BuildFigure(object.get());
  ok = ok && WriteQzaFile(object.get(), (data + "\\Start.QZA").c_str());
  if (!ok) {
    std::fprintf(stderr, "make_demo_work: could not write the demo work into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
