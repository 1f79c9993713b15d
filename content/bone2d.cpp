/*
 * Plays keyframed bone models in the plane, bends their vertices and draws them as tinted,
 * textured polygons. Bone2D_AdvanceAll moves the frame counters; Bone2D_Update turns the current
 * frame into bone matrices and skins the rest positions into each model's deformed points, which
 * Bone2D_Draw reads. The steps hand their results on through g_bone2DPose, and skinning combines
 * its animated and bind tables, so both must be filled first. Posing, skinning by update and
 * drawing pass over slots that are not enabled or hold no model.
 */
#include "content/bone2d.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/device_state.h"
#include "core/engine_math.h"
#include "core/frame_timing.h"
#include "core/keyed_motion.h"
#include "platform/d3d/d3d9.h"
#include "render/immediate_draw.h"
#include "render/renderer.h"

// The animated and bind tables are indexed by slot, then bone; root has one matrix per slot. The
// passes over enabled slots leave the entries of a disabled slot as they were.
Bone2DPoseTables g_bone2DPose;

namespace {

// The float constant of the engine's rotation matrices; the turn must round exactly as theirs.
constexpr float kTwoPi = 6.2831855f;

// The count comes from the model, while the matrix tables and Bone2D_Skin's origin array have
// fixed room, so loops over bones use this clamped value.
int32_t BoneCount(const Bone2DModel& m) { return std::clamp(m.boneCount, 0, kBone2DMaxBones); }

// The slot is not checked against the table, so callers must pass 0 to kBone2DSlots - 1.
bool IsEnabled(int32_t slot) { return g_bone2D.enabled[slot] == 1 && g_bone2D.models[slot]; }

// A model with no valid current motion, such as index -1, has length 0.
int32_t MotionLength(const Bone2DModel& m) {
  if (m.currentMotion < 0 || m.currentMotion >= kBone2DMaxMotions) return 0;
  return m.motions[m.currentMotion].length;
}

// A bone may hold fewer key lists than the model has motions; the missing ones give null, which
// KeyCount turns into zero keys.
const Bone2DKeyList* CurrentKeyList(const Bone2DModel& m, const Bone2DBone& bone) {
  if (m.currentMotion < 0 || static_cast<size_t>(m.currentMotion) >= bone.keyLists.size()) return nullptr;
  return &bone.keyLists[static_cast<size_t>(m.currentMotion)];
}

// Never more than the keys really held: a count of 10 over 4 keys gives 4. Code that indexes the
// keys relies on this bound.
int32_t KeyCount(const Bone2DKeyList* list) {
  return list ? std::clamp(list->count, 0, static_cast<int32_t>(list->keys.size())) : 0;
}

// a x b for matrices that only turn, scale and move in the plane (z row and column those of the
// identity), as every bone matrix is: the same values as MultiplyMatrix gives them, without the
// products that are known to add nothing.
void MultiplyPlanar(D3DMATRIX* out, const D3DMATRIX& a, const D3DMATRIX& b) {
  // The values of a are read before anything is written, so out may be a itself, as ChainParents
  // has it. out must not be b, whose values are still read between the writes. The z and w entries
  // of out are left alone, so it must already hold a planar matrix.
  const float a00 = a.m[0][0], a01 = a.m[0][1], a10 = a.m[1][0], a11 = a.m[1][1], a30 = a.m[3][0], a31 = a.m[3][1];
  out->m[0][0] = a00 * b.m[0][0] + a01 * b.m[1][0];
  out->m[0][1] = a00 * b.m[0][1] + a01 * b.m[1][1];
  out->m[1][0] = a10 * b.m[0][0] + a11 * b.m[1][0];
  out->m[1][1] = a10 * b.m[0][1] + a11 * b.m[1][1];
  out->m[3][0] = a30 * b.m[0][0] + a31 * b.m[1][0] + b.m[3][0];
  out->m[3][1] = a30 * b.m[0][1] + a31 * b.m[1][1] + b.m[3][1];
}

// Each bone's matrix from its own values; then every bone whose parent precedes it takes on the
// parent's matrix. Ascending order finishes a parent before any of its children, exactly as a
// pass over every (parent, child) pair in parent order would.
void ChainParents(const Bone2DModel& m, D3DMATRIX* table) {
  // Bone 0 is never chained. If bone 2 hangs on bone 1 and bone 1 on bone 0, table[1] becomes own
  // 1 x table[0] first, and then own 2 x table[1] carries both. A parent of -1, or one not below
  // the bone's own index, leaves the bone with its own matrix.
  const int32_t count = BoneCount(m);
  for (int32_t j = 1; j < count; ++j) {
    const int32_t k = m.bones[j].parent;
    if (k >= 0 && k < j) MultiplyPlanar(&table[j], table[j], table[k]);
  }
}

// (v.x, v.y, 0, 1) x m, the x and y of TransformPoint.
Bone2DPoint Transform2D(float x, float y, const D3DMATRIX& m) {
  return {x * m.m[0][0] + y * m.m[1][0] + m.m[3][0], x * m.m[0][1] + y * m.m[1][1] + m.m[3][1]};
}

const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

// Sets a bone's pose from its current motion, the part factor of the way on from key c. Without
// keys the pose is neutral: no offset, no turn and scale 1. The float and double entry points
// share this body.
template <typename Factor>
void InterpolateKeys(int32_t slot, int32_t b, int32_t c, Factor factor) {
  Bone2DModel* m = Bone2D_Get(slot);
  if (!m || b < 0 || b >= kBone2DMaxBones) return;
  Bone2DBone& bone = m->bones[b];
  const Bone2DKeyList* list = CurrentKeyList(*m, bone);
  const int32_t n = KeyCount(list);
  if (n == 0) {
    bone.poseX = bone.poseY = bone.poseAngle = 0;
    bone.poseScaleX = bone.poseScaleY = 1;
    return;
  }
  // A key index outside the list takes the nearest end: 7 in a list of 4 keys becomes 3.
  c = std::clamp(c, 0, n - 1);
  const Bone2DKey& kc = list->keys[static_cast<size_t>(c)];
  // A single key is copied as it stands and the factor is ignored, since there is no second key to
  // move towards.
  if (n == 1) {
    bone.poseX = kc.x;
    bone.poseY = kc.y;
    bone.poseAngle = kc.angle;
    bone.poseScaleX = kc.scaleX;
    bone.poseScaleY = kc.scaleY;
    return;
  }
  // The lambda indexes the keys without a check; n from KeyCount keeps that within the vector.
  const SplineKeys<Bone2DKey> around = CyclicKeys<Bone2DKey>([list](int32_t k) -> const Bone2DKey& { return list->keys[k]; }, c, n);
  // A double factor is rounded here, so both entry points evaluate the curve with a float.
  const float t = static_cast<float>(factor);
  bone.poseX = around.Of(&Bone2DKey::x, t);
  bone.poseY = around.Of(&Bone2DKey::y, t);
  bone.poseAngle = around.Of(&Bone2DKey::angle, t);
  bone.poseScaleX = around.Of(&Bone2DKey::scaleX, t);
  bone.poseScaleY = around.Of(&Bone2DKey::scaleY, t);
}

// The slot must hold a model. The keys are found first, because the loop reads the currentKey and
// blend that this leaves in each bone. Key positions are added to the rest position, a rest x of
// 10 and a key x of 2 giving 12, while key scales replace the rest scales. Bone 0 stays the
// identity whatever its keys say.
void PoseSlot(int32_t slot) {
  Bone2D_FindKeys(slot);
  Bone2DModel& m = *g_bone2D.models[slot];
  D3DMATRIX* animated = g_bone2DPose.animated[slot];
  const int32_t count = BoneCount(m);
  for (int32_t j = 0; j < count; ++j) {
    Bone2DBone& bone = m.bones[j];
    Bone2D_InterpolateKeysF(slot, j, bone.currentKey, bone.blend);
    // The keys turn the bone about its rest position; the rest angle is not added.
    if (j == 0) SetIdentityMatrix(&animated[0]);
    else ComposeBone2DMatrix(&animated[j], bone.x + bone.poseX, bone.y + bone.poseY, bone.poseAngle, bone.poseScaleX,
                             bone.poseScaleY);
  }
  ChainParents(m, animated);
}

// Builds the rest pose from the bones' own values. The rest angle enters negated, unlike a key's
// angle: 30 degrees is composed as a turn of -30.
void BindSlot(int32_t slot) {
  const Bone2DModel& m = *g_bone2D.models[slot];
  D3DMATRIX* bind = g_bone2DPose.bind[slot];
  const int32_t count = BoneCount(m);
  for (int32_t j = 0; j < count; ++j) {
    const Bone2DBone& bone = m.bones[j];
    if (j == 0) SetIdentityMatrix(&bind[0]);
    else ComposeBone2DMatrix(&bind[j], bone.x, bone.y, -bone.angle, bone.scaleX, bone.scaleY);
  }
  ChainParents(m, bind);
}

// The draw colour of a corner before the tint: the corner's vertex colour, the group colour or
// the bone-weight view of display mode 3. False when the corner names a colour the model lacks.
bool CornerColour(const Bone2DModel& m, const Bone2DCorner& corner, const Bone2DColour& group, const float tint[4],
                  int32_t rgba[4]) {
  // Vertices whose first bone is the selected one show red, the others light grey, both opaque and
  // untouched by the tint; the second bone does not count. The caller has already ruled out a
  // negative vertex index.
  if (m.displayMode == 3) {
    const bool selected = static_cast<size_t>(corner.vertex) < m.skins.size() &&
                          m.skins[static_cast<size_t>(corner.vertex)].boneA == g_bone2D.selectedBone;
    const int32_t shown[4] = {selected ? 255 : 200, selected ? 0 : 200, selected ? 0 : 200, 255};
    std::copy(shown, shown + 4, rgba);
    return true;
  }
  const Bone2DColour* colour = &group;
  if (m.settings.colourSource == 1) {
    if (corner.colour < 0 || corner.colour >= std::min<int32_t>(m.colourCount, static_cast<int32_t>(m.colours.size())))
      return false;
    colour = &m.colours[static_cast<size_t>(corner.colour)];
  }
  // The tint arrives as a fraction of 255: a tint of 128 on a colour of 200 gives about 100.4,
  // stored as 100.
  rgba[0] = TruncClamp255(tint[0] * colour->r);
  rgba[1] = TruncClamp255(tint[1] * colour->g);
  rgba[2] = TruncClamp255(tint[2] * colour->b);
  rgba[3] = TruncClamp255(tint[3] * colour->a);
  return true;
}

// The faces of each group in face order, built once per draw: drawing group by group then costs
// one pass over the faces, whatever the number of groups.
struct FacesByGroup {
  std::vector<int32_t> start;  // group g's faces are order[start[g]] .. order[start[g + 1] - 1]
  std::vector<int32_t> order;
};

// A counting sort. Faces of groups 1, 0, 1 with two groups give start = 0, 1, 3 and order = 1, 0,
// 2. Faces whose group is out of range are left out of order and so are not drawn.
void SortFaces(const Bone2DModel& m, int32_t groups, int32_t faces, FacesByGroup* out) {
  // Clears the counts of the previous draw, as the caller reuses the same object. Counting one
  // place up lets the running sum below turn counts into start positions.
  out->start.assign(static_cast<size_t>(groups) + 1, 0);
  for (int32_t f = 0; f < faces; ++f) {
    const int32_t g = m.faces[static_cast<size_t>(f)].group;
    if (g >= 0 && g < groups) ++out->start[static_cast<size_t>(g) + 1];
  }
  for (int32_t g = 0; g < groups; ++g) out->start[static_cast<size_t>(g) + 1] += out->start[static_cast<size_t>(g)];
  out->order.resize(static_cast<size_t>(out->start[static_cast<size_t>(groups)]));
  // Write positions that move on as faces are placed; start itself must stay unchanged for the
  // drawing loop.
  std::vector<int32_t> next(out->start.begin(), out->start.end() - 1);
  for (int32_t f = 0; f < faces; ++f) {
    const int32_t g = m.faces[static_cast<size_t>(f)].group;
    if (g >= 0 && g < groups) out->order[static_cast<size_t>(next[static_cast<size_t>(g)]++)] = f;
  }
}

void DrawSlot(IDirect3DDevice9* device, int32_t slot) {
  const Bone2DModel& m = *g_bone2D.models[slot];
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  // Each limit takes both the stated count and the size of the table behind it. While deformed is
  // still empty the vertex limit is 0, so no face is drawn.
  const int32_t groups = std::clamp(m.groupCount, 0, kBone2DMaxGroups);
  const int32_t faces = std::clamp<int32_t>(m.faceCount, 0, static_cast<int32_t>(m.faces.size()));
  const int32_t vertices = std::min<int32_t>(m.vertexCount, static_cast<int32_t>(m.deformed.size()));
  const int32_t coords = std::min<int32_t>(m.coordCount, static_cast<int32_t>(m.coords.size()));
  const float tint[4] = {m.tint[0] / 255.0f, m.tint[1] / 255.0f, m.tint[2] / 255.0f, m.tint[3] / 255.0f};
  static FacesByGroup sorted;  // the overlay runs on the main thread only
  SortFaces(m, groups, faces, &sorted);
  for (int32_t g = 0; g < groups; ++g) {
    const Bone2DGroup& group = m.groups[g];
    if (group.drawFlag == 0) continue;
    // A texture entry outside the table draws the group untextured.
    const bool inTable = group.texture >= 0 && group.texture < kBone2DMaxTextures;
    device->SetTexture(0, inTable ? g_bone2D.textures[slot][group.texture] : nullptr);
    const Bone2DColour groupColour = {group.r, group.g, group.b, group.a};
    for (int32_t i = sorted.start[static_cast<size_t>(g)]; i < sorted.start[static_cast<size_t>(g) + 1]; ++i) {
      const Bone2DFace& face = m.faces[static_cast<size_t>(sorted.order[static_cast<size_t>(i)])];
      // Corners beyond the maximum are dropped, and a face with fewer than three has no area to
      // draw.
      const int32_t n = std::min<int32_t>(face.cornerCount, kBone2DMaxCorners);
      if (face.visible != 1 || n < 3) continue;
      Corner2D corners[kBone2DMaxCorners];
      bool whole = true;
      for (int32_t k = 0; k < n && whole; ++k) {
        const Bone2DCorner& corner = face.corners[k];
        int32_t rgba[4];
        // A corner whose vertex or colour lies outside its table leaves the face undrawn.
        whole = corner.vertex >= 0 && corner.vertex < vertices && CornerColour(m, corner, groupColour, tint, rgba);
        if (!whole) break;
        const Bone2DPoint& p = m.deformed[static_cast<size_t>(corner.vertex)];
        const bool hasCoord = corner.coord >= 0 && corner.coord < coords;
        // A missing texture coordinate only falls back to (0, 0); the face is still drawn.
        const Bone2DTexCoord uv = hasCoord ? m.coords[static_cast<size_t>(corner.coord)] : Bone2DTexCoord{0, 0};
        // The model's position is added before cutting to whole pixels: 3.7 + 10.5 gives 14, where
        // cutting each first would give 13. The root matrix does not enter, so the model's root
        // angle and scale have no effect here.
        corners[k] = {TruncToInt(p.x + m.x), TruncToInt(p.y + m.y), rgba[0], rgba[1], rgba[2], rgba[3], uv.u, uv.v};
      }
      if (!whole) continue;
      // A fan around corner 0: four corners give triangles 0, 1, 2 and 0, 2, 3. facesDrawn
      // therefore counts triangles, two for such a face.
      for (int32_t k = 0; k + 2 < n; ++k) {
        DrawTriangle2D(corners[0], corners[k + 1], corners[k + 2]);
        ++g_renderer.facesDrawn;
      }
    }
  }
}

}  // namespace

