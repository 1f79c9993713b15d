// The demo movie: "Movie.QZV" with a track of every kind and the files its tracks name, each
// written by the engine's own writer (pictures byte by byte, the WAVE by hand).
#include "tools/demo_movie.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/bone2d_model.h"
#include "content/effect_data.h"
#include "core/engine_records.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "platform/win/threads.h"
#include "play/movie_record.h"
#include "tools/demo_effects.h"
#include "tools/demo_images.h"
#include "tools/demo_map.h"

namespace demo {
namespace {

void Text(char (&field)[kMovieTextSize], const char* text) { std::snprintf(field, sizeof field, "%s", text); }

// A key at a frame, shown, with a position, z rotation, uniform scale and white colour.
MovieKey Key(int32_t frame, float x, float y, float z = 0, float turn = 0, float scale = 1) {
  MovieKey key{};
  key.frame = frame;
  key.flag = 1;
  key.position[0] = x;
  key.position[1] = y;
  key.position[2] = z;
  key.rotation[2] = turn;
  for (float& s : key.scale) s = scale;
  for (float& c : key.colour) c = 255;
  return key;
}

MovieTrack* AddTrack(const char* name, int32_t kind, const std::vector<MovieKey>& keys, const char* folder = "",
                     const char* file = "") {
  MovieTrack* track = GetMovieTrack(NewMovieTrack());
  Text(track->name, name);
  track->kind = kind;
  track->keyCount = static_cast<int32_t>(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) track->keys[k] = keys[k];
  Text(track->folder, folder);
  Text(track->file, file);
  return track;
}

// A mono 16-bit chime: two decaying sines, 0.6 s at 22050 Hz.
bool WriteChime(const std::string& path) {
  const int rate = 22050, frames = rate * 6 / 10;
  std::vector<uint8_t> out;
  auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  tag("RIFF");
  PutI32(out, 36 + frames * 2);
  tag("WAVE");
  tag("fmt ");
  PutI32(out, 16);
  PutU16(out, 1);
  PutU16(out, 1);
  PutI32(out, rate);
  PutI32(out, rate * 2);
  PutU16(out, 2);
  PutU16(out, 16);
  tag("data");
  PutI32(out, frames * 2);
  for (int i = 0; i < frames; ++i) {
    const float t = static_cast<float>(i) / rate;
    const float v = std::exp(-5 * t) * (0.5f * std::sin(6.2831853f * 880 * t) + 0.3f * std::sin(6.2831853f * 1320 * t));
    PutU16(out, static_cast<uint16_t>(static_cast<int16_t>(v * 20000)));
  }
  return WriteBytes(path, out);
}

// Adds a quad of four positions (counter-clockwise seen from outside) with its normal and colour.
void AddQuad(Model3* m, const D3DVECTOR (&p)[4], D3DVECTOR normal, int32_t material, const SkinWeight (&skin)[4]) {
  ModelFace face{};
  face.cornerCount = 4;
  face.normal = normal;
  face.material = material;
  for (int k = 0; k < 4; ++k) {
    const int32_t i = m->positionCount++;
    m->positions.push_back(p[k]);
    m->normals.push_back(normal);
    m->colours.push_back({255, 255, 255, 255});
    m->uvs.push_back({k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f});
    m->skin.push_back(skin[k]);
    face.corners[k] = {i, i, i, i, 0};
  }
  m->faces.push_back(face);
  ++m->faceCount;
  m->normalCount = m->colourCount = m->uvCount = m->positionCount;
}

// A box from min to max; each corner's skin from the skin function of its position.
template <typename Skin>
void AddBox(Model3* m, D3DVECTOR lo, D3DVECTOR hi, int32_t material, Skin skinOf) {
  auto corner = [&](int x, int y, int z) { return D3DVECTOR{x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z}; };
  struct Side {
    int c[4][3];
    D3DVECTOR n;
  } sides[6] = {{{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {0, 0, -1}}, {{{1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}}, {0, 0, 1}},
                {{{0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {0, 0, 0}}, {-1, 0, 0}}, {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, {1, 0, 0}},
                {{{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {0, 1, 0}}, {{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}}, {0, -1, 0}}};
  for (const Side& s : sides) {
    D3DVECTOR p[4];
    SkinWeight w[4];
    for (int k = 0; k < 4; ++k) {
      p[k] = corner(s.c[k][0], s.c[k][1], s.c[k][2]);
      w[k] = skinOf(p[k]);
    }
    AddQuad(m, p, s.n, material, w);
  }
}

Model3* NewModel(int32_t materials) {
  Model3* m = GetModel(AllocModelSlot());
  SizeMaterials(m, materials);
  m->materialCount = materials;
  return m;
}

// A lit cube of edge 2, orange.
bool WriteCube(const std::string& path) {
  Model3* m = NewModel(1);
  const float colour[4] = {250, 150, 40, 255};
  std::memcpy(m->materials[0].colour, colour, sizeof colour);
  AddBox(m, {-1, -1, -1}, {1, 1, 1}, 0, [](D3DVECTOR) { return SkinWeight{0, 0, 0, 0}; });
  return WriteQzpModel(m, path.c_str());
}

// The map's ground: a flat grey-green slab under everything.
bool WriteGround(const std::string& path) {
  Model3* m = NewModel(1);
  const float colour[4] = {110, 150, 110, 255};
  std::memcpy(m->materials[0].colour, colour, sizeof colour);
  AddBox(m, {-14, -3.4f, -14}, {14, -3, 14}, 0, [](D3DVECTOR) { return SkinWeight{0, 0, 0, 0}; });
  return WriteQzpModel(m, path.c_str());
}

// A blue bar of two bones, 4 high: the upper half follows bone 1, which swings in motion 0.
bool WriteBar(const std::string& path) {
  Model3* m = NewModel(1);
  const float colour[4] = {80, 140, 250, 255};
  std::memcpy(m->materials[0].colour, colour, sizeof colour);
  auto skin = [](D3DVECTOR p) { return SkinWeight{static_cast<uint8_t>(p.y > 0.5f ? 1 : 0), 0, 0, 0}; };
  AddBox(m, {-0.4f, -2, -0.4f}, {0.4f, 0, 0.4f}, 0, skin);
  AddBox(m, {-0.4f, 0, -0.4f}, {0.4f, 2, 0.4f}, 0, skin);
  m->boneCount = 2;
  m->bones[1].parent = 0;
  m->bones[1].restPosition = {0, 0, 0};
  CopyModelText(m->bones[1].name, kModelNameSize, "上");
  ModelMotion& motion = m->motions[0];
  CopyModelText(motion.name, kModelNameSize, "ゆれる");
  motion.length = 120;
  motion.loop = 1;
  const float s = std::sin(0.3926991f), c = std::cos(0.3926991f);  // 45 degrees about z
  const float rotations[3][4] = {{0, 0, s, c}, {0, 0, -s, c}, {0, 0, s, c}};
  for (int32_t b = 0; b < 2; ++b) {
    BoneKeyList& list = m->bones[b].keyLists[0];
    SizeBoneKeyList(&list, 3);
    for (int32_t k = 0; k < 3; ++k) {
      BoneKey& key = list.keys[static_cast<size_t>(k)];
      InitBoneKey(&key);
      key.frame = k * 60;
      if (b == 1) std::memcpy(key.rotation, rotations[k], sizeof key.rotation);
    }
  }
  LinkBoneTree(m);
  return WriteQzpModel(m, path.c_str());
}

// A 2D bone model: a green strip of two quads, the upper one on bone 1, which waves.
bool WriteBoneStrip(const std::string& path) {
  Bone2DModel* model = Bone2D_NewInSlot(0);
  if (!model) return false;
  model->positions = {{-20, 0}, {20, 0}, {20, -60}, {-20, -60}, {20, -120}, {-20, -120}};
  model->vertexCount = 6;
  model->colours = {{80, 230, 120, 255}};
  model->colourCount = 1;
  model->coords = {{0, 0}};
  model->coordCount = 1;
  model->skins.assign(6, Bone2DSkin{0, 0, 1, 1});
  for (int v = 4; v < 6; ++v) model->skins[static_cast<size_t>(v)] = Bone2DSkin{1, 0, 1, 1};
  auto face = [](int16_t a, int16_t b, int16_t c, int16_t d) {
    Bone2DFace f{};
    f.visible = 1;
    f.cornerCount = 4;
    f.corners[0] = {a, 0, 0};
    f.corners[1] = {b, 0, 0};
    f.corners[2] = {c, 0, 0};
    f.corners[3] = {d, 0, 0};
    return f;
  };
  model->faces = {face(3, 2, 1, 0), face(5, 4, 2, 3)};  // clockwise on the screen
  model->faceCount = 2;
  model->groupCount = 1;
  Bone2DGroup& group = model->groups[0];
  group.r = group.g = group.b = group.a = 255;
  group.drawFlag = 4;
  group.texture = 0;  // white, tinted by the vertex colours
  model->textureCount = 1;
  model->textures[0].used = 1;
  std::snprintf(model->textures[0].name, sizeof model->textures[0].name, "%s", "white.qzi");
  model->settings.colourSource = 1;
  model->motionCount = 1;
  model->motions[0].used = 1;
  model->motions[0].length = 120;
  std::snprintf(model->motions[0].name, sizeof model->motions[0].name, "%s", "ふる");
  model->boneCount = 2;
  model->bones[1].parent = 0;
  model->bones[1].y = -60;
  model->bones[1].scaleX = model->bones[1].scaleY = model->bones[0].scaleX = model->bones[0].scaleY = 1;
  const float angles[3] = {-30, 30, -30};
  for (int32_t b = 0; b < 2; ++b) {
    Bone2DBone& bone = model->bones[b];
    bone.keyLists.assign(1, Bone2DKeyList{});
    bone.keyLists[0].count = 3;
    for (int32_t k = 0; k < 3; ++k)
      bone.keyLists[0].keys.push_back({k * 60, 0, 0, b == 1 ? angles[k] : 0, 1, 1});
  }
  return Bone2D_Save(0, path.c_str()) != 0;
}

EffectKey EffectKeyAt(int32_t frame, float x, float y, float z) {
  EffectKey key{};
  key.frame = frame;
  key.on = 1;
  key.position[0] = x;
  key.position[1] = y;
  key.position[2] = z;
  for (float& s : key.scale) s = 1;
  for (float& c : key.colour) c = 255;
  return key;
}

// A screen effect: a fountain of additive sparks for 90 frames.
bool WriteSparks(const std::string& data) {
  EffectData* effect = GetEffectData(Effect::DataCreate());
  effect->inUse = 1;
  effect->length = 120;
  EffectResourceEntry spark{};
  std::snprintf(spark.folder, sizeof spark.folder, "%s", "Demo");
  std::snprintf(spark.file, sizeof spark.file, "%s", "spark.qzi");
  effect->textures.push_back(spark);
  EffectPart& part = effect->parts[static_cast<size_t>(Effect::Data::Parts::Create(effect))];
  part.kind = 1;  // particle emitter
  part.keyCount = 2;
  part.keys[0] = EffectKeyAt(0, 0, 0, 0);
  part.keys[1] = EffectKeyAt(90, 0, 0, 0);
  part.keys[1].on = 0;
  for (EffectKey& key : part.keys) {
    key.blend = 1;  // additive
    key.emitInterval = 2;
    key.emitCount = 3;
    EffectParticleChannel& position = key.particleChannels[0];
    position.startVelocity[1] = -9;
    position.velocitySpread[0] = 8;
    position.velocitySpread[1] = 4;
    position.startVelocity[0] = -4;
    position.acceleration[1] = 0.25f;
    key.particleChannels[2].startOffset[0] = key.particleChannels[2].startOffset[1] = 1;
    key.particleChannels[3].startOffset[0] = 255;
    key.particleChannels[3].startOffset[1] = 230;
    key.particleChannels[3].startOffset[2] = 120;
    key.particleChannels[3].startOffset[3] = 255;
    key.particleChannels[3].startVelocity[3] = -3;
  }
  return WriteQzeFile(effect, data.c_str(), "sparks.QZE");
}

// A world effect: the cube, small, circling its place once a movie loop, and a trail of
// sparks circling the same place on the screen. A movie culls an effect's model parts while it
// plays, so in the movie only the sparks show; a map or a program shows the cube too. A loaded
// effect does not loop and its instance ends at its length, so the length is past the movie's 300
// frames (the movie sets the instance's frame every step).
bool WriteOrbit(const std::string& data) {
  EffectData* effect = GetEffectData(Effect::DataCreate());
  effect->inUse = 1;
  effect->length = 1000;
  EffectResourceEntry cube{};
  std::snprintf(cube.folder, sizeof cube.folder, "%s", "Demo");
  std::snprintf(cube.file, sizeof cube.file, "%s", "cube.QZP");
  effect->models.push_back(cube);
  EffectResourceEntry spark{};
  std::snprintf(spark.folder, sizeof spark.folder, "%s", "Demo");
  std::snprintf(spark.file, sizeof spark.file, "%s", "spark.qzi");
  effect->textures.push_back(spark);
  const float path[5][2] = {{3, 0}, {0, 3}, {-3, 0}, {0, -3}, {3, 0}};
  EffectPart& model = effect->parts[static_cast<size_t>(Effect::Data::Parts::Create(effect))];
  model.kind = 4;  // model from the effect's model list
  model.keyCount = 5;
  for (int32_t k = 0; k < 5; ++k) {
    model.keys[k] = EffectKeyAt(k * 75, path[k][0], path[k][1], 0);
    for (float& s : model.keys[k].scale) s = 0.4f;
    model.keys[k].rotation[1] = static_cast<float>(k * 90);
  }
  // The trail: its positions are screen pixels about the instance's projected point.
  EffectPart& trail = effect->parts[static_cast<size_t>(Effect::Data::Parts::Create(effect))];
  trail.kind = 1;  // particle emitter
  trail.keyCount = 5;
  for (int32_t k = 0; k < 5; ++k) {
    EffectKey& key = trail.keys[k];
    key = EffectKeyAt(k * 75, path[k][0] * 40, -path[k][1] * 40, 0);
    key.blend = 1;  // additive
    key.emitInterval = 2;
    key.emitCount = 2;
    EffectParticleChannel& position = key.particleChannels[0];
    position.velocitySpread[0] = position.velocitySpread[1] = 1;
    key.particleChannels[2].startOffset[0] = key.particleChannels[2].startOffset[1] = 0.8f;
    key.particleChannels[3].startOffset[0] = 120;
    key.particleChannels[3].startOffset[1] = 200;
    key.particleChannels[3].startOffset[2] = 255;
    key.particleChannels[3].startOffset[3] = 255;
    key.particleChannels[3].startVelocity[3] = -6;
  }
  return WriteQzeFile(effect, data.c_str(), "orbit.QZE");
}

}  // namespace

namespace {

// The shader mode's effects in System\HLSL.
bool WriteDemoEffects(const std::string& data) {
  CreateDirectoryA((data + "\\System\\HLSL").c_str(), nullptr);
  const struct {
    const char* name;
    std::string text;
  } files[] = {{"HLSL_3D.fx", kHlsl3DEffect}, {"HLSL_2D.fx", kHlsl2DEffect}, {"Bone.fx", BoneEffect()}};
  for (const auto& f : files)
    if (!WriteBytes(data + "\\System\\HLSL\\" + f.name, std::vector<uint8_t>(f.text.begin(), f.text.end())))
      return false;
  return true;
}

}  // namespace

bool WriteDemoMovie(const std::string& data, bool shaderMode) {
  InitializeCriticalSection(&g_engineMain.loaderLock);  // model slots are taken under it
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", data.c_str());
  Image spark = Disc(16, 255, 255, 255);
  Image white = Blank(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) white.Set(x, y, 255, 255, 255, 255);
  bool ok = WriteQzi(data + "\\Demo\\white.qzi", white) && WriteQzi(data + "\\Demo\\sun.qzi", Disc(128, 250, 210, 60)) && WriteQzi(data + "\\Demo\\spark.qzi", spark) &&
            WriteChime(data + "\\Demo\\chime.wav") && WriteCube(data + "\\Demo\\cube.QZP") &&
            WriteBar(data + "\\Demo\\bar.QZP") && WriteBoneStrip(data + "\\Demo\\strip.QZB") && WriteSparks(data) &&
            WriteOrbit(data) && WriteGround(data + "\\Demo\\ground.QZP") && WriteDemoMap(data + "\\Demo\\town.map");

  MovieRecord& movie = g_movie;
  movie.frameCount = 300;
  // 0 picture: a sun that crosses the top of the screen and fades at the end.
  std::vector<MovieKey> sun = {Key(0, 200, 140), Key(150, 640, 110, 0, 180, 1.3f), Key(299, 1080, 140, 0, 360)};
  sun[2].colour[3] = 120;
  AddTrack("太陽", kTrackPicture, sun, "Demo", "sun.qzi");
  // 1 2D object: stored like the drawable kinds, bound to nothing.
  AddTrack("2Dオブジェクト", kTrackObj2, {Key(0, 0, 0)}, "Demo", "none.QZA");
  // 2 2D bone model: a waving strip at the lower right (its track index is slot 2).
  AddTrack("2Dボーン", kTrackBone2D, {Key(0, 1100, 600), Key(150, 1000, 560, 0, 15), Key(299, 1100, 600)}, "Demo",
           "strip.QZB");
  // 3 keys only, 6 colour keys only, 7 no key data: played, driving nothing.
  AddTrack("キーのみ", kTrackKeysOnly, {Key(0, 1, 2), Key(100, 3, 4)});
  // 4, 5 3D models: the cube turning at the centre, the bar swinging to its left.
  std::vector<MovieKey> cube = {Key(0, 0, 0, 0), Key(150, 0, 1, 0), Key(299, 0, 0, 0)};
  cube[1].rotation[0] = 180;
  cube[1].rotation[1] = 90;
  cube[2].rotation[0] = 360;
  cube[2].rotation[1] = 180;
  AddTrack("箱", kTrackModel, cube, "Demo", "cube.QZP");
  AddTrack("棒", kTrackModel, {Key(0, -6, 0, 2), Key(150, -5, 0, 0), Key(299, -6, 0, 2)}, "Demo", "bar.QZP");
  // Camera: from the front, round to the right and back.
  std::vector<MovieKey> camera = {Key(0, 0, 2, -16), Key(100, 8, 5, -13), Key(200, -6, 3, -15), Key(299, 0, 2, -16)};
  AddTrack("カメラ", kTrackCamera, camera);
  std::vector<MovieKey> colour = {Key(0, 0, 0)};
  colour[0].colour[1] = 128;
  AddTrack("色", kTrackColourKeys, colour);
  AddTrack("データなし", kTrackNoKeyData, {Key(0, 0, 0)});
  // Sound: the chime at frames 30 and 180.
  std::vector<MovieKey> chime = {Key(0, 0, 0), Key(30, 0, 0), Key(180, 0, 0)};
  chime[0].flag = 0;
  chime[1].value = chime[2].value = 1;
  AddTrack("効果音", kTrackSound, chime);
  // Captions 1 and 2.
  std::vector<MovieKey> caption = {Key(0, 0, 0), Key(150, 0, 0)};
  caption[0].value = 1;
  caption[1].value = 2;
  AddTrack("字幕", kTrackCaption, caption);
  // Screen effect: sparks from under the sun at frames 10 and 160.
  std::vector<MovieKey> sparks = {Key(0, 200, 160), Key(10, 250, 160), Key(160, 640, 130), Key(299, 1000, 160)};
  sparks[0].flag = sparks[3].flag = 0;
  // An effect track's file is read from the data folder; its folder only starts the file dialogs.
  AddTrack("火花", kTrackScreenEffect, sparks, "Demo", "sparks.QZE");
  // World effect: the small cube circling to the right of the centre.
  AddTrack("軌道", kTrackWorldEffect, {Key(0, 5, 1, 0), Key(299, 5, 1, 0)}, "Demo", "orbit.QZE");

  movie.soundCount = 2;
  Text(movie.soundFolder[1], "Demo");
  Text(movie.soundFile[1], "chime.wav");
  movie.soundVolume[1] = 80;
  movie.captionCount = 3;
  Text(movie.caption[1], "リアルタイムムービーのデモ");
  Text(movie.caption[2], "すべての種類のトラックが動いています");
  movie.mapFlag = DemoMapWritten() ? 1 : 0;
  Text(movie.mapFolder, "Demo");
  Text(movie.mapFile, "Demo\\town.map");
  // The movie carries the shader-mode flag: it is the capacity record's as the movie is written.
  g_capacity.shaderMode = shaderMode ? 1 : 0;
  ok = ok && (!shaderMode || WriteDemoEffects(data)) && WriteQzvFile((data + "\\Movie.QZV").c_str());
  g_capacity.shaderMode = 0;
  // Everything made for the writers is given back, as the engine's shutdown would.
  MovieRecordTeardown();
  Chara_DestroyAll();
  Bone2D_FreeAll();
  ClearEffectDataStore();
  DestroyAllModels();
  DeleteCriticalSection(&g_engineMain.loaderLock);
  return ok;
}

}  // namespace demo
