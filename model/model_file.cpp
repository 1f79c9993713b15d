/*
 * Loads a model file into a slot by reading its version word, picking a reader from the path's
 * extension and then finishing the mesh: bone links, boxes, render type, bind pose and
 * nearest-bone skinning. The loaded byte is set only after those steps, and the failure path uses
 * it to decide whether the slot may be released. A second route reads a file into a temporary slot
 * and reduces its positions and faces to a shadow mesh tied to an existing model, without the
 * finishing steps. Both routes share the version and reader helpers.
 */
#include "model/model_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/alert_box.h"
#include "core/file_helper.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "model/bone_pose.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_importers.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "model/x_model.h"
#include "platform/win/crt_string.h"
#include "platform/win/files.h"

namespace {

// Start value for the box searches: a minimum starts at +99999 and a maximum at -99999, so the
// first position inside that range replaces both.
constexpr float kBoxSentinel = 99999.0f;

// Releases a slot that a failed load leaves without a usable model; a slot that already held a
// loaded model keeps it.
int32_t FailLoad(int32_t slot) {
  Model3* model = GetModel(slot);
  if (model && !model->loaded.Load()) ReleaseModelSlot(slot);
  return -1;
}

// Fills each material's box and centre from the positions its faces name, then joins the used
// material boxes into the model's box. Counts are cut to the array sizes first, so a count larger
// than its array is harmless here.
void ComputeBoxes(Model3* m) {
  const int32_t positions = m->positionCount < static_cast<int32_t>(m->positions.size())
                                ? m->positionCount
                                : static_cast<int32_t>(m->positions.size());
  const int32_t faces = m->faceCount < static_cast<int32_t>(m->faces.size()) ? m->faceCount : static_cast<int32_t>(m->faces.size());
  const int32_t materials = std::max(0, std::min(m->materialCount, static_cast<int32_t>(m->materials.size())));
  m->boxMin = {kBoxSentinel, kBoxSentinel, kBoxSentinel};
  m->boxMax = {-kBoxSentinel, -kBoxSentinel, -kBoxSentinel};
  // One pass over the faces gathers every material's box (a minimum or maximum does not depend
  // on the order its values come in).
  struct Box {
    D3DVECTOR lo{kBoxSentinel, kBoxSentinel, kBoxSentinel}, hi{-kBoxSentinel, -kBoxSentinel, -kBoxSentinel};
    bool used = false;
  };
  std::vector<Box> boxes(static_cast<size_t>(materials));
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = m->faces[f];
    // A face without a valid material is passed over entirely, so positions named only by such
    // faces are missing from the model's box too.
    if (face.material < 0 || face.material >= materials) continue;
    Box& box = boxes[static_cast<size_t>(face.material)];
    D3DVECTOR& lo = box.lo;
    D3DVECTOR& hi = box.hi;
    for (int c = 0; c < face.cornerCount && c < kModelMaxCorners; ++c) {
      const int32_t p = face.corners[c].position;
      if (p < 0 || p >= positions) continue;
      const D3DVECTOR& v = m->positions[p];
      box.used = true;
      if (v.x < lo.x) lo.x = v.x;
      if (v.y < lo.y) lo.y = v.y;
      if (v.z < lo.z) lo.z = v.z;
      if (v.x > hi.x) hi.x = v.x;
      if (v.y > hi.y) hi.y = v.y;
      if (v.z > hi.z) hi.z = v.z;
    }
  }
  for (int32_t mi = 0; mi < materials; ++mi) {
    ModelMaterial& mat = m->materials[mi];
    const Box& box = boxes[static_cast<size_t>(mi)];
    const D3DVECTOR &lo = box.lo, &hi = box.hi;
    mat.boxMin = lo;
    mat.boxMax = hi;
    // The midpoint of the box: x from -2 to 6 gives 2. An unused material gets the origin, while
    // its box keeps the inverted start values.
    mat.centre = box.used ? D3DVECTOR{(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f} : D3DVECTOR{0, 0, 0};
    // Joining an unused box would be pointless, as its values are only the sentinels. If no
    // material is used, the model's box stays inverted as well, with minimum above maximum.
    if (!box.used) continue;
    if (lo.x < m->boxMin.x) m->boxMin.x = lo.x;
    if (lo.y < m->boxMin.y) m->boxMin.y = lo.y;
    if (lo.z < m->boxMin.z) m->boxMin.z = lo.z;
    if (hi.x > m->boxMax.x) m->boxMax.x = hi.x;
    if (hi.y > m->boxMax.y) m->boxMax.y = hi.y;
    if (hi.z > m->boxMax.z) m->boxMax.z = hi.z;
  }
}

// kNoReader is kept apart from kFailed because both callers stop on kFailed alone; with an unknown
// extension they go on with whatever the slot holds.
enum class ReaderOutcome { kRead, kFailed, kNoReader };

// The extension is compared without regard to case, so "MQO" and "mqo" reach the same reader. Each
// reader is given the path, not an open file, and only the qzp loader uses the version.
ReaderOutcome RunReader(int32_t slot, const char* path, int32_t version) {
  const char* ext = FileHelper::GetExtension(path);
  char extension[256];
  std::snprintf(extension, sizeof extension, "%s", ext);
  struct Reader {
    const char* extension;
    bool (*read)(int32_t, const char*);
  };
  static const Reader kReaders[] = {{"dxf", ReadDxfModel}, {"lwo", ReadLwoModel}, {"mqo", ReadMqoModel},
                                    {"mx", ReadMxModel},   {"rok", ReadRokModel}};
  for (const Reader& reader : kReaders)
    if (crt::_stricmp(extension, reader.extension) == 0) return reader.read(slot, path) ? ReaderOutcome::kRead : ReaderOutcome::kFailed;
  // The X importer gives the whole mesh or nothing: a result below 1 is a failed read.
  if (crt::_stricmp(extension, "x") == 0) return ImportXModel(slot, path) >= 1 ? ReaderOutcome::kRead : ReaderOutcome::kFailed;
  // Only kMalformed counts as a failure; every other result of the loader is taken as read.
  if (crt::_stricmp(extension, "qzp") == 0)
    return LoadQzpModelChecked(slot, version, path) == QzpLoadResult::kMalformed ? ReaderOutcome::kFailed : ReaderOutcome::kRead;
  return ReaderOutcome::kNoReader;
}

// The three magic bytes and the version word after them; 0 when the file is shorter. Closes the file.
int32_t ReadVersionWord(FILE* file) {
  // The word sits at bytes 3 to 6, so all seven bytes must arrive. Bytes A8 A7 1E 00 there give
  // 2009000.
  unsigned char head[7] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  int32_t version = 0;
  if (got == sizeof head) std::memcpy(&version, head + 3, 4);  // little-endian, as the host
  return version;
}

}  // namespace