// Scales, then turns by degrees, then moves, for points written as row vectors: with a turn of 90,
// (1, 0) goes to (x, y + sx), apart from rounding.
D3DMATRIX* ComposeBone2DMatrix(D3DMATRIX* out, float x, float y, float turn, float sx, float sy) {
  // For 90 degrees this is 2 pi / 4. A turn of 0 needs no case of its own: 360 / 0 is infinite in
  // floating point and 2 pi over that is 0. Rearranging the divisions could change the rounding.
  const float r = kTwoPi / (360.0f / turn);
  const float c = std::cos(r), s = std::sin(r);
  *out = D3DMATRIX{{{sx * c, sx * s, 0, 0, sy * -s, sy * c, 0, 0, 0, 0, 1, 0, x, y, 0, 1}}};
  return out;
}

// Goes over every slot holding a model, enabled or not, so a hidden model's motion is handled too.
void Bone2D_AdvanceAll() {
  for (int32_t slot = 0; slot < kBone2DSlots; ++slot) {
    Bone2DModel* m = g_bone2D.models[slot].get();
    if (!m) continue;
    AdvanceWrappedFrames(&m->frame, &m->frameAccumulator, [slot] { Bone2D_FindKeys(slot); },
                         [m] { return MotionLength(*m); });
  }
}

