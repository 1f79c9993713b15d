/*
 * Lets the user pick a device and display mode in a modal ImGui dialog and returns the choice
 * through the caller's struct. RunDeviceChooserDialog first tries the answerer kept in g_answerer,
 * then gives up on a headless display, and otherwise hands a drawing function to RunChromeModal.
 * The CP932 texts are converted to UTF-8 once before drawing, while edits go to a copy that
 * replaces the caller's struct only after OK.
 */
#include "platform/win/device_dialog.h"

#include <imgui.h>

#include "platform/win/chrome_internal.h"
#include "platform/win/system_metrics.h"
#include "platform/win/text_code.h"

namespace {

DeviceChooserAnswerer g_answerer;

// A list box of UTF-8 texts; returns the chosen index.
void ChoiceList(const char* id, const std::vector<std::string>& items, int* selected, bool enabled) {
  ImGui::BeginDisabled(!enabled);
  // EndListBox may be called only when BeginListBox returned true, but EndDisabled must match
  // BeginDisabled either way, so it stays outside the if.
  if (ImGui::BeginListBox(id, ImVec2(-1, ImGui::GetTextLineHeightWithSpacing() * 6))) {
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
      if (ImGui::Selectable(ChromeShows(items[static_cast<size_t>(i)].c_str()), i == *selected)) *selected = i;
    ImGui::EndListBox();
  }
  ImGui::EndDisabled();
}

std::vector<std::string> ToUtf8(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  for (const std::string& t : texts) out.push_back(Cp932ToUtf8Lossy(t.c_str()));
  return out;
}

}  // namespace

void SetDeviceChooserAnswerer(DeviceChooserAnswerer answerer) { g_answerer = std::move(answerer); }

bool RunDeviceChooserDialog(HWND owner, DeviceChooserDialog* dialog) {
  // The answerer comes before the headless test so that scripted runs work without a display. It
  // gets the caller's struct itself, so its changes stay even if it returns false.
  if (g_answerer) return g_answerer(dialog);
  if (IsHeadlessDisplay()) return false;

  // ImGui identifies the window only by the part from ### on, so the caption can vary without
  // making it a different window.
  const std::string caption = Cp932ToUtf8Lossy(dialog->caption.c_str()) + "###device-chooser";
  const std::string deviceGroup = Cp932ToUtf8Lossy(dialog->deviceGroup.c_str());
  const std::string windowedLabel = Cp932ToUtf8Lossy(dialog->windowedLabel.c_str());
  const std::string fullScreenGroup = Cp932ToUtf8Lossy(dialog->fullScreenGroup.c_str());
  const std::string stereoLabel = Cp932ToUtf8Lossy(dialog->stereoLabel.c_str());
  const std::string okLabel = Cp932ToUtf8Lossy(dialog->okLabel.c_str());
  const std::string cancelLabel = Cp932ToUtf8Lossy(dialog->cancelLabel.c_str());
  const std::vector<std::string> devices = ToUtf8(dialog->devices);
  const std::vector<std::string> modes = ToUtf8(dialog->fullScreenModes);

  DeviceChooserDialog edited = *dialog;
  bool ok = false;
  bool shown = RunChromeModal(owner, [&] {
    bool done = false;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420, 0), ImGuiCond_Always);
    ImGui::Begin(ChromeShows(caption.c_str()), nullptr, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize);
    ImGui::TextUnformatted(ChromeShows(deviceGroup.c_str()));
    ChoiceList("##devices", devices, &edited.device, true);
    ImGui::Checkbox(ChromeShows(windowedLabel.c_str()), &edited.windowed);
    ImGui::Separator();
    ImGui::TextUnformatted(ChromeShows(fullScreenGroup.c_str()));
    // The check box above was handled earlier in this same pass, so ticking it disables the mode
    // list at once.
    ChoiceList("##modes", modes, &edited.fullScreenMode, !edited.windowed);
    ImGui::Checkbox(ChromeShows(stereoLabel.c_str()), &edited.stereo);
    ImGui::Separator();
    if (ImGui::Button(ChromeShows(okLabel.c_str()))) {
      ok = true;
      done = true;
    }
    ImGui::SameLine();
    if (ImGui::Button(ChromeShows(cancelLabel.c_str())) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) done = true;
    ImGui::End();
    return done;
  });
  if (!shown || !ok) return false;
  *dialog = edited;
  return true;
}
