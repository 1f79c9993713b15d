/*
 * Recomputes a model material's texture coordinates from its corner positions, and turns a height
 * picture into a normal map file. MapMaterialCoordinates makes two passes over the faces: the
 * first measures the box around the material, the second writes each UV in place through
 * CornerMapping and then mends cylinder faces. Model indices are checked against the stored arrays
 * on the way, and corners that fail are passed over. MakeNormalMapFromHeightMap copies the picture
 * into a square grid, turns differences between neighbouring cells into colours in a new texture,
 * and saves that.
 */
#include "render/texture_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/locked_texture.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/d3d/d3dx_texture.h"
#include "render/picture_store.h"

namespace {

constexpr float kTurn = 6.28318f;
constexpr float kAxisDistance = 0.1f;  // |x| + |z| below this lies on the cylinder's axis

// Modes of the material's UV mapping.
enum : uint8_t { kPlaneXY = 0, kPlaneXZ = 1, kPlaneZY = 2, kCylinder = 3, kCylinderFull = 4, kWholeFace = 5 };

bool OnAxis(const D3DVECTOR& p) { return std::fabs(p.x) + std::fabs(p.z) < kAxisDistance; }

// The two coordinates a planar mode projects on, and the box that all of them use.
void Project(uint8_t mode, const D3DVECTOR& p, float* first, float* second) {
  *first = mode == kPlaneZY ? p.z : p.x;
  *second = mode == kPlaneXZ ? p.z : p.y;
}

struct Box {
  float a = 0, d = 0, b = 0, c = 0;  // first coordinate a..d, second b..c
  float mx() const { return (a + d) / 2; }
  float my() const { return (b + c) / 2; }
  // A flat material has no extent: it counts as 1, so the UVs stay finite.
  float w() const { return d - a != 0 ? d - a : 1.0f; }
  float h() const { return c - b != 0 ? c - b : 1.0f; }
};

// Tests both the declared count and the stored size, as the two may disagree, and rules out a
// negative index before the cast to size_t.
bool InModel(const Model3& model, int32_t index, int32_t count, size_t stored) {
  return index >= 0 && index < count && static_cast<size_t>(index) < stored;
}

bool CornerPosition(const Model3& model, const ModelCorner& corner, D3DVECTOR* p) {
  if (!InModel(model, corner.position, model.positionCount, model.positions.size())) return false;
  *p = model.positions[static_cast<size_t>(corner.position)];
  return true;
}

// The pointer goes straight into model.uvs, so it holds only while that vector is not resized.
ModelUv* CornerUv(Model3& model, const ModelCorner& corner) {
  if (!InModel(model, corner.uv, model.uvCount, model.uvs.size())) return nullptr;
  return &model.uvs[static_cast<size_t>(corner.uv)];
}

// Capped so that a larger stored count cannot run past the face's corner array.
int32_t CornerCount(const ModelFace& face) { return std::min<int32_t>(face.cornerCount, kModelMaxCorners); }

// The angle round the y axis as a share of a turn, a quarter turn back, wrapped into 0..1.
float CylinderU(const D3DVECTOR& p) {
  // Going round: +z gives about 0, -x 0.25, -z 0.5 and +x 0.75. The seam, where u jumps from 1 to
  // 0, therefore lies at +z.
  float u = std::atan2(p.z, p.x);
  if (u < 0) u += kTurn;
  u = u / kTurn - 0.25f;
  return u < 0 ? u + 1 : u;
}

ModelUv CornerMapping(uint8_t mode, const ModelMaterial& material, const Box& box, const D3DVECTOR& p) {
  if (mode <= kPlaneZY) {
    // The scale divides, so 2 spreads half the texture over the box; 0 counts as 1. For a box from
    // 0 to 10 with scale 1 and no offset, u runs from 5 to 6.
    const float su = material.uvScale[0] != 0 ? material.uvScale[0] : 1.0f;
    const float sv = material.uvScale[1] != 0 ? material.uvScale[1] : 1.0f;
    float x = 0, y = 0;
    Project(mode, p, &x, &y);
    // The box centre is added to both, as the stored works expect.
    return {(x - box.mx()) / box.w() / su + box.mx() + 0.5f - material.uvOffset[0],
            -(y - box.my()) / box.h() / sv + box.my() + 0.5f + material.uvOffset[1]};
  }
  const bool full = mode == kCylinderFull;
  // A point on the axis has no useful angle, so u 0.5 is a placeholder that MendCylinderFace
  // replaces if the face has corners off the axis. In the plain cylinder mode v goes to the
  // texture's top or bottom edge by the sign of y, whatever the box.
  if (OnAxis(p)) return {0.5f, full ? (box.c - p.y) / box.h() : (p.y > 0 ? 0.0f : 1.0f)};
  const float v = (box.c - p.y) / box.h();
  // v is 0 at the top of the box. The plain mode squeezes it into 0.25 to 0.75, leaving the outer
  // quarters to faces that reach the axis.
  return {CylinderU(p), full ? v : v * 0.5f + 0.25f};
}

// A cylinder face after mapping: a triangle becomes a quad repeating its first corner, corners on the
// axis take the u of the face's other corners, and a face across the seam lifts its low u by 1.
void MendCylinderFace(Model3& model, ModelFace& face) {
  if (face.cornerCount < 3) return;
  // The model keeps the added corner, so mapping the same face again finds a quad.
  if (face.cornerCount == 3) {
    face.cornerCount = 4;
    face.corners[3] = face.corners[0];
  }
  const int32_t count = CornerCount(face);
  // Each UV entry once, whichever corners share it.
  std::vector<ModelUv*> uvs;
  std::vector<bool> axis;
  for (int32_t k = 0; k < count; ++k) {
    ModelUv* uv = CornerUv(model, face.corners[k]);
    D3DVECTOR p{};
    // Skipping repeats matters for a triangle whose first corner is on the axis: its copy in
    // corner 3 would otherwise take the second onAxis place and overwrite the lower u with the
    // higher.
    if (!uv || !CornerPosition(model, face.corners[k], &p) || std::find(uvs.begin(), uvs.end(), uv) != uvs.end())
      continue;
    uvs.push_back(uv);
    axis.push_back(OnAxis(p));
  }
  std::vector<ModelUv*> onAxis;
  std::vector<float> others;
  for (size_t k = 0; k < uvs.size(); ++k) {
    if (axis[k] && onAxis.size() < 2) onAxis.push_back(uvs[k]);
    if (!axis[k] && others.size() < 2) others.push_back(uvs[k]->u);
  }
  // Sorted so that the first axis entry takes the lower u and the second the higher. With one axis
  // corner and others at 0.5 and 0.6, it gets 0.5.
  std::sort(others.begin(), others.end());
  for (size_t k = 0; k < onAxis.size() && k < others.size(); ++k) onAxis[k]->u = others[k];
  // Runs after the axis corners have their final u, so they are lifted too. Corners at 0.9 and
  // 0.05 become 0.9 and 1.05, a span of 0.15 instead of 0.85 running backwards through the
  // texture.
  const bool acrossSeam = std::any_of(uvs.begin(), uvs.end(), [](const ModelUv* uv) { return uv->u > 0.75f; });
  if (acrossSeam)
    for (ModelUv* uv : uvs)
      if (uv->u < 0.25f) uv->u += 1;
}

// A Direct3D texture is reference counted and must be released, not deleted.
struct TextureRelease {
  void operator()(IDirect3DTexture9* texture) const { texture->Release(); }
};

// The path of a file in the executable folder; false when it does not fit.
bool ExecutableFolderPath(const char* file, char (&path)[512]) {
  const int n = std::snprintf(path, sizeof path, "%s/%s", g_engineMain.executableFolder, file);
  // snprintf returns the length it needed, so a value of the buffer size or more means the path
  // was cut.
  return n >= 0 && static_cast<size_t>(n) < sizeof path;
}

constexpr int32_t kGridSide = 256;

struct GridCell {
  uint8_t v[4];
};

}  // namespace