// Compares every source position with every model position, so the cost is the product of the two
// counts. The source is only read, and the caller may release it afterwards.
void AttachShadowMesh(const Model3& source, Model3* model) {
  ShadowMesh& mesh = model->shadowMesh;
  const int32_t modelPositions = std::min(model->positionCount, static_cast<int32_t>(model->positions.size()));
  mesh.vertexCount = std::max(0, std::min(source.positionCount, static_cast<int32_t>(source.positions.size())));
  mesh.vertices.assign(static_cast<size_t>(mesh.vertexCount), ShadowVertex{{0, 0, 0}, 0});
  for (int32_t i = 0; i < mesh.vertexCount; ++i) {
    ShadowVertex& vertex = mesh.vertices[static_cast<size_t>(i)];
    vertex.position = source.positions[static_cast<size_t>(i)];
    // A vertex with no model position closer than this keeps nearestPosition 0. For a vertex at
    // (1, 2, 3), a position at (1, 0, 0) has distance 0 + 2 + 3 = 5.
    float best = 99999.9f;
    for (int32_t p = 0; p < modelPositions; ++p) {
      const D3DVECTOR& w = model->positions[static_cast<size_t>(p)];
      const float distance = std::fabs(vertex.position.x - w.x) + std::fabs(vertex.position.y - w.y) +
                             std::fabs(vertex.position.z - w.z);
      if (distance < best) {
        best = distance;
        vertex.nearestPosition = p;
      }
    }
  }
  const int32_t faces = std::max(0, std::min(source.faceCount, static_cast<int32_t>(source.faces.size())));
  // Sized for every source face, while faceCount counts only those kept: 10 faces with 2 dropped
  // leave 10 entries and a count of 8. Readers must go by faceCount, not by the array's size.
  mesh.faces.assign(static_cast<size_t>(faces), ShadowFace{});
  mesh.faceCount = 0;
  int32_t dropped = 0;
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& from = source.faces[static_cast<size_t>(f)];
    ShadowFace face{};
    face.cornerCount = from.cornerCount < kModelMaxCorners ? from.cornerCount : kModelMaxCorners;
    bool inside = true;
    for (int32_t c = 0; c < face.cornerCount; ++c) {
      face.corners[c] = from.corners[c];
      // One corner outside the vertices rejects the whole face, so later code can index the
      // vertices by any kept corner's position.
      inside &= from.corners[c].position >= 0 && from.corners[c].position < mesh.vertexCount;
    }
    if (!inside) {
      ++dropped;
      continue;
    }
    mesh.faces[static_cast<size_t>(mesh.faceCount++)] = face;
  }
  if (dropped > 0) Log("Model3_ShadowLoad: 頂点番号が範囲外の面 %d 個を除きました。", dropped);
  mesh.transformed.assign(static_cast<size_t>(mesh.vertexCount), D3DVECTOR{0, 0, 0});
  mesh.present = 1;
}

