/*
 * Builds the adapters list by probing the Direct3D 9 runtime in nested loops: adapter, display
 * modes, device type, adapter format, back-buffer format, and fullscreen before windowed. Each
 * combination that CheckDeviceType accepts goes to FillCombo, which tests depth, multisample,
 * vertex processing and presentation options against it. Whatever ends up without a usable choice
 * is pruned on the way up: a combination without vertex processing or a needed depth format, a
 * device without combinations, an adapter without devices. The Direct3D object, the callback and
 * the depth wishes must be set before Enumerate, which reads them as it goes.
 */
#include "platform/d3d/d3d_enumeration.h"

#include <algorithm>

namespace {

const D3DFORMAT kAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
const D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                        D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
// Preferred first: the framework takes the first entry of each list (depth formats without stencil
// move ahead when no stencil bits are wished).
const D3DFORMAT kDepthStencilFormats[] = {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D24X4S4, D3DFMT_D32,
                                          D3DFMT_D16,   D3DFMT_D15S1};
const D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
const D3DMULTISAMPLE_TYPE kMultiSampleTypes[] = {D3DMULTISAMPLE_NONE, D3DMULTISAMPLE_2_SAMPLES,
                                                 D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES};

// Unlisted formats count as 0 bits, so they fail a nonzero minimum. D15S1 just meets the default
// minimum of 15.
UINT DepthBits(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_D16: return 16;
    case D3DFMT_D15S1: return 15;
    case D3DFMT_D24S8: case D3DFMT_D24X8: case D3DFMT_D24X4S4: return 24;
    case D3DFMT_D32: return 32;
    default: return 0;
  }
}

UINT StencilBits(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_D15S1: return 1;
    case D3DFMT_D24S8: return 8;
    case D3DFMT_D24X4S4: return 4;
    default: return 0;
  }
}

// Needs the ordinal, device type, both formats and the windowed flag already set in combo, since
// the checks read them. A list may stay empty; Enumerate decides whether that drops the
// combination.
void FillCombo(D3DEnumeration& e, const D3DCAPS9& caps, D3DEnumDeviceCombo& combo) {
  std::vector<int> types;
  if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
    types.push_back(kHardwareVertexProcessing);
    if (caps.DevCaps & D3DDEVCAPS_PUREDEVICE) types.push_back(kPureHardwareVertexProcessing);
    types.push_back(kMixedVertexProcessing);
  }
  // Software processing is proposed for every device, so only the callback can leave the list
  // empty.
  types.push_back(kSoftwareVertexProcessing);
  for (int type : types)
    if (!e.confirmDevice || e.confirmDevice(&caps, type, combo.adapterFormat, combo.backBufferFormat))
      combo.vertexProcessingTypes.push_back(type);

  if (e.usesDepthBuffer) {
    for (D3DFORMAT depth : kDepthStencilFormats) {
      // With minimums of 24 depth and 8 stencil bits only D24S8 passes: D24X4S4 has 4 stencil bits
      // and D32 has none.
      if (DepthBits(depth) < e.minDepthBits || StencilBits(depth) < e.minStencilBits) continue;
      if (FAILED(e.d3d->CheckDeviceFormat(combo.adapterOrdinal, combo.deviceType, combo.adapterFormat,
                                          D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, depth)))
        continue;
      if (FAILED(e.d3d->CheckDepthStencilMatch(combo.adapterOrdinal, combo.deviceType, combo.adapterFormat,
                                               combo.backBufferFormat, depth)))
        continue;
      combo.depthStencilFormats.push_back(depth);
    }
    // Without a stencil wish a depth-only format comes first: clearing the depth of a packed
    // depth-stencil buffer has to keep its stencil, a read-modify-write of every pixel.
    if (e.minStencilBits == 0)
      std::stable_partition(combo.depthStencilFormats.begin(), combo.depthStencilFormats.end(),
                            [](D3DFORMAT f) { return StencilBits(f) == 0; });
  }
  for (D3DMULTISAMPLE_TYPE type : kMultiSampleTypes) {
    DWORD quality = 0;
    if (SUCCEEDED(e.d3d->CheckDeviceMultiSampleType(combo.adapterOrdinal, combo.deviceType, combo.backBufferFormat,
                                                    combo.windowed, type, &quality))) {
      // Type and quality are pushed together, so one index addresses both lists.
      combo.multiSampleTypes.push_back(type);
      combo.multiSampleQualities.push_back(quality);
    }
  }
  combo.presentIntervals.push_back(D3DPRESENT_INTERVAL_IMMEDIATE);
  if (caps.PresentationIntervals & D3DPRESENT_INTERVAL_ONE) combo.presentIntervals.push_back(D3DPRESENT_INTERVAL_ONE);
  combo.presentIntervals.push_back(D3DPRESENT_INTERVAL_DEFAULT);
}

}  // namespace

HRESULT D3DEnumeration::Enumerate() {
  // Clearing first keeps a second call from appending duplicates and leaves the list empty on
  // E_FAIL.
  adapters.clear();
  if (!d3d) return E_FAIL;
  UINT count = d3d->GetAdapterCount();
  for (UINT a = 0; a < count; ++a) {
    D3DEnumAdapterInfo adapter;
    adapter.adapterOrdinal = a;
    d3d->GetAdapterIdentifier(a, 0, &adapter.identifier);
    std::vector<D3DFORMAT> adapterFormats;
    for (D3DFORMAT format : kAdapterFormats) {
      UINT modes = d3d->GetAdapterModeCount(a, format);
      for (UINT m = 0; m < modes; ++m) {
        D3DDISPLAYMODE mode;
        if (FAILED(d3d->EnumAdapterModes(a, format, m, &mode))) continue;
        adapter.displayModes.push_back(mode);
        // Many modes share a format. Without this test the combinations below would repeat once
        // per mode.
        if (std::find(adapterFormats.begin(), adapterFormats.end(), mode.Format) == adapterFormats.end())
          adapterFormats.push_back(mode.Format);
      }
    }
    for (D3DDEVTYPE type : kDeviceTypes) {
      D3DEnumDeviceInfo device;
      device.adapterOrdinal = a;
      device.deviceType = type;
      if (FAILED(d3d->GetDeviceCaps(a, type, &device.caps))) continue;
      for (D3DFORMAT adapterFormat : adapterFormats) {
        for (D3DFORMAT backBuffer : kBackBufferFormats) {
          for (bool windowed : {false, true}) {
            if (FAILED(d3d->CheckDeviceType(a, type, adapterFormat, backBuffer, windowed))) continue;
            D3DEnumDeviceCombo combo;
            combo.adapterOrdinal = a;
            combo.deviceType = type;
            combo.adapterFormat = adapterFormat;
            combo.backBufferFormat = backBuffer;
            combo.windowed = windowed;
            FillCombo(*this, device.caps, combo);
            if (combo.vertexProcessingTypes.empty()) continue;
            if (usesDepthBuffer && combo.depthStencilFormats.empty()) continue;
            device.combos.push_back(combo);
          }
        }
      }
      if (!device.combos.empty()) adapter.devices.push_back(device);
    }
    if (!adapter.devices.empty()) adapters.push_back(adapter);
  }
  // Success means only that the walk ran; adapters can still be empty, so callers have to check
  // it.
  return D3D_OK;
}