void MapMaterialCoordinates(int32_t modelSlot, int32_t material) {
  Model3* model = GetModel(modelSlot);
  if (!model || !InModel(*model, material, model->materialCount, model->materials.size())) return;
  const ModelMaterial& mat = model->materials[static_cast<size_t>(material)];
  const uint8_t mode = mat.uvMappingMode;
  if (mode > kWholeFace) return;
  const int32_t faces = std::min<int32_t>(model->faceCount, static_cast<int32_t>(model->faces.size()));

  // Measured over all faces of the material, selected or not, so mapping a few faces at a time
  // keeps them on the same projection.
  Box box;
  bool first = true;
  for (int32_t f = 0; f < faces && mode <= kCylinderFull; ++f) {
    const ModelFace& face = model->faces[static_cast<size_t>(f)];
    if (face.material != material) continue;
    for (int32_t k = 0; k < CornerCount(face); ++k) {
      D3DVECTOR p{};
      if (!CornerPosition(*model, face.corners[k], &p)) continue;
      float x = 0, y = 0;
      // The cylinder modes take x and y here, so b and c hold the height range their v is computed
      // from.
      Project(mode, p, &x, &y);
      // The first point starts the box; growing it from zeros would always pull in the origin.
      if (first) {
        box = {x, x, y, y};
        first = false;
      }
      box.a = std::min(box.a, x);
      box.d = std::max(box.d, x);
      box.b = std::min(box.b, y);
      box.c = std::max(box.c, y);
    }
  }

  static constexpr ModelUv kWhole[kModelMaxCorners] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int32_t f = 0; f < faces; ++f) {
    ModelFace& face = model->faces[static_cast<size_t>(f)];
    if (face.material != material || !face.selected) continue;
    for (int32_t k = 0; k < CornerCount(face); ++k) {
      ModelUv* uv = CornerUv(*model, face.corners[k]);
      D3DVECTOR p{};
      if (!uv) continue;
      if (mode == kWholeFace) *uv = kWhole[k];
      else if (CornerPosition(*model, face.corners[k], &p)) *uv = CornerMapping(mode, mat, box, p);
    }
    // Needs the whole face mapped first, because it compares the u values of the corners.
    if (mode == kCylinder || mode == kCylinderFull) MendCylinderFace(*model, face);
  }
}

