// SDL keys -> virtual-key codes and scan codes, the keyboard state table and the characters
// TranslateMessage types (US layout).
#include <SDL.h>

#include <atomic>

#include "platform/win/keys.h"
#include "platform/win/window_internal.h"

namespace {

// One physical key: SDL's position for it beside the Windows codes a key message carries.
// TranslateSdlKey searches the rows by position and SdlScancodeForVirtualKey searches them by
// virtual key. Both take the first match, so row order matters wherever a value occurs twice.
struct KeyRow {
  SDL_Scancode scancode;
  // Not unique: both Enter keys are VK_RETURN, and left and right Shift are both VK_SHIFT. The row
  // listed first is the one a reverse lookup finds, so the main Enter and the left Shift must stay
  // ahead of their twins.
  int virtualKey;
  // Keys can share this number too: 0x47 is both Home and keypad 7, and only the extended flag
  // tells them apart.
  int scanCode;
  bool extended;
};

// Positions on the keyboard. Letters and digits also come from the layout's key code (below).
const KeyRow kKeyRows[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false}, {SDL_SCANCODE_B, 'B', 0x30, false}, {SDL_SCANCODE_C, 'C', 0x2E, false},
    {SDL_SCANCODE_D, 'D', 0x20, false}, {SDL_SCANCODE_E, 'E', 0x12, false}, {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false}, {SDL_SCANCODE_H, 'H', 0x23, false}, {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_J, 'J', 0x24, false}, {SDL_SCANCODE_K, 'K', 0x25, false}, {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false}, {SDL_SCANCODE_N, 'N', 0x31, false}, {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false}, {SDL_SCANCODE_Q, 'Q', 0x10, false}, {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false}, {SDL_SCANCODE_T, 'T', 0x14, false}, {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_V, 'V', 0x2F, false}, {SDL_SCANCODE_W, 'W', 0x11, false}, {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false}, {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_1, '1', 0x02, false}, {SDL_SCANCODE_2, '2', 0x03, false}, {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false}, {SDL_SCANCODE_5, '5', 0x06, false}, {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false}, {SDL_SCANCODE_8, '8', 0x09, false}, {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false}, {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false}, {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false}, {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false}, {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false}, {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, 0x2B, false}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false}, {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false}, {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, VK_F1, 0x3B, false}, {SDL_SCANCODE_F2, VK_F2, 0x3C, false},
    {SDL_SCANCODE_F3, VK_F3, 0x3D, false}, {SDL_SCANCODE_F4, VK_F4, 0x3E, false},
    {SDL_SCANCODE_F5, VK_F5, 0x3F, false}, {SDL_SCANCODE_F6, VK_F6, 0x40, false},
    {SDL_SCANCODE_F7, VK_F7, 0x41, false}, {SDL_SCANCODE_F8, VK_F8, 0x42, false},
    {SDL_SCANCODE_F9, VK_F9, 0x43, false}, {SDL_SCANCODE_F10, VK_F10, 0x44, false},
    {SDL_SCANCODE_F11, VK_F11, 0x57, false}, {SDL_SCANCODE_F12, VK_F12, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false}, {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true}, {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true}, {SDL_SCANCODE_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true}, {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true}, {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true}, {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false}, {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true}, {SDL_SCANCODE_KP_1, VK_NUMPAD1, 0x4F, false},
    {SDL_SCANCODE_KP_2, VK_NUMPAD2, 0x50, false}, {SDL_SCANCODE_KP_3, VK_NUMPAD3, 0x51, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD4, 0x4B, false}, {SDL_SCANCODE_KP_5, VK_NUMPAD5, 0x4C, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD6, 0x4D, false}, {SDL_SCANCODE_KP_7, VK_NUMPAD7, 0x47, false},
    {SDL_SCANCODE_KP_8, VK_NUMPAD8, 0x48, false}, {SDL_SCANCODE_KP_9, VK_NUMPAD9, 0x49, false},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false}, {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false}, {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true},
    {SDL_SCANCODE_INTERNATIONAL1, VK_OEM_102, 0x73, false}, {SDL_SCANCODE_INTERNATIONAL3, VK_OEM_5, 0x7D, false},
    {SDL_SCANCODE_INTERNATIONAL2, VK_KANA, 0x70, false}, {SDL_SCANCODE_INTERNATIONAL4, VK_CONVERT, 0x79, false},
    {SDL_SCANCODE_INTERNATIONAL5, VK_NONCONVERT, 0x7B, false},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false}, {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false}, {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false}, {SDL_SCANCODE_RALT, VK_MENU, 0x38, true},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true}, {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true},
};

