// Model3: one loaded or new skinned polygon model with its materials, textures, bones and motions,
// and the run-time state that loading, animation and drawing keep in the record.
// Counts are authoritative; arrays only grow (they may hold more elements than their count).
// A record pays for what it holds: the mesh arrays and the motions come from zeroed memory, so
// arrays sized to the working capacities touch no page until it is written (but for the skin
// records, which start bound to the nearest bone); a bone's one key list of one key lives in the
// bone; the bones and the extra-motion names are held on the heap, so that committing a parsed
// record into its slot moves pointers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/record_arrays.h"
#include "core/zeroed_array.h"
#include "platform/d3d/d3d_math_types.h"

constexpr int32_t kModelMaxBones = 128;
constexpr int32_t kModelMaxMaterials = 256;  // one UV track per material in every motion
constexpr int32_t kModelMaxUvKeys = 16;
constexpr int32_t kModelMaxExtraMotions = 100;
constexpr int32_t kModelMaxCorners = 4;
constexpr int32_t kModelNameSize = 256;  // every text field; 255 characters and the terminator
constexpr int32_t kQzpCurrentVersion = 2020000;

// ModelDisplayMode.
enum : int32_t { kDisplayPoints = 0, kDisplayWireframe = 1, kDisplaySolid = 2, kDisplayBoneWeights = 3 };

// Whether a new record is sized for in-place editing (mesh arrays at the working capacities).
// Passed to the allocation rather than kept in a global, because slots are allocated on the main
// thread and on the loader thread.
enum class ModelPreallocRequest : uint8_t { kNone, kPreallocate };

struct ModelColour {
  float r, g, b, a;  // 0..255
};

struct ModelUv {
  float u, v;
};

struct ModelCorner {
  int32_t position, normal, colour, uv, spare;
};

struct ModelFace {
  uint8_t cornerCount;
  ModelCorner corners[kModelMaxCorners];
  int32_t material;
  D3DVECTOR normal;
  uint8_t selected;
};

struct SkinWeight {
  uint8_t bone0, bone1;
  float weight;      // strictly between 0 and 1: bone 0 with this weight, bone 1 with the rest
  uint8_t autoBind;  // 1: bound to the nearest bone after every load
};

struct ModelMaterial {
  char name[kModelNameSize];
  int32_t textureIndex;
  float colour[4];
  int32_t fillMode;
  uint8_t uvMappingMode;
  float uvOffset[2];
  float uvScale[2];
  int32_t doubleSided;
  int32_t storedInt;
  int32_t mirror;
  int32_t specular;
  int32_t specularColour[3];
  uint8_t textureOn;
  int16_t blendMode;
  uint8_t shadowMap;
  int16_t storedShort;
  uint8_t bloom;
  float storedFloatA;
  uint8_t storedByte;
  float storedFloatB;
  uint8_t bump;
  int16_t normalMapTexture;
  uint8_t displacement;
  int16_t displacementTexture;
  float displacementStrength;
  uint8_t reflection;
  int16_t storedShortB;
  uint8_t storedByteB;
  float reflectivity;
  uint8_t alphaTest;
  int16_t alphaReference;
  uint8_t zWrite;
  // The per-material sub-mesh with its own vertices.
  int32_t subVertexCount;
  std::vector<D3DVECTOR> subPositions, subNormals;
  std::vector<ModelColour> subColours;
  std::vector<ModelUv> subUvs;
  std::vector<SkinWeight> subSkin;
  std::vector<ModelFace> subFaces;
  int32_t subFaceCount;
  std::vector<D3DVECTOR> subSkinnedPositions, subSkinnedNormals;
  D3DVECTOR centre;
  D3DVECTOR boxMin, boxMax;
  uint8_t uvScroll;
  float uvScrollSpeed[2];
  double uvScrollOffset[2];
  uint8_t visible;
};

struct TextureEntry {
  int32_t used;
  char folder[kModelNameSize];
  char file[kModelNameSize];
  char path[512];
  int32_t width, height;
};

struct BoneKey {
  int32_t frame;
  D3DVECTOR position;
  float rotation[4];  // x, y, z, w
  D3DVECTOR scale;
};

struct BoneKeyList {
  OneInlineArray<BoneKey> keys;
  int32_t keyCount = 0;
};

struct ModelBone {
  char name[kModelNameSize];
  D3DVECTOR restPosition;
  float restRotation[4];
  D3DVECTOR restScale;
  int32_t parent;
  int32_t firstChild, nextSibling;  // 0 = none (bone 0 is never a child)
  OneInlineArray<BoneKeyList> keyLists;  // one per motion
  // Animation state.
  D3DVECTOR keyPosition;  // the interpolated key position of the current pose
  D3DVECTOR animPosition;
  float animRotation[4];
  D3DVECTOR animScale;
  int32_t currentKey;
  float keyFactor;
  uint8_t ownMotionOn;
  int32_t ownMotion;
  int32_t ownFrame;
  float ownFrameAccumulator;
};

struct UvKey {
  int32_t frame;
  int16_t stored;
  int16_t texture;  // texture shown from this key on; 0 = none
  float storedValues[4];
};

