// The device enumeration of the framework: adapters, their display modes, their devices and the
// usable combinations of adapter format, back-buffer format and windowed flag, each with its
// depth-stencil formats, multisample types, vertex processing types and presentation intervals.
// List orders put the preferred choice first: D24S8 depth (D24X8 when no stencil bits are wished)
// and hardware vertex processing.
#pragma once
#include <vector>

#include "platform/d3d/d3d9.h"

// Vertex processing types of a combination.
enum : int { kSoftwareVertexProcessing = 0, kMixedVertexProcessing = 1, kHardwareVertexProcessing = 2,
             kPureHardwareVertexProcessing = 3 };

struct D3DEnumDeviceCombo {
  UINT adapterOrdinal = 0;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
  bool windowed = false;
  std::vector<D3DFORMAT> depthStencilFormats;
  std::vector<D3DMULTISAMPLE_TYPE> multiSampleTypes;
  std::vector<DWORD> multiSampleQualities;  // levels per type
  std::vector<int> vertexProcessingTypes;
  std::vector<UINT> presentIntervals;
};

struct D3DEnumDeviceInfo {
  UINT adapterOrdinal = 0;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  D3DCAPS9 caps{};
  std::vector<D3DEnumDeviceCombo> combos;
};

struct D3DEnumAdapterInfo {
  UINT adapterOrdinal = 0;
  D3DADAPTER_IDENTIFIER9 identifier{};
  std::vector<D3DDISPLAYMODE> displayModes;
  std::vector<D3DEnumDeviceInfo> devices;
};

// Asked for every vertex processing type of every combination; false drops the type.
typedef bool (*ConfirmDeviceCallback)(const D3DCAPS9* caps, int vertexProcessingType, D3DFORMAT adapterFormat,
                                      D3DFORMAT backBufferFormat);

struct D3DEnumeration {
  IDirect3D9* d3d = nullptr;
  ConfirmDeviceCallback confirmDevice = nullptr;
  bool usesDepthBuffer = true;
  UINT minDepthBits = 15;
  UINT minStencilBits = 0;
  std::vector<D3DEnumAdapterInfo> adapters;

  HRESULT Enumerate();  // E_FAIL without a Direct3D object
};