// Scans the table from the top. The result points into the constant table, so it stays valid, and
// it is null for a key without a row, which the caller has to handle.
const KeyRow* RowForScancode(int scancode) {
  for (const KeyRow& row : kKeyRows)
    if (row.scancode == scancode) return &row;
  return nullptr;
}

// The keyboard now (as events arrive) and as of the last key message taken from the queue: a
// character is typed with the shift state of its own key-down, however far input has run ahead.
std::atomic<bool> g_keyDown[256];
// Written by NoteKeyMessageTaken and read by GetKeyState; it can lag behind g_keyDown while key
// messages still wait in the queue.
std::atomic<bool> g_takenDown[256];
// Flips on each fresh press of a key, which is how a lock key's on or off state is kept. It is
// tracked for every virtual key and starts as off.
std::atomic<bool> g_takenToggled[256];

}  // namespace

// Takes the codes from the key's position first, then lets the layout's key code replace the
// virtual key for letters and digits. On a French layout the key in the US Q position types 'a':
// the virtual key becomes 'A', while the scan code stays 0x10, that of the position.
KeyTranslation TranslateSdlKey(int scancode, int keycode) {
  const KeyRow* row = RowForScancode(scancode);
  // A key without a row starts with zeros, yet it can still get a virtual key below if its key
  // code is a letter or digit.
  KeyTranslation result{row ? row->virtualKey : 0, row ? row->scanCode : 0, row ? row->extended : false};
  // Letters and digits follow the layout: the key that types 'a' is VK 'A' wherever it sits.
  if (keycode >= 'a' && keycode <= 'z') result.virtualKey = keycode - 'a' + 'A';
  else if (keycode >= '0' && keycode <= '9' && !(row && row->virtualKey >= VK_NUMPAD0 && row->virtualKey <= VK_DIVIDE))
    result.virtualKey = keycode;
  return result;
}

// Gives the position of the first row with this virtual key, so VK_CONTROL yields the left Ctrl.
// Letters come out at their US positions; 0 means no row matches and equals SDL_SCANCODE_UNKNOWN.
int SdlScancodeForVirtualKey(int virtualKey) {
  for (const KeyRow& row : kKeyRows)
    if (row.virtualKey == virtualKey) return row.scancode;
  return 0;
}

int SdlKeycodeForVirtualKey(int virtualKey) {
  // SDL names letter keys by their lower-case character, so 'A' (65) becomes 'a' (97) without
  // consulting the table, whose positions are those of a US keyboard.
  if (virtualKey >= 'A' && virtualKey <= 'Z') return virtualKey - 'A' + 'a';
  if (virtualKey >= '0' && virtualKey <= '9') return virtualKey;
  int scancode = SdlScancodeForVirtualKey(virtualKey);
  // Zero has to be caught before the macro, which sets bit 30 and would turn "no key" into a
  // nonzero key code. For VK_F1 it gives 0x4000003A, which is SDLK_F1.
  return scancode ? (int)SDL_SCANCODE_TO_KEYCODE(scancode) : 0;
}