// The file goes into a temporary slot, so the target model is not changed until AttachShadowMesh
// runs, after the last check that can fail.
bool Model3_ShadowLoad(Model3* model, const char* path) {
  const int32_t temporary = AllocModelSlot();
  if (temporary < 0) return false;
  LogDetail("Model3_ShadowLoad id:%d %s", temporary, path ? path : "");
  // Every failure after the slot is taken must leave through this, or the temporary slot stays
  // occupied.
  auto fail = [temporary] {
    ReleaseModelSlot(temporary);
    return false;
  };
  if (!path || path[0] == '\0') {
    AlertBox("ファイル名が指定されていません。");
    return fail();
  }
  FILE* file = FileOpen(path, "rb");
  if (!file) {
    Log("%s を開くことができませんでした。", path);
    return fail();
  }
  const int32_t version = ReadVersionWord(file);
  if (!model) {
    AlertBox("Model3 初期化されていません。");
    return fail();
  }
  if (RunReader(temporary, path, version) == ReaderOutcome::kFailed) return fail();
  const Model3* source = GetModel(temporary);
  if (source) {
    // Without model positions no shadow vertex could follow the model.
    if (model->positionCount <= 0 || model->positions.empty()) {
      Log("Model3_ShadowLoad: モデルに頂点がありません。 %s", path);
      return fail();
    }
    AttachShadowMesh(*source, model);
    ReleaseModelSlot(temporary);
  }
  TimerResetRequest();
  return true;
}

// The order matters: boxes and flags need the reader's materials, and the nearest-bone step needs
// the bind pose.
void PostProcessLoadedModel(Model3* m, int32_t slot) {
  if (ModelRuntime* runtime = GetModelRuntime(slot)) SizeModelRuntime(runtime);
  LinkBoneTree(m);
  ComputeBoxes(m);
  const int32_t materials = m->materialCount < static_cast<int32_t>(m->materials.size()) ? m->materialCount : static_cast<int32_t>(m->materials.size());
  bool mirror = false, scroll = false, bump = false, displaced = false;
  for (int32_t i = 0; i < materials; ++i) {
    const ModelMaterial& mat = m->materials[i];
    mirror |= mat.mirror != 0;
    scroll |= mat.uvScroll != 0;
    bump |= mat.bump != 0 && mat.normalMapTexture > 0;
    displaced |= mat.displacement != 0 && mat.displacementTexture > 0;
  }
  // RecomputeNormals drops the x part at positions with x = 0 on faces of mirror materials, so the
  // normals are computed again now that a mirror material is known to exist.
  if (mirror) {
    SetRenderType(m, 0);
    RecomputeNormals(m);
  }
  if (scroll) m->animated = 1;
  // The render type calls run from weakest to strongest: a model with both bump and displacement
  // asks for 6 and then 8, so displacement has the last word.
  if (bump) SetRenderType(m, 6);
  if (displaced) SetRenderType(m, 8);
  // The limit is inclusive. Models up to 2009000 have both fields overwritten whatever the reader
  // stored; 2009001 keeps its own values.
  if (m->version <= 2009000)
    for (int32_t i = 0; i < materials; ++i) {
      m->materials[i].shadowMap = 1;
      m->materials[i].storedShort = 0;
    }
  ComputeBindPose(m, slot);
  BindToNearestBone(m);
}