// Leaves in each bone the key at the model's current frame and the blend towards the next.
// InterpolateKeys reads neither by itself; PoseSlot passes them on.
void Bone2D_FindKeys(int32_t slot) {
  Bone2DModel* m = Bone2D_Get(slot);
  if (!m) return;
  const int64_t length = MotionLength(*m);
  for (int32_t b = 0; b < BoneCount(*m); ++b) {
    Bone2DBone& bone = m->bones[b];
    const Bone2DKeyList* list = CurrentKeyList(*m, bone);
    const int32_t n = KeyCount(list);
    // With fewer than two keys there is no interval to search, so the bone rests on key 0 with no
    // blend.
    if (n <= 1) {
      bone.currentKey = 0;
      bone.blend = 0;
      continue;
    }
    FindWrappedKey([list](int32_t k) -> const Bone2DKey& { return list->keys[k]; }, n, m->frame, length, &bone.currentKey, &bone.blend);
  }
}

void Bone2D_InterpolateKeys(int32_t slot, int32_t bone, int32_t key, double factor) {
  InterpolateKeys(slot, bone, key, factor);
}

void Bone2D_InterpolateKeysF(int32_t slot, int32_t bone, int32_t key, float factor) {
  InterpolateKeys(slot, bone, key, factor);
}