// Updates the live table that IsKeyDown and GetAsyncKeyState read; the state seen by GetKeyState
// is left alone.
void SetKeyDown(int virtualKey, bool down) {
  // Virtual key 0 means an untranslated key, and values above 255 would index past the table, so
  // both are ignored.
  if (virtualKey <= 0 || virtualKey > 255) return;
  g_keyDown[virtualKey] = down;
}

// Moves the message-time state forward by one key message, so calls must follow the order in which
// messages are taken.
void NoteKeyMessageTaken(int virtualKey, bool down) {
  if (virtualKey <= 0 || virtualKey > 255) return;
  // Auto-repeat sends more downs without an up between them, and only the first may flip the
  // toggle. The old down state is therefore tested before the next line overwrites it.
  if (down && !g_takenDown[virtualKey]) g_takenToggled[virtualKey] = !g_takenToggled[virtualKey];
  g_takenDown[virtualKey] = down;
}

// The range test comes first so that an out-of-range key reads as up instead of indexing outside
// the table.
bool IsKeyDown(int virtualKey) { return virtualKey > 0 && virtualKey < 256 && g_keyDown[virtualKey]; }

// Combines both message-time tables: the top bit for down, which makes the SHORT negative, and bit
// 0 for the toggle. Starting from off, Caps Lock reads 0x8001 while first held, 1 after release,
// 0x8000 during the second press and 0 after it.
SHORT GetKeyState(int virtualKey) {
  if (virtualKey <= 0 || virtualKey > 255) return 0;
  return (SHORT)((g_takenDown[virtualKey] ? 0x8000 : 0) | (g_takenToggled[virtualKey] ? 1 : 0));
}

// Reads the live table, so it can differ from GetKeyState while messages are waiting. The low bit
// stays 0: a press that came and went between two calls is not reported.
SHORT GetAsyncKeyState(int virtualKey) {
  return (virtualKey > 0 && virtualKey < 256 && g_keyDown[virtualKey]) ? (SHORT)0x8000 : (SHORT)0;
}

// Works only from its arguments and reads none of the key tables, so the caller picks which
// moment's modifiers apply. A result of 0 means the key types nothing.
int CharacterForKey(int virtualKey, bool shift, bool control, bool capsLock, bool numLock) {
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    // Ctrl with a letter gives control codes 1 to 26 whatever Shift and Caps Lock say: Ctrl+C is
    // 67 - 65 + 1 = 3.
    if (control) return virtualKey - 'A' + 1;
    // Shift and Caps Lock cancel each other, so Shift+A with Caps Lock on types 'a'.
    bool upper = shift != capsLock;
    return upper ? virtualKey : virtualKey - 'A' + 'a';
  }
  // Every remaining Ctrl combination ends in this switch, so the tables below never see Ctrl and
  // Ctrl+1 types nothing.
  if (control) {
    switch (virtualKey) {
      case VK_OEM_4: return 0x1B;
      case VK_OEM_5: return 0x1C;
      case VK_OEM_6: return 0x1D;
      case VK_RETURN: return '\n';
      case VK_BACK: return 0x7F;
      default: return 0;
    }
  }
  if (virtualKey >= '0' && virtualKey <= '9') {
    // Indexed by the digit itself, so it begins with the character above 0: Shift+2 reads index 2,
    // '@'. Caps Lock has no influence here.
    static const char kShifted[] = ")!@#$%^&*(";
    return shift ? kShifted[virtualKey - '0'] : virtualKey;
  }
  // With Num Lock off the keypad digits type nothing; the decimal key below follows the same rule,
  // while the keypad operators ignore Num Lock.
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) return numLock ? '0' + virtualKey - VK_NUMPAD0 : 0;
  switch (virtualKey) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_BACK: return 0x08;
    case VK_TAB: return '\t';
    case VK_ESCAPE: return 0x1B;
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_DIVIDE: return '/';
    case VK_DECIMAL: return numLock ? '.' : 0;
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    case VK_OEM_102: return shift ? '|' : '\\';
    // Function keys, arrows, modifiers and other keys without a character end here.
    default: return 0;
  }
}
