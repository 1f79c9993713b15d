// The device framework's operations: open, reset and switch the device and the main window, the
// pause count that makes the main loop active or idle, the device chooser and the device error texts.
// They write the device state that the engine reads (core/device_state.h).
#pragma once
#include <cstdint>

#include "core/device_state.h"
#include "platform/win/win_types.h"

// One chosen setting of the enumeration: which adapter, device and combination, and the choices
// made within the combination's lists.
struct DeviceSettings {
  bool windowed = true;
  struct Choice {
    UINT adapterOrdinal = 0;
    int deviceType = 1;             // D3DDEVTYPE_HAL
    uint32_t adapterFormat = 0;
    uint32_t backBufferFormat = 0;
    uint32_t displayWidth = 0, displayHeight = 0, refreshRate = 0, displayFormat = 0;
    uint32_t depthStencilFormat = 0;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    int vertexProcessingType = 2;   // hardware
    uint32_t presentInterval = 0;
    int32_t width = 0, height = 0;  // windowed only
    bool valid = false;
  };
  Choice windowedChoice;
  Choice fullScreenChoice;
  const Choice& Current() const { return windowed ? windowedChoice : fullScreenChoice; }
  Choice& Current() { return windowed ? windowedChoice : fullScreenChoice; }
};

extern DeviceSettings g_deviceSettings;

// Device error kinds of ShowDeviceError.
enum : int32_t { kDeviceErrorWarning = 0, kDeviceErrorFatal = 1, kDeviceErrorSwitchToReference = 2 };

// Device error codes of the framework.
constexpr HRESULT kErrorNoDirect3D = static_cast<HRESULT>(0x82000001u);
constexpr HRESULT kErrorNoCompatibleDevices = static_cast<HRESULT>(0x82000003u);
constexpr HRESULT kErrorMediaNotFound = static_cast<HRESULT>(0x8200000Bu);
constexpr HRESULT kErrorResetFailed = static_cast<HRESULT>(0x8200000Cu);
constexpr HRESULT kErrorNullReferenceDevice = static_cast<HRESULT>(0x8200000Du);
constexpr HRESULT kErrorOutOfMemory = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT kErrorFileNotFound = static_cast<HRESULT>(0x80070002u);
constexpr HRESULT kErrorOutOfVideoMemory = static_cast<HRESULT>(0x8876017Cu);
constexpr HRESULT kErrorDriverInternal = static_cast<HRESULT>(0x88760827u);
const char* DeviceErrorText(HRESULT code);

struct D3DCAPS9;
bool AcceptDevice(const D3DCAPS9* caps, int vertexProcessingType, uint32_t adapterFormat, uint32_t backBufferFormat);
HRESULT PickInitialSettings();
bool PickWindowedMode(bool requireHardware, bool requireReference);
bool PickFullScreenMode(bool requireHardware, bool requireReference);
HRESULT CreateRenderDevice();
HRESULT SetupDeviceState();
HRESULT SwitchToWindowed();
void SetDepthBufferWishes(UINT minDepthBits, UINT minStencilBits);  // before OpenDeviceWindow

void SuspendLoop(bool pause);       // pause count +1 / -1; active = (count == 0)
bool IsWindowedDisplay();
int32_t OpenDeviceWindow(HINSTANCE instance);  // negative on failure
void ReleaseRenderDevice();
void PrepareResetAfterLoss();  // windowed: the desktop mode becomes the back-buffer format
HRESULT ResetRenderDevice();
HRESULT CheckClientSizeChange();
HRESULT SwitchScreenMode();
HRESULT ChooseDeviceDialog();
HRESULT ShowDeviceError(HRESULT code, int32_t kind);
void DestroyDebugFont();