void MakeNormalMapFromHeightMap() {
  char heightPath[512], normalPath[512];
  if (!ExecutableFolderPath("QZ_Heightmap.jpg", heightPath) || !ExecutableFolderPath("QZ_Normalmap.BMP", normalPath))
    return;
  const PictureRecord* picture = GetPictureRecord(LoadPictureByPath(heightPath));
  if (!picture || !picture->texture || !g_framework.device) return;

  // The heights: blue, green, red of each texel over a 256 x 256 grid; a smaller texture leaves
  // cells 0.
  std::vector<GridCell> heights(size_t{kGridSide} * kGridSide, GridCell{});
  {
    LockedTextureLevel level(picture->texture);
    if (!level.locked()) return;
    const float rowScale = static_cast<float>(kGridSide) / static_cast<float>(level.height());
    const float columnScale = static_cast<float>(kGridSide) / static_cast<float>(level.width());
    for (int32_t y = 0; y < level.height(); ++y) {
      // On a 512-texel side the scale is 0.5, so rows 6 and 7 both land in cell 3 and the later
      // one stays.
      const int32_t row = std::min(static_cast<int32_t>(rowScale * static_cast<float>(y)), kGridSide - 1);
      for (int32_t x = 0; x < level.width(); ++x) {
        const int32_t column = std::min(static_cast<int32_t>(columnScale * static_cast<float>(x)), kGridSide - 1);
        const uint8_t* t = level.Texel(x, y);
        heights[static_cast<size_t>(row) * kGridSide + column] = {{t[0], t[1], t[2], 255}};
      }
    }
  }
  auto at = [&](int32_t row, int32_t column) -> const GridCell& {
    return heights[static_cast<size_t>(row) * kGridSide + column];
  };
  // Level ground gives 128, a difference of 50 gives 178, and -200 is clamped to 0.
  auto slope = [](int32_t difference) { return static_cast<uint8_t>(std::clamp(difference + 128, 0, 255)); };

  IDirect3DTexture9* created = nullptr;
  if (FAILED(g_framework.device->CreateTexture(kGridSide, kGridSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &created,
                                               nullptr)))
    return;
  std::unique_ptr<IDirect3DTexture9, TextureRelease> normals(created);
  {
    LockedTextureLevel level(normals.get());
    if (!level.locked()) return;
    for (int32_t row = 0; row < kGridSide; ++row)
      for (int32_t column = 0; column < kGridSide; ++column) {
        GridCell cell = at(row, column);
        // The two differences run opposite ways: blue falling to the right and green rising
        // downward both give values above 128.
        if (column < kGridSide - 1) cell.v[0] = slope(at(row, column).v[0] - at(row, column + 1).v[0]);
        if (row < kGridSide - 1) cell.v[1] = slope(at(row + 1, column).v[1] - at(row, column).v[1]);
        uint8_t* t = level.Texel(column, row);  // B, G, R, A
        t[0] = 255;
        t[1] = cell.v[1];
        t[2] = cell.v[0];
        t[3] = 255;
      }
  }
  D3DXSaveTextureToFileA(normalPath, D3DXIFF_BMP, normals.get(), nullptr);
}

void IgnoredTextureToolCall(int32_t) {}
