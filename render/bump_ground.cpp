// Render type 7: the fixed bump-mapped ground of the work's "BumpGround" folder, drawn through
// BumpGround.fx, or fixed-function with its colour texture while that effect is missing.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/device_state.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "model/names_from_files.h"
#include "platform/d3d/d3dx_effect.h"
#include "platform/d3d/d3dx_mesh.h"
#include "platform/d3d/d3dx_texture.h"
#include "render/bump_mapping.h"
#include "render/effect_slots.h"

namespace {

constexpr int32_t kGroundMeshes = 3;  // the file is loaded three times; only mesh 0 is drawn
constexpr char kGroundColour[] = "BumpGround\\BumpGround.jpg";
constexpr char kGroundNormalMap[] = "BumpGround\\BumpGroundNormal.tga";
constexpr char kGroundMesh[] = "BumpGround\\BumpGround.x";
constexpr char kGroundInitError[] = "*** Init Error *** BUMP_GROUND()";

// Holds one reference to each texture. ready becomes 1 only after both textures and all three
// meshes have loaded, so a nonzero value means nothing is half made.
struct BumpGroundObject {
  uint8_t ready = 0;
  IDirect3DTexture9* colour = nullptr;
  IDirect3DTexture9* normalMap = nullptr;
};

// materials and textures run in parallel, and their index is also the subset number given to
// DrawSubset. materialCount equals the size of both.
struct GroundMesh {
  ID3DXMesh* mesh = nullptr;
  std::vector<D3DMATERIAL9> materials;
  int32_t materialCount = 0;
  std::vector<IDirect3DTexture9*> textures;  // null where the material names none or it was not found
};

BumpGroundObject g_ground;
GroundMesh g_groundMeshes[kGroundMeshes];
// Grows by 0.01 with each draw through the effect, so it counts draws and not seconds. Releasing
// the ground does not set it back.
float g_groundTime = 0;
bool g_groundTried = false;  // a load was tried in this device lifetime

template <typename T>
void ReleaseInto(T** object) {
  // The pointer is nulled after the release, so a second call on the same variable does nothing.
  if (*object) (*object)->Release();
  *object = nullptr;
}

// Works on a partly loaded ground too, which is how LoadBumpGround backs out of a failure.
// g_groundTried stays as it was; clearing it here would let a failed load repeat at the next call.
void ReleaseGroundParts() {
  ReleaseInto(&g_ground.colour);
  ReleaseInto(&g_ground.normalMap);
  for (GroundMesh& g : g_groundMeshes) {
    ReleaseInto(&g.mesh);
    for (IDirect3DTexture9*& t : g.textures) ReleaseInto(&t);
    g.textures.clear();
    g.materials.clear();
    g.materialCount = 0;
  }
  g_ground.ready = 0;
}

// "<data folder>\<name>"; false when it does not fit.
bool InDataFolder(const char* name, char (&path)[512]) {
  const int n = std::snprintf(path, sizeof path, "%s\\%s", g_engineMain.dataFolder, name);
  // snprintf returns the length it wanted to write. 511 characters plus the terminator fill the
  // buffer exactly; 512 or more means the path was cut.
  return n >= 0 && static_cast<size_t>(n) < sizeof path;
}

bool LoadGroundTexture(IDirect3DDevice9* device, const char* name, IDirect3DTexture9** texture) {
  char path[512];
  // On success the caller owns the new reference.
  return InDataFolder(name, path) && SUCCEEDED(D3DXCreateTextureFromFileA(device, path, texture)) && *texture;
}

// A texture the mesh names: relative to the working folder, else one folder up.
IDirect3DTexture9* LoadMaterialTexture(IDirect3DDevice9* device, const char* stored) {
  char name[256];
  // A refused name costs only this material's texture: the null goes into the mesh's texture list
  // and the load goes on.
  if (!NameFromFile(stored, name)) {
    Log("%s", kGroundInitError);
    Log("*** Load Error *** %s: unusable texture name", stored);
    return nullptr;
  }
  IDirect3DTexture9* texture = nullptr;
  if (SUCCEEDED(D3DXCreateTextureFromFileA(device, name, &texture)) && texture) return texture;
  // Room for "..\" and the longest name: 3 + 255 characters and the terminator make 259 bytes, so
  // the result needs no length check.
  char up[300];
  std::snprintf(up, sizeof up, "..\\%s", name);
  if (SUCCEEDED(D3DXCreateTextureFromFileA(device, up, &texture)) && texture) return texture;
  Log("%s", kGroundInitError);
  Log("*** Load Error *** %s", name);
  return nullptr;
}

bool LoadGroundMesh(IDirect3DDevice9* device, GroundMesh* g) {
  char path[512];
  if (!InDataFolder(kGroundMesh, path)) {
    Log("%s", kGroundInitError);
    return false;
  }
  ID3DXBuffer* materials = nullptr;
  DWORD count = 0;
  // count receives the number of materials, which is the number of subsets drawn later.
  if (FAILED(D3DXLoadMeshFromXA(path, D3DXMESH_SYSTEMMEM, device, nullptr, &materials, nullptr, &count, &g->mesh)) ||
      !g->mesh) {
    Log("%s", kGroundInitError);
    const char* problem = D3DXGetLastXFileProblem();
    Log("*** Load Error *** %s: %s", kGroundMesh, problem && *problem ? problem : "the file does not open");
    if (materials) materials->Release();
    g->mesh = nullptr;
    return false;
  }
  const D3DXMATERIAL* list = materials ? static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()) : nullptr;
  // Without a material buffer the count must be 0, or the loop below would read through a null
  // list. Such a mesh loads, but no subset of it is drawn.
  if (!list) count = 0;
  g->materialCount = static_cast<int32_t>(count);
  g->materials.resize(count);
  g->textures.assign(count, nullptr);
  for (DWORD i = 0; i < count; ++i) {
    // The material is copied by value, and texture names point into the D3DX buffer, so both must
    // be used before the buffer is released below.
    g->materials[i] = list[i].MatD3D;
    // An .x file stores no ambient colour. Taking the diffuse one lets ambient light show the
    // material in its own colour on the fixed path.
    g->materials[i].Ambient = g->materials[i].Diffuse;
    if (list[i].pTextureFilename && list[i].pTextureFilename[0])
      g->textures[i] = LoadMaterialTexture(device, list[i].pTextureFilename);
  }
  if (materials) materials->Release();
  return true;
}

