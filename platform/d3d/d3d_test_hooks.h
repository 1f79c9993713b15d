// Switches that tests, benchmarks and the shell use to steer the device beyond the Direct3D 9 shape.
#pragma once
#include "platform/d3d/d3d9.h"

// Capabilities that Direct3DCreate9 objects report (and devices are created with) from now on.
D3DCAPS9 D3D9DefaultCaps(D3DDEVTYPE type);             // what this layer really supports
void D3D9OverrideCaps(D3DDEVTYPE type, const D3DCAPS9& caps);  // replace for one device type
void D3D9ResetCaps();                                    // back to the defaults, the renderer's name too

// 4x multisampling is reported only on a hardware OpenGL renderer (GL_RENDERER not Mesa's llvmpipe,
// softpipe or swrast). A test names the renderer to take either path; null goes back to the real one.
void D3D9OverrideRendererName(const char* glRenderer);

// Device loss never happens on OpenGL; a test makes TestCooperativeLevel report it.
// result: D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET (Reset clears it).
void D3D9InjectDeviceState(IDirect3DDevice9* device, HRESULT result);

// Devices created from now on use glClipControl for Direct3D's [0, 1] clip depth when the driver has
// it; with false they fix the depth up in the vertex program instead (the path of older drivers).
void D3D9AllowClipControl(bool allowed);

// Present paces itself to the refresh rate when the display gives no vertical blank; off for tests.
void D3D9SetPresentPacing(bool on);

// OpenGL contexts this layer has made so far: the renderer probe's and the devices' own (the first
// device on a window takes the probe's context over and makes none).
int D3D9GlContextsMade();

// Whether the device's back buffer is drawn straight into its window's client area (it is when the
// window's framebuffer can hold it), rather than kept apart and copied there at Present.
bool D3D9BackBufferInWindow(IDirect3DDevice9* device);

// Textures, surfaces, vertex and index buffers and vertex declarations made on a device of this
// layer (the recording device too) and not yet released, its own back buffer and depth surface
// included; -1 for any other device. Meshes and effects are counted by what they make on the device;
// a mesh's system-memory buffers are not the device's and a mesh holds a reference on the device.
int D3D9LiveResourceCount(IDirect3DDevice9* device);

// Number of fixed-function programs generated so far by a device (the state-combination cache).
size_t D3D9ProgramCount(IDirect3DDevice9* device);

// Failures a test makes the next calls report, for the framework's fallback and error paths.
// D3D_OK clears them. CreateDevice fails for the given device type; Reset fails on every device.
void D3D9InjectCreateDeviceFailure(D3DDEVTYPE type, HRESULT result);
void D3D9InjectResetFailure(HRESULT result);

// Creation of textures, cube textures and surfaces of a format fails from now on with
// D3DERR_OUTOFVIDEOMEMORY (the shader mode's fallbacks: R32F, R16F, an A8R8G8B8 target, D24X8, D16).
// usage 0 fails every creation of the format, else only those with one of its bits
// (D3DUSAGE_RENDERTARGET, D3DUSAGE_DEPTHSTENCIL). D3D9ClearCreateFailures ends them all.
void D3D9InjectCreateFailure(D3DFORMAT format, DWORD usage);
void D3D9ClearCreateFailures();

// The HLSL compiler's own process (d3dx_effect_compiler_process.h). Its time limit for one job from
// now on (0 goes back to 10 s); jobs run in this process instead while inProcess is true (a
// benchmark's baseline); and a fault every compiler process started from now on has at each job
// (the one running is ended first): 0 none, 1 a crash (SIGSEGV), 2 an abort, 3 a hang.
void D3DXSetEffectCompileTimeLimit(int ms);
void D3DXRunEffectCompilesInProcess(bool inProcess);
void D3DXInjectEffectCompilerFault(int fault);
int D3DXEffectCompilerProcessId();  // -1 while none runs
