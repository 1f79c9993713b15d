// The fixed-function state combination that selects one generated GLSL program.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

constexpr int kFfStages = 4;      // texture stages the generator emits
constexpr int kFfLights = 8;      // active lights per draw
constexpr int kFfPalette = 64;    // indexed blend matrices (MaxVertexBlendMatrixIndex + 1)

enum FogKind : uint8_t { kFogNone = 0, kFogVertex = 1, kFogTable = 2, kFogSpecularAlpha = 3 };

struct FfStageKey {
  uint8_t colorOp, colorArg0, colorArg1, colorArg2;
  uint8_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
  uint8_t resultTemp;     // RESULTARG is D3DTA_TEMP
  uint8_t texture;        // 0 none (reads white), 1 2D, 2 cube
  uint8_t coordIndex;     // texture coordinate set
  uint8_t texGen;         // D3DTSS_TCI_* >> 16
  uint8_t transformCount; // D3DTTFF_COUNTn, 0 = no transform
  uint8_t projected;
};

struct FfKey {
  uint8_t pretransformed, hasNormal, hasDiffuse, hasSpecular, hasPointSize;
  uint8_t weightCount, hasIndices, indicesAreColor;
  uint8_t blendMatrices;  // 0: world matrix only; n: n blended matrices
  uint8_t indexedBlend;
  uint8_t lighting, lightCount, normalize, localViewer, specularEnable;
  uint8_t lightType[kFfLights];
  uint8_t diffuseSource, ambientSource, specularSource, emissiveSource;  // 0 material, 1 diffuse, 2 specular
  uint8_t fogKind, fogMode, rangeFog;
  uint8_t flat;
  uint8_t alphaFunc;     // D3DCMP_*, 0 when the alpha test is off
  uint8_t clipControl;   // depth already in [0, 1] through glClipControl
  uint8_t stageCount;    // stages before the first disabled one
  uint8_t texCoordCount;
  uint8_t texCoordSize[8];
  FfStageKey stages[kFfStages];

  FfKey() { std::memset(this, 0, sizeof *this); }
  bool operator==(const FfKey& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};

struct FfKeyHash {
  size_t operator()(const FfKey& key) const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(&key);
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < sizeof key; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return (size_t)h;
  }
};

// The vertex stage's last line: gl_Position from the clip-space vec4 `clip` with rows top first (y
// mirrored), Direct3D 9 pixel centres and its [0, 1] depth range (already so with glClipControl).
// Needs `uniform vec4 u_viewport` (x, y, width, height).
std::string FfClipEpilogue(bool clipControl);

// The GLSL 3.30 sources of the program for one key.
void GenerateFfProgram(const FfKey& key, std::string* vertexSource, std::string* fragmentSource);
