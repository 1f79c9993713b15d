// A picture as the engine loads every picture: LoadTexture on a file of the work folder, the reader
// chosen by the extension (qzi, psd) or else by the first bytes behind the D3DX texture functions
// (BMP, JPEG, PNG, TGA, DDS), with the engine's colour key, the sides rounded up to powers of two with
// the point stretch and the whole mip chain, on the recording device.
#include "render/texture_loader.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

#ifndef QZ_FUZZ_PICTURE_NAME
#define QZ_FUZZ_PICTURE_NAME "picture.img"
#endif

void FuzzSetUp() { FuzzUseRecordingDevice(); }

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile(QZ_FUZZ_PICTURE_NAME, data, size)) return;
  IDirect3DTexture9* texture = nullptr;
  ImageInfo info{};
  LoadTexture(&texture, QZ_FUZZ_PICTURE_NAME, &info);
  if (texture) texture->Release();
  FuzzForgetDeviceCalls();
}