void Bone2D_Pose() {
  for (int32_t slot = 0; slot < kBone2DSlots; ++slot)
    if (IsEnabled(slot)) PoseSlot(slot);
}

// The bind matrices are rebuilt from the bones on each call, so a changed rest value takes effect
// at the next update.
void Bone2D_BindPose() {
  for (int32_t slot = 0; slot < kBone2DSlots; ++slot)
    if (IsEnabled(slot)) BindSlot(slot);
}

// Negates the angle as the bind pose does. The matrix is only stored: neither Bone2D_Skin nor
// DrawSlot applies it.
void Bone2D_RootTransform(int32_t slot) {
  const Bone2DModel* m = Bone2D_Get(slot);
  if (!m) return;
  ComposeBone2DMatrix(&g_bone2DPose.root[slot], m->x, m->y, -m->rootAngle, m->scaleX, m->scaleY);
}

// Only the bind origins enter: the bind pose's turn and scale reach the vertices only through the
// origins of child bones. A bone index outside the model's bones acts as the identity at the origin.
void Bone2D_Skin(int32_t slot) {
  // Reads both matrix tables of the slot, so the pose and the bind pose must have been computed
  // before.
  Bone2DModel* m = Bone2D_Get(slot);
  if (!m) return;
  const int32_t count = BoneCount(*m);
  const D3DMATRIX* animated = g_bone2DPose.animated[slot];
  Bone2DPoint origin[kBone2DMaxBones];
  // Row 3 of a matrix holds its translation, here the bone's rest origin. Only the first count
  // entries are set, which is why the bone indices are tested below.
  for (int32_t b = 0; b < count; ++b) origin[b] = {g_bone2DPose.bind[slot][b].m[3][0], g_bone2DPose.bind[slot][b].m[3][1]};
  const size_t n = std::min({static_cast<size_t>(m->vertexCount), m->positions.size(), m->skins.size()});
  // The array only grows; points beyond n keep their earlier values.
  if (m->deformed.size() < n) m->deformed.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Bone2DPoint p = m->positions[i];
    const Bone2DSkin& skin = m->skins[i];
    const bool hasA = skin.boneA < count;
    const D3DMATRIX& matrixA = hasA ? animated[skin.boneA] : kIdentity;
    const Bone2DPoint originA = hasA ? origin[skin.boneA] : Bone2DPoint{0, 0};
    // The vertex is taken relative to the bone's rest origin and then placed by the animated
    // matrix. A vertex at (12, 0) on a bone resting at (10, 0) becomes (2, 0); posed there with a
    // turn of 90 degrees it lands at (10, 2).
    const Bone2DPoint pA = Transform2D(p.x - originA.x, p.y - originA.y, matrixA);
    const float w = skin.weightA;
    // The second bone counts only for weights strictly between 0 and 1; otherwise the first bone
    // alone places the vertex. A weight of 0.75 moves the point a quarter of the way from pA to
    // pB.
    if (w > 0.0f && w < 1.0f) {
      const bool hasB = skin.boneB < count;
      const D3DMATRIX& matrixB = hasB ? animated[skin.boneB] : kIdentity;
      const Bone2DPoint originB = hasB ? origin[skin.boneB] : Bone2DPoint{0, 0};
      const Bone2DPoint pB = Transform2D(p.x - originB.x, p.y - originB.y, matrixB);
      m->deformed[i] = {pA.x + (pB.x - pA.x) * (1.0f - w), pA.y + (pB.y - pA.y) * (1.0f - w)};
    } else {
      m->deformed[i] = pA;
    }
  }
}

