// A picture layout read as the engine reads one: LoadQzlLayoutNew of "Layout.QZL" with its
// pictures, the draw of the layout at an offset on the recording device, then the layout written
// back and read again into its own slot; every layout and picture is freed after each input.
#include "content/picture_layout.h"
#include "render/picture_store.h"
#include "tests/fuzz/fuzz_engine.h"
#include "tests/fuzz/fuzz_target.h"

void FuzzSetUp() {
  FuzzUseRecordingDevice();
  FuzzWritePictures(3, 2);  // what the seeds name
}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("Layout.QZL", data, size)) return;
  const int32_t slot = LoadQzlLayoutNew("Layout.QZL");
  if (PictureLayout* layout = GetPictureLayout(slot)) {
    SetLayoutOffset(layout, 40, -10);
    DrawPictureLayout(layout);
    if (WriteQzlFile(layout, "Copy.QZL")) LoadQzlLayout(slot, "Copy.QZL");
    DrawPictureLayout(layout);
  }
  ClearAllPictureLayouts();
  ReleaseAllPictures();
  FuzzForgetDeviceCalls();
}
