/*
 * Turns a model in memory into one run of bytes and writes that run to disk as a QZP file. The
 * records follow each other with no offsets or section marks between them, so a reader finds its
 * place by the counts and flags stored along the way, and a moved or added Put changes the format.
 * Vertex, face and material counts come from the model's count fields, not from the array sizes;
 * where a count runs past its array, filler elements make up the difference. The helpers append to
 * one shared writer, so the order of their calls is the layout.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/file_helper.h"
#include "core/log.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/qzp_format.h"
#include "platform/win/byte_writer.h"
#include "platform/win/files.h"

namespace {

static_assert(sizeof(D3DVECTOR) == 12);  // x, y and z, put as they are in memory

// Element i of an array, or a zero element where a count runs past the array.
template <typename Array, typename T = typename Array::value_type>
T At(const Array& array, int32_t i) {
  // Returns a copy, so a filler element needs no storage. With a count of 5 over an array of 3,
  // elements 3 and 4 come out as T{}.
  return i >= 0 && static_cast<size_t>(i) < array.size() ? array[static_cast<size_t>(i)] : T{};
}

// A negative count would loop zero times but still be stored as negative; zero keeps the number
// and the elements after it in step.
int32_t NonNegative(int32_t count) { return count > 0 ? count : 0; }

void PutSkin(ByteWriter& out, const SkinWeight& s) {
  out.Put(s.bone0);
  out.Put(s.bone1);
  out.Put(s.weight);
  out.Put(s.autoBind);
}

void PutFace(ByteWriter& out, const ModelFace& f) {
  // The clamped value is both stored and used as the loop bound, so the first byte of a face tells
  // exactly how many corners follow.
  const uint8_t corners = f.cornerCount <= kModelMaxCorners ? f.cornerCount : kModelMaxCorners;
  out.Put(corners);
  for (int c = 0; c < corners; ++c) {
    out.Put(f.corners[c].position);
    out.Put(f.corners[c].normal);
    out.Put(f.corners[c].colour);
    out.Put(f.corners[c].uv);
  }
  out.Put(f.material);
}

void PutMaterial(ByteWriter& out, const ModelMaterial& m) {
  out.Text(m.name, sizeof m.name - 1);
  out.Put(m.textureIndex);
  for (float c : m.colour) out.Put(c);
  out.Put(m.fillMode);
  out.Put(m.uvMappingMode);
  out.Put(m.uvOffset[0]);
  out.Put(m.uvOffset[1]);
  out.Put(m.uvScale[0]);
  out.Put(m.uvScale[1]);
  out.Put(m.doubleSided);
  out.Put(m.storedInt);
  out.Put(m.mirror);
  out.Put(m.specular);
  for (int32_t c : m.specularColour) out.Put(c);
  out.Put(m.textureOn);
  out.Put(m.blendMode);
  out.Put(m.shadowMap);
  out.Put(m.storedShort);
  out.Put(m.bloom);
  out.Put(m.storedFloatA);
  out.Put(m.storedByte);
  out.Put(m.storedFloatB);
  out.Put(m.bump);
  out.Put(m.normalMapTexture);
  out.Put(m.displacement);
  out.Put(m.displacementTexture);
  out.Put(m.displacementStrength);
  out.Put(m.reflection);
  out.Put(m.storedShortB);
  out.Put(m.storedByteB);
  out.Put(m.reflectivity);
  out.Put(m.alphaTest);
  out.Put(m.alphaReference);
  out.Put(m.zWrite);
  // This one count covers the five arrays that follow: positions, normals, colours, texture
  // coordinates and skin weights. None has a count of its own, so each must supply exactly v
  // elements.
  const int32_t v = NonNegative(m.subVertexCount);
  out.Put(v);
  for (int32_t i = 0; i < v; ++i) out.Put(At(m.subPositions, i));
  for (int32_t i = 0; i < v; ++i) out.Put(At(m.subNormals, i));
  for (int32_t i = 0; i < v; ++i) {
    const ModelColour c = At(m.subColours, i);
    out.Put(c.r);
    out.Put(c.g);
    out.Put(c.b);
    out.Put(c.a);
  }
  for (int32_t i = 0; i < v; ++i) {
    const ModelUv uv = At(m.subUvs, i);
    out.Put(uv.u);
    out.Put(uv.v);
  }
  for (int32_t i = 0; i < v; ++i) PutSkin(out, At(m.subSkin, i));
  const int32_t g = NonNegative(m.subFaceCount);
  out.Put(g);
  for (int32_t i = 0; i < g; ++i) PutFace(out, At(m.subFaces, i));
  out.Put(m.uvScroll);
  // The two speeds are present for a flag of exactly 1. A flag of 2 is stored without them, so a
  // reader has to make the same test.
  if (m.uvScroll == 1) {
    out.Put(m.uvScrollSpeed[0]);
    out.Put(m.uvScrollSpeed[1]);
  }
}

}  // namespace

// Appends to bytes without clearing it and also sets the version in the model itself. The sub-mesh
// arrays are written as they stand, so they must be built before the call.
void SerializeQzpModel(Model3* m, std::vector<uint8_t>* bytes) {
  ByteWriter out(bytes);
  m->version = kQzpCurrentVersion;
  bytes->insert(bytes->end(), {'Q', 'Z', 'P'});
  out.Put(m->version);
  const int32_t p = NonNegative(m->positionCount), n = NonNegative(m->normalCount), q = NonNegative(m->colourCount),
                u = NonNegative(m->uvCount);
  out.Put(p);
  out.Put(n);
  out.Put(q);
  out.Put(u);
  for (int32_t i = 0; i < p; ++i) out.Put(At(m->positions, i));
  for (int32_t i = 0; i < n; ++i) out.Put(At(m->normals, i));
  for (int32_t i = 0; i < q; ++i) {
    const ModelColour c = At(m->colours, i);
    out.Put(c.r);
    out.Put(c.g);
    out.Put(c.b);
    out.Put(c.a);
  }
  for (int32_t i = 0; i < u; ++i) {
    const ModelUv uv = At(m->uvs, i);
    out.Put(uv.u);
    out.Put(uv.v);
  }
  for (int32_t i = 0; i < p; ++i) PutSkin(out, At(m->skin, i));
  const int32_t faces = NonNegative(m->faceCount);
  out.Put(faces);
  for (int32_t i = 0; i < faces; ++i) PutFace(out, At(m->faces, i));
  const int16_t textures = m->textureCount > 0 ? m->textureCount : 0;
  out.Put(textures);
  for (int32_t i = 0; i < textures; ++i) {
    const TextureEntry entry = At(m->textures, i);
    // A name follows every used entry, and readers take any non-zero value as used: write 1.
    out.Put(static_cast<int32_t>(entry.used != 0 ? 1 : 0));
    if (entry.used != 0) out.Text(entry.file, sizeof entry.file - 1);
  }
  out.Put(m->displacementRequest);
  out.Put(m->storedFloat);
  const int32_t materials = NonNegative(m->materialCount);
  out.Put(materials);
  for (int32_t i = 0; i < materials; ++i) {
    // Past the end of the array the filler is a material set up by InitMaterial, not the zero
    // element that At would give.
    if (static_cast<size_t>(i) < m->materials.size()) {
      PutMaterial(out, m->materials[i]);
    } else {
      ModelMaterial blank{};
      InitMaterial(&blank);
      PutMaterial(out, blank);
    }
  }
  out.Put(m->lightFlag);
  out.Put(m->vertexColourFlag);
  out.Put(m->storedInt);
  out.Put(m->storedFloatB);
  out.Put(m->subdivisionLevel);
  const int32_t motions = NonNegative(m->motionCount);
  out.Put(motions);
  // The number of tracks is not stored: it follows from the material count. With 3 materials, each
  // motion carries 3 track blocks, an empty one being just a key count of 0.
  const int32_t tracks = materials < kModelMaxMaterials ? materials : kModelMaxMaterials;
  ModelMotion* blank = nullptr;  // for a count that runs past the array; rarely needed, and large
  for (int32_t k = 0; k < motions; ++k) {
    if (static_cast<size_t>(k) >= m->motions.size() && !blank) {
      blank = new ModelMotion;
      InitMotion(blank);
    }
    const ModelMotion& motion = static_cast<size_t>(k) < m->motions.size() ? m->motions[k] : *blank;
    out.Put(int32_t{1});
    for (int32_t t = 0; t < tracks; ++t) {
      const MaterialUvTrack& track = motion.uvTracks[t];
      const int32_t keys = track.keyCount < 0 ? 0 : (track.keyCount > kModelMaxUvKeys ? kModelMaxUvKeys : track.keyCount);
      out.Put(keys);
      for (int32_t j = 0; j < keys; ++j) {
        const UvKey& key = track.keys[j];
        out.Put(key.frame);
        out.Put(key.stored);
        out.Put(key.texture);
        for (float v : key.storedValues) out.Put(v);
      }
    }
    out.Text(motion.name, sizeof motion.name - 1);
    out.Put(motion.length);
    out.Put(motion.loop);
    out.Put(motion.next);
  }
  delete blank;
  const int32_t bones = m->boneCount < 0 ? 0 : (m->boneCount > kModelMaxBones ? kModelMaxBones : m->boneCount);
  out.Put(bones);
  for (int32_t b = 0; b < bones; ++b) {
    const ModelBone& bone = m->bones[b];
    out.Text(bone.name, sizeof bone.name - 1);
    out.Put(bone.parent);
    out.Put(bone.restPosition);
    for (float v : bone.restRotation) out.Put(v);
    out.Put(bone.restScale);
    for (int32_t k = 0; k < motions; ++k) {
      // Each bone has one key list per motion, matched by position alone, so a missing list still
      // takes its place as a count of 0.
      if (static_cast<size_t>(k) >= bone.keyLists.size()) {
        out.Put(int32_t{0});
        continue;
      }
      const BoneKeyList& list = bone.keyLists[k];
      int32_t keys = NonNegative(list.keyCount);
      // Keys are not padded like vertices; the count is lowered instead. A count of 10 over 6 keys
      // is stored as 6.
      if (static_cast<size_t>(keys) > list.keys.size()) keys = static_cast<int32_t>(list.keys.size());
      out.Put(keys);
      for (int32_t j = 0; j < keys; ++j) {
        const BoneKey& key = list.keys[j];
        out.Put(key.frame);
        out.Put(key.position);
        for (float v : key.rotation) out.Put(v);
        out.Put(key.scale);
      }
    }
  }
}

// The sub-meshes are rebuilt first because the material records contain them. The file is written
// after all bytes are ready, and the result is that of the file write.
bool WriteQzpModel(Model3* model, const char* path) {
  if (!model) return false;
  BuildSubMeshes(model);
  std::vector<uint8_t> bytes;
  SerializeQzpModel(model, &bytes);
  return FileHelper::WriteWholeFile(path, bytes);
}