struct MaterialUvTrack {
  UvKey keys[kModelMaxUvKeys];
  int32_t keyCount;
  int32_t currentKey;
  float factor;
};

struct ModelMotion {
  char name[kModelNameSize];
  int32_t length;
  uint8_t loop;
  int16_t next;  // -1 none
  MaterialUvTrack uvTracks[kModelMaxMaterials];
};

struct ShadowVertex {
  D3DVECTOR position;
  int32_t nearestPosition;
};

struct ShadowFace {
  uint8_t cornerCount;
  ModelCorner corners[kModelMaxCorners];
};

struct ShadowMesh {
  int32_t present;
  int32_t vertexCount;
  std::vector<ShadowVertex> vertices;
  int32_t faceCount;
  std::vector<ShadowFace> faces;
  std::vector<D3DVECTOR> transformed;
};

// A byte that the main thread and the loading thread both reach without a lock: the in-use,
// loaded and release bytes. The loaded byte is the hand-over of a finished load: stored last with
// release ordering and read with acquire ordering. Assigning a whole record leaves these bytes
// alone, so a reader may commit a parsed copy into a slot that the main thread is polling.
struct SharedByte {
  uint8_t value = 0;
  SharedByte() = default;
  SharedByte(const SharedByte&) : value(0) {}
  SharedByte& operator=(const SharedByte&) { return *this; }
  uint8_t Load() const;     // acquire
  void Store(uint8_t on);   // release
};

struct Model3 {
  int32_t version;
  char folder[kModelNameSize];
  char file[kModelNameSize];
  char path[512];
  int32_t positionCount, normalCount, colourCount, uvCount;
  ZeroedArray<D3DVECTOR> positions;
  ZeroedArray<D3DVECTOR> normals;
  ZeroedArray<ModelColour> colours;
  ZeroedArray<ModelUv> uvs;
  ZeroedArray<SkinWeight> skin;  // one per position
  ZeroedArray<ModelFace> faces;
  int32_t faceCount;
  std::vector<ModelMaterial, ZeroedAllocator<ModelMaterial>> materials;
  int32_t materialCount;
  ZeroedArray<TextureEntry> textures;
  int16_t textureCount;
  int16_t displacementRequest;
  float storedFloat;
  FixedHeapArray<ModelBone, kModelMaxBones> bones;
  int32_t boneCount;
  int16_t subdivisionLevel;
  float modelColour[4];
  int32_t extraMotionCount;
  FixedHeapArray<char[kModelNameSize], kModelMaxExtraMotions> extraMotionNames;
  int32_t lightFlag;
  int32_t vertexColourFlag;
  int32_t storedInt;
  float storedFloatB;
  ZeroedArray<ModelMotion> motions;
  int32_t motionCount;
  int32_t motionListValues[3];
  int32_t shadowType;
  float shadowHeight;
  float shadowSize;
  D3DVECTOR shadowDirection;
  ShadowMesh shadowMesh;
  int32_t slotIndex;
  SharedByte inUse;
  SharedByte loaded;
  uint8_t visible;
  SharedByte release;  // 1: the sweep frees the slot
  int32_t normalMode;
  int32_t normalParameter;
  int32_t renderType;
  int32_t rebuildRequest;
  int32_t animated;
  D3DVECTOR boneCentres[kModelMaxBones];
  int32_t boneCentreCounts[kModelMaxBones];
  ZeroedArray<D3DVECTOR> skinnedPositions;
  ZeroedArray<D3DVECTOR> skinnedNormals;
  int32_t displayMode;
  int32_t currentFrame;
  float frameAccumulator;
  int32_t currentMotion;
  uint8_t looped;
  D3DVECTOR boxMin, boxMax;
  uint8_t billboard;
};

// A zero-filled record sized for in-place editing when asked, then reset, then marked in use.
Model3* NewModelRecord(ModelPreallocRequest prealloc = ModelPreallocRequest::kNone);
void ResetNewModel(Model3* model);       // the new-model state; keeps slot index and in-use byte
void InitMaterial(ModelMaterial* material);
void ClearTextureEntry(TextureEntry* entry);
void InitBoneKey(BoneKey* key);
void InitMotion(ModelMotion* motion);

// Array sizing: arrays grow, never shrink.
void GrowFaces(Model3* model, int32_t count);                  // new faces zero-filled
void SizeBoneKeyList(BoneKeyList* list, int32_t count);        // grows to count keys; key count = count
void SizeMotions(Model3* model, int32_t count);                // grows when the count is below; count = count
void GrowBoneKeyLists(ModelBone* bone, int32_t count);
void SizeMaterials(Model3* model, int32_t count);              // new materials through InitMaterial
void SizeTextures(Model3* model, int32_t count);               // new entries cleared

void LinkBoneTree(Model3* model);
bool SetModelLightFlag(Model3* model, uint8_t value);
int SetModelDisplayMode(int32_t slot, int32_t mode);
bool LoadExtraMotion(Model3* model, int32_t index, const char* name);  // does nothing; false

// Copies text into a fixed field, always terminated.
void CopyModelText(char* field, size_t size, const char* text);