// When no step is allowed the deformed points stay as they are, and drawing shows the last result
// again. Both poses are finished for all enabled slots before any skinning starts.
void Bone2D_Update() {
  if (!IsStepAllowed()) return;
  Bone2D_Pose();
  Bone2D_BindPose();
  for (int32_t slot = 0; slot < kBone2DSlots; ++slot) {
    if (!IsEnabled(slot)) continue;
    Bone2D_RootTransform(slot);
    Bone2D_Skin(slot);
  }
}

void Bone2D_Draw() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  for (int32_t slot = 0; slot < kBone2DSlots; ++slot)
    if (IsEnabled(slot)) DrawSlot(device, slot);
}

// A slot or bone outside the tables returns the point unchanged. The bone is not compared with the
// model's own bone count, and the result is as recent as the last bind pose.
D3DVECTOR Bone2D_TransformByBindPose(int32_t slot, int32_t bone, float x, float y, float z) {
  D3DVECTOR out{x, y, z};
  if (slot < 0 || slot >= kBone2DSlots || bone < 0 || bone >= kBone2DMaxBones) return out;
  TransformPoint(&out, {x, y, z}, &g_bone2DPose.bind[slot][bone]);
  return out;
}

// No rest origin is subtracted, unlike in skinning, so the point is taken in the bone's own
// coordinates: (0, 0, 0) gives the bone's animated origin.
D3DVECTOR Bone2D_TransformByPose(int32_t slot, int32_t bone, float x, float y, float z) {
  D3DVECTOR out{x, y, z};
  if (slot < 0 || slot >= kBone2DSlots || bone < 0 || bone >= kBone2DMaxBones) return out;
  TransformPoint(&out, {x, y, z}, &g_bone2DPose.animated[slot][bone]);
  return out;
}

