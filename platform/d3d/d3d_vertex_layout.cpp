/*
 * Turns Direct3D 9's two descriptions of a vertex, an FVF code and a vertex declaration, into one
 * VertexLayout with a slot per attribute. An FVF carries no offsets, so they are added up field by
 * field in the order the format fixes; a declaration states its own streams and offsets, which are
 * copied. Both paths start from a fresh layout and return false when they find no position. Only
 * the FVF path works out a stride.
 */
#include "platform/d3d/d3d_vertex_layout.h"

// The default covers four-component types, D3DCOLOR and UBYTE4 among them, and also any type value
// not listed.
UINT DeclTypeComponents(uint8_t type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: return 1;
    case D3DDECLTYPE_FLOAT2: case D3DDECLTYPE_SHORT2: case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N: case D3DDECLTYPE_FLOAT16_2: return 2;
    case D3DDECLTYPE_FLOAT3: case D3DDECLTYPE_UDEC3: case D3DDECLTYPE_DEC3N: return 3;
    default: return 4;
  }
}

// The default covers the types packed into four bytes, such as D3DCOLOR, UBYTE4, SHORT2 and
// FLOAT16_2.
UINT DeclTypeBytes(uint8_t type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: return 4;
    case D3DDECLTYPE_FLOAT2: return 8;
    case D3DDECLTYPE_FLOAT3: return 12;
    case D3DDECLTYPE_FLOAT4: return 16;
    case D3DDECLTYPE_SHORT4: case D3DDECLTYPE_SHORT4N: case D3DDECLTYPE_USHORT4N:
    case D3DDECLTYPE_FLOAT16_4: return 8;
    default: return 4;
  }
}

namespace {

// Moves the offset past the attribute just placed, so the order of the calls is the order of the
// fields in memory.
void Place(VertexLayout* layout, int slot, uint8_t type, UINT* offset) {
  VertexAttribute& a = layout->slots[slot];
  a.present = true;
  a.stream = 0;
  a.offset = (uint16_t)*offset;
  a.type = type;
  *offset += DeclTypeBytes(type);
}

}  // namespace

bool LayoutFromFvf(DWORD fvf, VertexLayout* layout) {
  *layout = VertexLayout{};
  UINT offset = 0;
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position == D3DFVF_XYZ) {
    Place(layout, kSlotPosition, D3DDECLTYPE_FLOAT3, &offset);
  } else if (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW) {
    Place(layout, kSlotPosition, D3DDECLTYPE_FLOAT4, &offset);
    // Both forms are four floats, but only XYZRHW positions are already in screen space.
    layout->pretransformed = position == D3DFVF_XYZRHW;
  } else if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) {
    Place(layout, kSlotPosition, D3DDECLTYPE_FLOAT3, &offset);
    // The codes run from XYZB1 = 6 to XYZB5 = 14 in steps of two, so XYZB3 = 10 gives 3 betas.
    int betas = (int)(position - 4) / 2;
    bool lastIsIndices = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
    // The last beta may hold packed matrix indices instead of a weight. XYZB4 with LASTBETA_UBYTE4
    // gives three weights at offset 12 and the indices at 24.
    int weights = lastIsIndices ? betas - 1 : betas;
    if (weights > 0) {
      static const uint8_t kTypes[] = {D3DDECLTYPE_FLOAT1, D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3,
                                       D3DDECLTYPE_FLOAT4};
      Place(layout, kSlotWeights, kTypes[weights > 4 ? 3 : weights - 1], &offset);
      // Matters for five weights: the attribute holds at most four floats and would end at 28,
      // while the vertex data runs on to 32.
      offset = 12 + 4 * weights;
      layout->weightCount = (uint8_t)weights;
    }
    if (lastIsIndices) {
      Place(layout, kSlotIndices,
            (fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR, &offset);
    }
  } else {
    return false;
  }
  if (fvf & D3DFVF_NORMAL) Place(layout, kSlotNormal, D3DDECLTYPE_FLOAT3, &offset);
  if (fvf & D3DFVF_PSIZE) Place(layout, kSlotPointSize, D3DDECLTYPE_FLOAT1, &offset);
  if (fvf & D3DFVF_DIFFUSE) Place(layout, kSlotDiffuse, D3DDECLTYPE_D3DCOLOR, &offset);
  if (fvf & D3DFVF_SPECULAR) Place(layout, kSlotSpecular, D3DDECLTYPE_D3DCOLOR, &offset);
  UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  if (texCount > 8) texCount = 8;
  for (UINT i = 0; i < texCount; ++i) {
    static const uint8_t kSizes[4] = {2, 3, 4, 1};
    static const uint8_t kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4,
                                      D3DDECLTYPE_FLOAT1};
    // Each set has a two-bit size code from bit 16 up, and code 0 means two floats, so an FVF
    // without size bits gets 2D coordinates.
    DWORD code = (fvf >> (16 + 2 * i)) & 3;
    Place(layout, kSlotTex0 + i, kTypes[code], &offset);
    layout->texCoordSize[i] = kSizes[code];
  }
  layout->texCoordCount = (uint8_t)texCount;
  layout->stride = offset;
  return true;
}

