/*
 * Loads each HLSL effect when a user first asks for it and keeps the result in a fixed table of
 * slots. A slot's state is the pair of effect pointer and reload byte: LoadEffectSlot spends the
 * byte on one round of tries, so a failed slot stays null without being tried again.
 * RequestEffectReloads frees the effects and sets the bytes anew. A separate helper reads the
 * device's transforms into the matrix that the effects take.
 */
#include "render/effect_slots.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "platform/d3d/d3dx_effect.h"
#include "platform/win/message_box.h"

EffectSlot g_effectSlots[kEffectSlotCount];

namespace {

struct EffectFile {
  const char* name;  // without extension
  bool compiled;     // a ".fxo" is tried after the ".fx"
};
// The rows are indexed by EffectSlotIndex, so their order must match that enum.
constexpr EffectFile kEffectFiles[kEffectSlotCount] = {
    {"HLSL_2D", true}, {"HLSL_3D", true}, {"Bone", true}, {"BumpMap", true}, {"BumpGround", false}, {nullptr, false},
};
constexpr int32_t kMostMessageLines = 16;

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < kEffectSlotCount; }

void WriteLog(const EffectLoadLog& log, const char* line) {
  if (!line) return;
  if (log.detail) LogDetail("%s", line);
  else Log("%s", line);
}

// One try: the effect, or null with the compiler's messages (empty when there were none).
ID3DXEffect* CreateFrom(const char* path, std::string* messages) {
  ID3DXEffect* effect = nullptr;
  ID3DXBuffer* errors = nullptr;
  HRESULT result = D3DXCreateEffectFromFileA(g_framework.device, path, nullptr, nullptr, D3DXSHADER_DEBUG, nullptr,
                                             &effect, &errors);
  if (errors) {
    const char* text = static_cast<const char*>(errors->GetBufferPointer());
    // strnlen stops at the terminator or at the buffer's end, whichever comes first, so text
    // without a terminator is not read past its size.
    if (text && errors->GetBufferSize() > 0) messages->assign(text, strnlen(text, errors->GetBufferSize()));
    errors->Release();
  }
  if (FAILED(result) && effect) {
    effect->Release();
    effect = nullptr;
  }
  return effect;
}

void LogMessages(const std::string& messages) {
  size_t start = 0;
  // Empty lines count towards the limit though they are not logged: "a\r\n\nb" takes three rounds
  // and logs a and b.
  for (int32_t lines = 0; start < messages.size() && lines < kMostMessageLines; ++lines) {
    size_t end = messages.find('\n', start);
    if (end == std::string::npos) end = messages.size();
    std::string line = messages.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) Log("*** ERROR *** %s", line.c_str());
    start = end + 1;
  }
}

}  // namespace

ID3DXEffect* LoadEffectSlot(int32_t slot, const EffectLoadLog& log) {
  if (!ValidSlot(slot)) return nullptr;
  EffectSlot& s = g_effectSlots[slot];
  const EffectFile& file = kEffectFiles[slot];
  if (!s.reload || !file.name || !g_framework.device) return s.effect;
  // Cleared before the tries, so a broken file costs one message box and not one for each draw
  // that wants the effect. Without a device the return above leaves the byte set, and the load
  // waits.
  s.reload = 0;
  char path[600];
  std::snprintf(path, sizeof path, "%s/System/HLSL/%s.fx", g_engineMain.dataFolder, file.name);
  std::string sourceMessages, compiledMessages;
  // The old pointer is overwritten without a Release; the reload byte must therefore be set only
  // once the effect is freed, as RequestEffectReloads does.
  s.effect = CreateFrom(path, &sourceMessages);
  if (s.effect) return s.effect;
  if (file.compiled) {
    WriteLog(log, log.afterSource);
    std::snprintf(path, sizeof path, "%s/System/HLSL/%s.fxo", g_engineMain.dataFolder, file.name);
    s.effect = CreateFrom(path, &compiledMessages);
    if (s.effect) return s.effect;
    WriteLog(log, log.afterCompiled);
  } else {
    WriteLog(log, log.afterSource);
  }
  // Both files' messages: a broken ".fx" next to a missing or unreadable ".fxo" keeps the compiler's
  // word on the ".fx".
  std::string messages = sourceMessages;
  // Without the newline LogMessages would join the last line of the first text to the first line
  // of the second.
  if (!messages.empty() && !compiledMessages.empty() && messages.back() != '\n') messages += '\n';
  messages += compiledMessages;
  LogMessages(messages);
  MessageBoxA(nullptr, messages.empty() ? path : messages.c_str(), "ERROR", MB_OK);
  return nullptr;
}

ID3DXEffect* EffectInSlot(int32_t slot) { return ValidSlot(slot) ? g_effectSlots[slot].effect : nullptr; }

bool EffectSlotFailed(int32_t slot) {
  return ValidSlot(slot) && !g_effectSlots[slot].effect && !g_effectSlots[slot].reload;
}

const char* EffectSlotFile(int32_t slot) {
  static char names[kEffectSlotCount][32];
  if (!ValidSlot(slot) || !kEffectFiles[slot].name) return "";
  std::snprintf(names[slot], sizeof names[slot], "%s.fx", kEffectFiles[slot].name);
  return names[slot];
}

// The reload bytes stay as they are: a slot that was already tried then counts as failed until
// RequestEffectReloads.
void FreeEffectSlots() {
  for (EffectSlot& s : g_effectSlots) {
    if (s.effect) s.effect->Release();
    s.effect = nullptr;
  }
}

void RequestEffectReloads() {
  FreeEffectSlots();
  for (EffectSlot& s : g_effectSlots) s.reload = 1;
}

void DeviceWorldViewProjection(IDirect3DDevice9* device, D3DXMATRIX* world, D3DXMATRIX* wvp) {
  D3DXMATRIX view, projection, worldView;
  device->GetTransform(D3DTS_WORLD, world);
  device->GetTransform(D3DTS_VIEW, &view);
  device->GetTransform(D3DTS_PROJECTION, &projection);
  D3DXMatrixMultiply(&worldView, world, &view);
  D3DXMatrixMultiply(wvp, &worldView, &projection);
}
