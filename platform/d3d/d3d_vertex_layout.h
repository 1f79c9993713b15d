// Where each vertex component lies in a vertex, decoded from an FVF code or a vertex declaration.
#pragma once
#include <cstdint>
#include "platform/d3d/d3d9_types.h"

// Attribute locations shared by the layout binder and the generated vertex programs.
enum VertexSlot : uint8_t {
  kSlotPosition = 0, kSlotWeights = 1, kSlotIndices = 2, kSlotNormal = 3, kSlotDiffuse = 4,
  kSlotSpecular = 5, kSlotPointSize = 6, kSlotTex0 = 7, kSlotTangent = 15, kSlotCount = 16
};

struct VertexAttribute {
  bool present = false;
  uint8_t stream = 0;
  uint16_t offset = 0;
  uint8_t type = D3DDECLTYPE_UNUSED;  // D3DDECLTYPE
};

struct VertexLayout {
  VertexAttribute slots[kSlotCount];
  bool pretransformed = false;  // XYZRHW / POSITIONT: positions are screen pixels
  uint8_t weightCount = 0;      // blend weights stored in the vertex
  uint8_t texCoordCount = 0;    // highest texture coordinate set + 1
  uint8_t texCoordSize[8] = {};
  UINT stride = 0;              // stream 0 size for an FVF layout
};

bool LayoutFromFvf(DWORD fvf, VertexLayout* layout);  // false for codes that describe no position
bool LayoutFromDeclaration(const D3DVERTEXELEMENT9* elements, VertexLayout* layout);
UINT FvfVertexSize(DWORD fvf);
UINT DeclTypeComponents(uint8_t type);
UINT DeclTypeBytes(uint8_t type);