UINT FvfVertexSize(DWORD fvf) {
  VertexLayout layout;
  return LayoutFromFvf(fvf, &layout) ? layout.stride : 0;
}

bool LayoutFromDeclaration(const D3DVERTEXELEMENT9* elements, VertexLayout* layout) {
  *layout = VertexLayout{};
  bool hasPosition = false;
  // Ends at the end marker, or at the length limit if there is none.
  for (int i = 0; i < MAXD3DDECLLENGTH && elements[i].Stream != 0xFF; ++i) {
    const D3DVERTEXELEMENT9& e = elements[i];
    int slot = -1;
    switch (e.Usage) {
      case D3DDECLUSAGE_POSITION: if (e.UsageIndex == 0) slot = kSlotPosition; break;
      case D3DDECLUSAGE_POSITIONT: slot = kSlotPosition; layout->pretransformed = true; break;
      case D3DDECLUSAGE_BLENDWEIGHT: slot = kSlotWeights; break;
      case D3DDECLUSAGE_BLENDINDICES: slot = kSlotIndices; break;
      case D3DDECLUSAGE_NORMAL: if (e.UsageIndex == 0) slot = kSlotNormal; break;
      case D3DDECLUSAGE_PSIZE: slot = kSlotPointSize; break;
      // Colour 1 lands in the slot after diffuse, so the specular slot must directly follow it.
      case D3DDECLUSAGE_COLOR: if (e.UsageIndex < 2) slot = kSlotDiffuse + e.UsageIndex; break;
      case D3DDECLUSAGE_TEXCOORD:
        if (e.UsageIndex < 8) {
          slot = kSlotTex0 + e.UsageIndex;
          layout->texCoordSize[e.UsageIndex] = (uint8_t)DeclTypeComponents(e.Type);
          // The count is the highest index plus one, gaps included: sets 0 and 3 alone give 4.
          if (e.UsageIndex + 1 > layout->texCoordCount) layout->texCoordCount = e.UsageIndex + 1;
        }
        break;
      case D3DDECLUSAGE_TANGENT: if (e.UsageIndex == 0) slot = kSlotTangent; break;  // for shaders only
      default: break;  // binormals and the rest have no attribute of ours
    }
    // Elements without a slot or with an unused type are skipped. When two elements map to one
    // slot, the later one wins.
    if (slot < 0 || e.Type >= D3DDECLTYPE_UNUSED) continue;
    VertexAttribute& a = layout->slots[slot];
    a.present = true;
    a.stream = (uint8_t)e.Stream;
    a.offset = e.Offset;
    a.type = e.Type;
    if (slot == kSlotPosition) hasPosition = true;
    if (slot == kSlotWeights) layout->weightCount = (uint8_t)DeclTypeComponents(e.Type);
  }
  return hasPosition;
}