// G: the ground's fixed placement, RotationY(0) x Translation(0, 19, -55).
D3DXMATRIX GroundPlacement() {
  D3DMATRIX rotation, translation;
  MakeRotationYMatrix(&rotation, 0);
  MakeTranslationMatrix(&translation, D3DVECTOR{0, 19, -55});
  D3DXMATRIX g;
  // The rotation stands first, so the ground turns about its own origin and is then moved; its
  // origin lands at (0, 19, -55).
  MultiplyMatrix(&g, rotation, translation);
  return g;
}

// xyz of v x m, normalised, with the given w.
D3DXVECTOR4 Direction(const D3DXVECTOR4& v, const D3DXMATRIX& m, float w) {
  D3DXVECTOR4 moved;
  // With v.w = 0 the matrix's translation row drops out and only its rotation acts, as a direction
  // needs.
  D3DXVec4Transform(&moved, &v, &m);
  D3DXVECTOR3 d(moved.x, moved.y, moved.z);
  D3DXVec3Normalize(&d, &d);
  return D3DXVECTOR4(d.x, d.y, d.z, w);
}

// Without BumpGround.fx: mesh 0 at G with the colour texture on stage 0 and each material's colours.
void DrawGroundFixed(IDirect3DDevice9* device) {
  GroundMesh& g = g_groundMeshes[0];
  if (!g.mesh) return;
  D3DMATRIX savedWorld;
  D3DMATERIAL9 savedMaterial;
  // The world transform and material are saved here and put back after the draw, so the ground's
  // placement does not carry over to what is drawn next.
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  device->GetMaterial(&savedMaterial);
  const D3DXMATRIX placement = GroundPlacement();
  device->SetTransform(D3DTS_WORLD, &placement);
  device->SetTexture(0, g_ground.colour);
  for (int32_t i = 0; i < g.materialCount; ++i) {
    device->SetMaterial(&g.materials[static_cast<size_t>(i)]);
    g.mesh->DrawSubset(static_cast<DWORD>(i));
  }
  device->SetMaterial(&savedMaterial);
  device->SetTransform(D3DTS_WORLD, &savedWorld);
}

}  // namespace

bool BumpGroundEffectReloadRequested() { return g_effectSlots[kEffectBumpGround].reload != 0; }

void LoadBumpGroundEffect() {
  EffectSlot& slot = g_effectSlots[kEffectBumpGround];
  if (!slot.reload) return;
  // Built in a local buffer first, so that a path that is too long leaves the data folder
  // unchanged. The buffer has the data folder's size, so whatever fits here fits there.
  char folder[sizeof g_engineMain.dataFolder];
  const int n = std::snprintf(folder, sizeof folder, "%s\\Data", g_engineMain.executableFolder);
  if (n < 0 || static_cast<size_t>(n) >= sizeof folder) {
    // Cleared by hand because this path returns before LoadEffectSlot, which otherwise clears it.
    slot.reload = 0;  // not tried again in this device lifetime
    Log("*** Init Error *** BumpGround.fx: the executable folder is too long for its Data folder; the bump ground is drawn without its effect");
    return;
  }
  // The + 1 copies the terminator. LoadBumpGround builds its paths from this folder, so a call
  // made after this one looks for the ground under the new folder.
  std::memcpy(g_engineMain.dataFolder, folder, static_cast<size_t>(n) + 1);
  if (!LoadEffectSlot(kEffectBumpGround, EffectLoadLog{}))
    Log("BumpGround.fx: no effect; the bump ground is drawn without its normal map");
}

