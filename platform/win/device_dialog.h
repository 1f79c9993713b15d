// The device chooser dialog: a device list with a windowed check box, a full-screen mode list with
// a stereo check box, and OK / cancel, drawn by the window layer over the owner window.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

// The dialog's own texts and the values it edits; texts are CP932.
struct DeviceChooserDialog {
  std::string caption, deviceGroup, windowedLabel, fullScreenGroup, stereoLabel, okLabel, cancelLabel;
  std::vector<std::string> devices;
  int device = 0;
  bool windowed = true;
  std::vector<std::string> fullScreenModes;
  int fullScreenMode = 0;
  bool stereo = false;
};

// True when the user chose OK (the dialog's values are then the chosen ones); false on cancel, on a
// headless display without an answerer, or when the window closed.
bool RunDeviceChooserDialog(HWND owner, DeviceChooserDialog* dialog);

// Answers the dialog instead of showing it (tests, scripted runs); empty removes the answerer.
using DeviceChooserAnswerer = std::function<bool(DeviceChooserDialog* dialog)>;
void SetDeviceChooserAnswerer(DeviceChooserAnswerer answerer);
