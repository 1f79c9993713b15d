// Obj2 motion (frame advance, key choice, interpolation), the part hierarchy and the draw.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "content/obj2.h"
#include "core/device_state.h"
#include "core/engine_math.h"
#include "core/keyed_motion.h"
#include "platform/d3d/d3d9.h"
#include "render/immediate_draw.h"

namespace {

// Longest parent chain followed: every part once. A chain that loops stops here.
constexpr int32_t kMaxChainDepth = kObj2MaxParts;

int32_t MotionLength(const Obj2& object) {
  if (object.currentMotion < 0 || object.currentMotion >= static_cast<int32_t>(object.motions.size())) return 0;
  return object.motions[static_cast<size_t>(object.currentMotion)].length;
}

// The bound here is the 100 key lists of a part, not the size of motions: with 3 motions and
// current motion 5, MotionLength gives 0 while a key list is still found.
const Obj2KeyList* CurrentKeyList(const Obj2& object, int32_t part) {
  if (part < 0 || part >= kObj2MaxParts || object.currentMotion < 0 || object.currentMotion >= kObj2MaxMotions)
    return nullptr;
  return &object.parts[part].keyLists[object.currentMotion];
}

int32_t KeyCount(const Obj2KeyList* list) { return list ? list->KeyCount() : 0; }

int32_t PartCount(const Obj2& object) { return std::clamp(object.partCount, 0, kObj2MaxParts); }

int32_t ClampInt255(int32_t value) { return std::clamp(value, 0, 255); }

}  // namespace

void Obj2_AdvanceAll() {
  for (int32_t id = 0; id < Obj2_Count(); ++id) {
    Obj2* object = Obj2_Get(id);
    if (!object->alive) continue;
    AdvanceWrappedFrames(&object->frame, &object->frameAccumulator, [id] { Obj2_FindKeys(id); },
                         [object] { return MotionLength(*object); });
  }
}

void Obj2_FindKeys(int32_t id) {
  Obj2* object = Obj2_Get(id);
  if (!object || !object->alive || object->partCount <= 0) return;
  const int64_t frame = object->frame;
  const int64_t length = MotionLength(*object);
  for (int32_t p = 0; p < PartCount(*object); ++p) {
    Obj2Part& part = object->parts[p];
    const Obj2KeyList* list = CurrentKeyList(*object, p);
    const int32_t n = KeyCount(list);
    // With one key or none there is nothing to blend between. The reset also drops an index left
    // over from a motion with more keys.
    if (n <= 1) {
      part.currentKey = 0;
      part.blend = 0;
      continue;
    }
    FindWrappedKey([list](int32_t k) -> const Obj2Key& { return list->Key(k); }, n, frame, length, &part.currentKey, &part.blend);
  }
}

// Visibility and texture are taken from key c unblended; with two or more keys, position, angle,
// scale and colour follow a spline through the keys around c.
void Obj2_InterpolatePart(int32_t id, int32_t p, int32_t c, float t) {
  Obj2* object = Obj2_Get(id);
  if (!object || p < 0 || p >= kObj2MaxParts) return;
  Obj2Part& part = object->parts[p];
  const Obj2KeyList* list = CurrentKeyList(*object, p);
  const int32_t n = KeyCount(list);
  if (n == 0) {  // no keys: hidden
    part.visible = 0;
    part.x = part.y = part.angle = 0;
    part.scaleX = part.scaleY = 1;
    part.texture = 0;
    part.r = part.g = part.b = part.a = 255;
    return;
  }
  // The caller's index may not fit this list: with 3 keys, c = 7 becomes 2 and c = -1 becomes 0.
  c = std::clamp(c, 0, n - 1);
  const Obj2Key& kc = list->Key(c);
  part.visible = kc.visible;
  part.texture = kc.texture;
  // A single key has no neighbours to curve through, so its values are copied. Its colours are not
  // limited here; Obj2_Draw does that, turning 300 into 255.
  if (n == 1) {
    part.x = kc.x;
    part.y = kc.y;
    part.angle = kc.angle;
    part.scaleX = kc.scaleX;
    part.scaleY = kc.scaleY;
    part.r = kc.r;
    part.g = kc.g;
    part.b = kc.b;
    part.a = kc.a;
    return;
  }
  // Neighbours wrap around: every Obj2 motion is a loop.
  const SplineKeys<Obj2Key> around = CyclicKeys<Obj2Key>([list](int32_t k) -> const Obj2Key& { return list->Key(k); }, c, n);
  // The colour fields are integers, so they are widened to float for the spline and converted back
  // afterwards. Mind the argument order a, c, b, d.
  auto colour = [&](int32_t Obj2Key::*field) {
    return TruncClamp255(SplineInterpolate(static_cast<float>(around.a.*field), static_cast<float>(around.c.*field),
                                           static_cast<float>(around.b.*field), static_cast<float>(around.d.*field), t));
  };
  part.x = around.Of(&Obj2Key::x, t);
  part.y = around.Of(&Obj2Key::y, t);
  part.angle = around.Of(&Obj2Key::angle, t);
  part.scaleX = around.Of(&Obj2Key::scaleX, t);
  part.scaleY = around.Of(&Obj2Key::scaleY, t);
  part.r = colour(&Obj2Key::r);
  part.g = colour(&Obj2Key::g);
  part.b = colour(&Obj2Key::b);
  part.a = colour(&Obj2Key::a);
}