bool IsBumpGroundLoaded() { return g_ground.ready != 0; }

void LoadBumpGround() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device || g_ground.ready || g_groundTried) return;
  // Set before the first file is opened, so a missing file is tried and logged once and not at
  // each call. ReleaseBumpGround clears it.
  g_groundTried = true;
  if (!LoadGroundTexture(device, kGroundColour, &g_ground.colour)) {
    Log("*** Load Error *** %s", kGroundColour);
    return ReleaseGroundParts();
  }
  if (!LoadGroundTexture(device, kGroundNormalMap, &g_ground.normalMap)) {
    Log("%s", kGroundInitError);
    Log("*** Load Error *** %s", kGroundNormalMap);
    return ReleaseGroundParts();
  }
  // One mesh that fails gives up the whole ground, textures included, and ready stays 0.
  for (GroundMesh& g : g_groundMeshes)
    if (!LoadGroundMesh(device, &g)) return ReleaseGroundParts();
  g_ground.ready = 1;
}

void DrawBumpGround() {
  IDirect3DDevice9* device = g_framework.device;
  GroundMesh& ground = g_groundMeshes[0];
  if (!device || !g_ground.ready || !ground.mesh) return;
  ID3DXEffect* effect = EffectInSlot(kEffectBumpGround);
  // The fixed path returns before the time step, so the light's angle stands still while there is
  // no effect.
  if (!effect) return DrawGroundFixed(device);
  D3DXMATRIX world, wvp;
  DeviceWorldViewProjection(device, &world, &wvp);
  g_groundTime += 0.01f;
  const float t = g_groundTime;
  effect->SetFloat("g_fTime", t);
  effect->SetTechnique("RenderScene");
  effect->SetMatrix("g_mWorldViewProjection", &wvp);
  const D3DXMATRIX placement = GroundPlacement();
  effect->SetMatrix("g_mWorld", &placement);
  effect->SetMatrix("g_mWorldInv", &placement);  // RotationY(-0) x the same translation
  D3DXMATRIX view, inversePlacement, placedView, inversePlacedView;
  device->GetTransform(D3DTS_VIEW, &view);
  InvertMatrix(&inversePlacement, &placement);
  // Placement x view takes ground space to camera space. Its inverse therefore takes the camera's
  // origin back into ground space, which gives the eye position below.
  D3DXMatrixMultiply(&placedView, &placement, &view);
  InvertMatrix(&inversePlacedView, &placedView);
  UINT passes = 0;
  // After a failed Begin there is no pass to draw and no End to call.
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    effect->Pass(p);
    // The light direction circles the Y axis with radius 50 at a constant y of -10. The angle 5t
    // grows by 0.05 radians a draw, so one turn takes about 126 draws. At angle 0 it is (0, -10,
    // -50), about (0, -0.196, -0.981) once normalised.
    const D3DXVECTOR4 light(50 * std::sin(5 * t), -10, -50 * std::cos(5 * t), 0);
    const D3DXVECTOR4 lightDir = Direction(light, inversePlacement, -0.3f);
    const D3DXVECTOR4 lightInv = Direction(light, placement, -0.3f);
    effect->SetVector("vLightDir", &lightDir);
    effect->SetVector("vLightInv", &lightInv);
    const D3DXVECTOR4 origin(0, 0, 0, 1);
    D3DXVECTOR4 eye;
    D3DXVec4Transform(&eye, &origin, &inversePlacedView);
    // Only x, y and w follow the camera; z is fixed at -10.
    const D3DXVECTOR4 eyePos(eye.x, eye.y, -10, eye.w);
    effect->SetVector("vEyePos", &eyePos);
    for (int32_t i = 0; i < ground.materialCount; ++i) {
      // Each subset gets the same two textures. The materials' own textures and colours are not
      // used on this path.
      effect->SetTexture("g_txScene", g_ground.colour);
      effect->SetTexture("g_tex_nor", g_ground.normalMap);
      ground.mesh->DrawSubset(static_cast<DWORD>(i));
    }
  }
  effect->End();
}

// No reference is added: the pointer is good only until the ground is released.
IDirect3DTexture9* BumpGroundColourTexture() { return g_ground.colour; }

IDirect3DTexture9* BumpGroundMaterialTexture(int32_t mesh, int32_t material) {
  if (mesh < 0 || mesh >= kGroundMeshes) return nullptr;
  const GroundMesh& g = g_groundMeshes[mesh];
  // After a release the texture list is empty, so each index gives null.
  return material >= 0 && static_cast<size_t>(material) < g.textures.size() ? g.textures[static_cast<size_t>(material)]
                                                                           : nullptr;
}

void ReleaseBumpGround() {
  ReleaseGroundParts();
  // Lets LoadBumpGround try again, even when the last attempt failed.
  g_groundTried = false;
}