int32_t LoadModelFile(int32_t slot, const char* path) {
  if (slot == -1) slot = AllocModelSlot();
  if (!path || path[0] == '\0') {
    AlertBox("ファイル名が指定されていません。");
    return FailLoad(slot);
  }
  FILE* file = FileOpen(path, "rb");
  if (!file) {
    Log("%s を開くことができませんでした。", path);
    return FailLoad(slot);
  }
  const int32_t version = ReadVersionWord(file);
  if (RunReader(slot, path, version) == ReaderOutcome::kFailed) return FailLoad(slot);
  Model3* model = GetModel(slot);
  if (!model) return -1;
  PostProcessLoadedModel(model, slot);
  // Set last, so that a first load that fails earlier still finds the byte clear and FailLoad
  // releases the slot.
  model->loaded.Store(1);
  return slot;
}

// Gives each bone a centre, the average of its own bind position and those of its direct children,
// then ties each position marked autoBind to the bone with the nearest centre. The marks are not
// cleared, so a later call binds the same positions again.
bool BindToNearestBone(Model3* m) {
  if (!m) return false;
  const int32_t bones = m->boneCount < kModelMaxBones ? m->boneCount : kModelMaxBones;
  for (int32_t i = 0; i < bones; ++i) {
    m->boneCentres[i] = GetBoneBindPosition(m->slotIndex, i);
    m->boneCentreCounts[i] = 1;
  }
  for (int32_t i = 0; i < bones; ++i) {
    const int32_t p = m->bones[i].parent;
    // Children of bone 0 are not added to it, so its centre stays its own bind position.
    if (p <= 0 || p >= bones) continue;
    const D3DVECTOR v = GetBoneBindPosition(m->slotIndex, i);
    m->boneCentres[p].x += v.x;
    m->boneCentres[p].y += v.y;
    m->boneCentres[p].z += v.z;
    m->boneCentreCounts[p] += 1;
  }
  // Counts start at 1, so the division is never by zero. A bone at y = 4 with children at y = 8
  // and y = 6 gets 18 / 3 = 6.
  for (int32_t i = 0; i < bones; ++i) {
    const float n = static_cast<float>(m->boneCentreCounts[i]);
    m->boneCentres[i].x /= n;
    m->boneCentres[i].y /= n;
    m->boneCentres[i].z /= n;
  }
  const int32_t positions = m->positionCount < static_cast<int32_t>(m->skin.size()) ? m->positionCount : static_cast<int32_t>(m->skin.size());
  for (int32_t p = 0; p < positions && p < static_cast<int32_t>(m->positions.size()); ++p) {
    SkinWeight& skin = m->skin[p];
    // Positions with any other mark keep the skin record they came with.
    if (skin.autoBind != 1) continue;
    int32_t best = 1;
    if (bones > 1) {
      float bestDistance = 99999.9f;
      const D3DVECTOR& v = m->positions[p];
      // Bone 0 is never a candidate. The strict comparison below gives a tie to the lower bone
      // index.
      for (int32_t k = 1; k < bones; ++k) {
        const D3DVECTOR& c = m->boneCentres[k];
        const float d = std::fabs(v.x - c.x) + std::fabs(v.y - c.y) + std::fabs(v.z - c.z);
        if (d < bestDistance) {
          bestDistance = d;
          best = k;
        }
      }
    }
    skin.bone0 = static_cast<uint8_t>(best);
    skin.bone1 = 0;
    skin.weight = 1.0f;
  }
  return true;
}