// The key search must run first, since the loop reads the currentKey and blend it stores.
void Obj2_ApplyMotion(int32_t id) {
  Obj2* object = Obj2_Get(id);
  if (!object) return;
  Obj2_FindKeys(id);
  for (int32_t p = 0; p < PartCount(*object); ++p)
    Obj2_InterpolatePart(id, p, object->parts[p].currentKey, object->parts[p].blend);
}

void Obj2_ApplyMotionAll() {
  for (int32_t id = 0; id < Obj2_Count(); ++id)
    if (Obj2_Get(id)->alive) Obj2_ApplyMotion(id);
}

// Works over all 33 parts rather than PartCount, so that a parent link to a part beyond the count
// still meets a fresh matrix.
void Obj2_ComputePartMatrices(int32_t id) {
  Obj2* object = Obj2_Get(id);
  Obj2Resources* resources = Obj2_GetResources(id);
  if (!object || !resources) return;
  // Until texture 0 has an entry the parts stay where their parents are.
  const bool placed = resources->entries[0] != nullptr;
  for (int32_t p = 0; p < kObj2MaxParts; ++p) {
    const Obj2Part& part = object->parts[p];
    // Keys count clockwise degrees as positive, hence the negated angle. The z scale of 0 costs
    // nothing, as corners and origins are transformed with z = 0.
    if (p == 0 || !placed)
      SetIdentityMatrix(&resources->local[p]);
    else
      ComposeWorldMatrix(&resources->local[p], {part.x, part.y, 0}, {0, 0, -part.angle}, {part.scaleX, part.scaleY, 0});
  }
  // A separate pass, because a parent may have a higher index than its child: every local matrix
  // must be in place before the first chain is multiplied.
  for (int32_t p = 0; p < kObj2MaxParts; ++p) resources->world[p] = Obj2_ComputePartTransform(id, p);
}

// local(p) x local(parent) x local(grandparent) ... up to the root, which never moves its children.
D3DMATRIX Obj2_ComputePartTransform(int32_t id, int32_t p) {
  D3DMATRIX m;
  SetIdentityMatrix(&m);
  Obj2* object = Obj2_Get(id);
  Obj2Resources* resources = Obj2_GetResources(id);
  if (!object || !resources || p < 0 || p >= kObj2MaxParts) return m;
  m = resources->local[p];
  int32_t q = object->parent[p];
  // Part 5 under part 3 under the root gives local[5] x local[3] and stops at q = 0. A negative or
  // too large parent ends the chain the same way.
  for (int32_t depth = 0; depth < kMaxChainDepth && q > 0 && q < kObj2MaxParts; ++depth) {
    MultiplyMatrix(&m, m, resources->local[q]);
    q = object->parent[q];
  }
  return m;
}

void Obj2_Draw(int32_t id) {
  Obj2* object = Obj2_Get(id);
  Obj2Resources* resources = Obj2_GetResources(id);
  if (!object || !resources || !object->visible) return;
  Obj2_ComputePartMatrices(id);
  IDirect3DDevice9* device = g_framework.device;
  for (int32_t p = 1; p < PartCount(*object); ++p) {
    const Obj2Part& part = object->parts[p];
    const int32_t t = part.texture;
    // A hidden part, or a texture index with no loaded texture: not drawn.
    if (!part.visible || t < 0 || t >= kObj2MaxTextures || !resources->textures[t] || !resources->entries[t]) continue;
    const float w = static_cast<float>(resources->entries[t]->width);
    const float h = static_cast<float>(resources->entries[t]->height);
    const float px = static_cast<float>(object->pivotX[t]);
    const float py = static_cast<float>(object->pivotY[t]);
    // Corners relative to the pivot, clockwise from the top left: a 64 x 32 image with pivot (32,
    // 16) gives (-32, -16), (32, -16), (32, 16), (-32, 16).
    const float local[4][2] = {{-px, -py}, {w - px, -py}, {w - px, h - py}, {-px, h - py}};
    const float uv[4][2] = {{0.01f, 0.01f}, {0.99f, 0.01f}, {0.99f, 0.99f}, {0.01f, 0.99f}};
    const int32_t r = ClampInt255(part.r), g = ClampInt255(part.g), b = ClampInt255(part.b), a = ClampInt255(part.a);
    Corner2D corners[4];
    for (int i = 0; i < 4; ++i) {
      D3DVECTOR v;
      TransformPoint(&v, {local[i][0], local[i][1], 0}, &resources->world[p]);
      // The object position is added before truncating: 10.6 + 5.5 gives 16, where truncating each
      // first would give 15.
      const int32_t x = TruncToInt(v.x + object->x), y = TruncToInt(v.y + object->y);
      resources->corners[p][i][0] = x;
      resources->corners[p][i][1] = y;
      corners[i] = {x, y, r, g, b, a, uv[i][0], uv[i][1]};
    }
    D3DVECTOR origin;
    TransformPoint(&origin, {0, 0, 0}, &resources->world[p]);
    // Unlike the corners, the origin leaves out the object's screen position.
    resources->origin[p][0] = TruncToInt(origin.x);
    resources->origin[p][1] = TruncToInt(origin.y);
    // Tested this late so that corners and origin are updated even without a device.
    if (!device) continue;
    device->SetTexture(0, resources->textures[t]);
    DrawQuad2D(corners[0], corners[1], corners[2], corners[3]);
  }
}

// Only the visible flag decides here: an object that is visible but not alive is drawn in the pose
// it last had.
void Obj2_DrawAll() {
  for (int32_t id = 0; id < Obj2_Count(); ++id) Obj2_Draw(id);
}