// Rewrites the texture coordinates used by one group, working from the rest positions and not the
// deformed ones. Kinds other than 0 and 5 change nothing. Corners that share a coordinate entry
// overwrite each other, the last one visited winning.
void Bone2D_MapGroupCoordinates(int32_t slot, int32_t group) {
  Bone2DModel* m = Bone2D_Get(slot);
  if (!m || group < 0 || group >= kBone2DMaxGroups) return;
  const Bone2DGroup& g = m->groups[group];
  const int32_t faces = std::clamp<int32_t>(m->faceCount, 0, static_cast<int32_t>(m->faces.size()));
  const int32_t vertices = std::min<int32_t>(m->vertexCount, static_cast<int32_t>(m->positions.size()));
  const int32_t coords = std::min<int32_t>(m->coordCount, static_cast<int32_t>(m->coords.size()));
  // Visits the group's corners whose vertex and coordinate both exist, passing the coordinate by
  // reference so that the visitor can write it.
  auto eachCorner = [&](auto visit) {
    for (int32_t f = 0; f < faces; ++f) {
      const Bone2DFace& face = m->faces[static_cast<size_t>(f)];
      if (face.group != group) continue;
      const int32_t n = std::min<int32_t>(face.cornerCount, kBone2DMaxCorners);
      for (int32_t k = 0; k < n; ++k) {
        const Bone2DCorner& c = face.corners[k];
        if (c.vertex >= 0 && c.vertex < vertices && c.coord >= 0 && c.coord < coords)
          visit(k, m->positions[static_cast<size_t>(c.vertex)], m->coords[static_cast<size_t>(c.coord)]);
      }
    }
  };
  if (g.mappingKind == 5) {
    const Bone2DTexCoord quad[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Each face gets the whole picture, its corners taken in order. quad has four entries, so this
    // relies on kBone2DMaxCorners being at most 4.
    eachCorner([&](int32_t k, const Bone2DPoint&, Bone2DTexCoord& uv) { uv = quad[k]; });
    return;
  }
  if (g.mappingKind != 0) return;
  // Starting from infinities lets the first corner set all four sides; with no corner, left stays
  // greater than right, which is tested below.
  float left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  eachCorner([&](int32_t, const Bone2DPoint& p, Bone2DTexCoord&) {
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  });
  if (left > right) return;  // the group has no corner to map
  // A zero extent or scale counts as 1, so that no coordinate becomes infinite.
  auto orOne = [](float v) { return v == 0.0f ? 1.0f : v; };
  const float mx = (left + right) * 0.5f, my = (top + bottom) * 0.5f;
  const float w = orOne(right - left), h = orOne(bottom - top);
  const float su = orOne(g.scaleU), sv = orOne(g.scaleV);
  eachCorner([&](int32_t, const Bone2DPoint& p, Bone2DTexCoord& uv) {
    // With scale 1 and no offset, a group from x = 0 to 10 has its middle at 5 and gets u from 5
    // to 6, one picture width. A scale of 2 narrows that to 5.25 to 5.75, enlarging the picture.
    // offsetU is subtracted but offsetV added.
    uv.u = (p.x - mx) / w / su + mx + 0.5f - g.offsetU;
    uv.v = (p.y - my) / h / sv + my + 0.5f + g.offsetV;
  });
}
