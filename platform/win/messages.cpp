// The message queue of the GUI thread: posted messages (input included, in arrival order), the quit
// flag, made-up paint messages, and sends from other threads served while the GUI thread takes
// messages.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/win/keys.h"
#include "platform/win/window_internal.h"

namespace {

// One send from a thread other than the GUI thread. It lives on the sender's stack in SendMessageA
// and g_crossSends holds only its address, so the sender must not return before done is set. Both
// result and done are written and read under g_queueMutex.
struct CrossThreadSend {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

// Guards g_posted, the quit fields, g_crossSends and the outcome of each queued send. It is not
// recursive, so it must be released before a window procedure runs: the procedure may post or send
// in turn.
std::mutex g_queueMutex;
std::condition_variable g_queueChanged;
std::deque<MSG> g_posted;
bool g_quitPending = false;
int g_quitCode = 0;
std::deque<CrossThreadSend*> g_crossSends;
std::condition_variable g_crossDone;

std::mutex g_guiMutex;
std::thread::id g_guiThread;
bool g_guiThreadKnown = false;

// CallProcedure calls now in progress; a procedure that sends or runs its own message loop raises
// it above 1.
int g_procedureDepth = 0;
DWORD g_lastMessageTime = 0;
const auto g_layerStart = std::chrono::steady_clock::now();

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg{window, message, wParam, lParam, LayerMilliseconds(), PointerScreen()};
  return msg;
}

bool IsDescendant(HWND window, HWND ancestor) {
  for (HWND w = window; w; w = w->parent)
    if (w == ancestor) return true;
  return false;
}

// A null window accepts messages for any window and thread messages; -1 accepts only thread
// messages; another handle accepts itself and its descendants. A filter of 0, 0 accepts every
// message number.
bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
  if (window == (HWND)-1) {
    if (msg.hwnd) return false;
  } else if (window && !IsDescendant(msg.hwnd, window)) {
    return false;
  }
  if (filterMin == 0 && filterMax == 0) return true;
  return msg.message >= filterMin && msg.message <= filterMax;
}

void ServeCrossThreadSends() {
  for (;;) {
    CrossThreadSend* send = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_queueMutex);
      if (g_crossSends.empty()) return;
      send = g_crossSends.front();
      g_crossSends.pop_front();
    }
    LRESULT result = CallProcedure(send->window, send->message, send->wParam, send->lParam);
    {
      std::lock_guard<std::mutex> lock(g_queueMutex);
      send->result = result;
      // Once done is set and the lock released, the sender may wake and return, which ends the
      // life of *send; nothing below may touch it.
      send->done = true;
    }
    // Senders share this one condition, so all are woken and each checks its own done.
    g_crossDone.notify_all();
  }
}

// Looks in a fixed order: matching posted messages, then the quit flag, then windows that need
// painting.
bool TakeMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    for (auto it = g_posted.begin(); it != g_posted.end(); ++it) {
      if (!Matches(*it, window, filterMin, filterMax)) continue;
      *msg = *it;
      if (remove) {
        g_posted.erase(it);
        // Only a removing call reports the key, so a message peeked at first and taken later is
        // noted once.
        if (msg->message >= WM_KEYDOWN && msg->message <= WM_SYSKEYUP && msg->message != WM_CHAR &&
            msg->message != WM_SYSCHAR)
          NoteKeyMessageTaken((int)msg->wParam, msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN);
      }
      g_lastMessageTime = msg->time;
      return true;
    }
    // WM_QUIT comes once every posted message is gone, and has no window.
    bool quitInRange = (filterMin == 0 && filterMax == 0) || (WM_QUIT >= filterMin && WM_QUIT <= filterMax);
    // Reached when no posted message matched, so with a range filter WM_QUIT can arrive while
    // messages outside the range still wait. Peeking leaves the flag set.
    if (g_quitPending && quitInRange && (!window || window == (HWND)-1)) {
      *msg = MakeMessage(nullptr, WM_QUIT, (WPARAM)g_quitCode, 0);
      if (remove) g_quitPending = false;
      return true;
    }
  }
  // Paint messages are never queued. One is made anew on each call for as long as a visible window
  // is invalid or its chrome wants paint.
  bool paintInRange = (filterMin == 0 && filterMax == 0) || (WM_PAINT >= filterMin && WM_PAINT <= filterMax);
  if (!paintInRange || window == (HWND)-1) return false;
  for (HWND w : AllWindows()) {
    if (w->destroying || !IsWindowVisible(w) || (window && !IsDescendant(w, window))) continue;
    if (!w->invalid && !ChromeWantsPaint(w)) continue;
    *msg = MakeMessage(w, WM_PAINT, 0, 0);
    if (remove) ChromeTakePaintFrame(w);
    return true;
  }
  return false;
}

// Sleeps for a bounded time and promises nothing: callers peek again in a loop, so an early or
// late wake is harmless.
void WaitForInput() {
  if (EnsureEvents()) {
    WaitNativeEvent(100);
    return;
  }
  std::unique_lock<std::mutex> lock(g_queueMutex);
  g_queueChanged.wait_for(lock, std::chrono::milliseconds(100),
                         [] { return !g_posted.empty() || !g_crossSends.empty() || g_quitPending; });
}

}  // namespace

// The first caller wins for the life of the process. PeekMessageA calls this, so the first thread
// to take messages becomes the GUI thread if none was noted before.
void NoteGuiThread() {
  std::lock_guard<std::mutex> lock(g_guiMutex);
  if (g_guiThreadKnown) return;
  g_guiThread = std::this_thread::get_id();
  g_guiThreadKnown = true;
}

// Until a GUI thread is noted, every thread counts as it, so an early SendMessageA calls the
// procedure directly instead of waiting for a loop that has not begun.
bool OnGuiThread() {
  std::lock_guard<std::mutex> lock(g_guiMutex);
  return !g_guiThreadKnown || g_guiThread == std::this_thread::get_id();
}

DWORD LayerMilliseconds() {
  return (DWORD)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                      g_layerStart)
      .count();
}

// A window that is not live or has no procedure answers 0. The procedure may destroy its window,
// so window is not used after the call.
LRESULT CallProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsLiveWindow(window) || !window->proc) return 0;
  ++g_procedureDepth;
  LRESULT result = window->proc(window, message, wParam, lParam);
  --g_procedureDepth;
  return result;
}

void QueueMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  // As on Windows, pointer moves do not pile up: a move not yet taken takes the newer position.
  if (message == WM_MOUSEMOVE && !g_posted.empty()) {
    MSG& last = g_posted.back();
    // Only the newest entry is compared: two moves in a row leave one, but a button press between
    // them keeps both, so clicks stay in place among the moves.
    if (last.message == WM_MOUSEMOVE && last.hwnd == window && last.wParam == wParam) {
      last = MakeMessage(window, message, wParam, lParam);
      return;
    }
  }
  g_posted.push_back(MakeMessage(window, message, wParam, lParam));
}

// Sends from other threads stay queued; CallProcedure answers them 0 once the window is not live,
// which still releases the sender.
void PurgeWindowMessages(HWND window) {
  std::lock_guard<std::mutex> lock(g_queueMutex);
  for (auto it = g_posted.begin(); it != g_posted.end();) {
    if (it->hwnd == window)
      it = g_posted.erase(it);
    else
      ++it;
  }
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) return FALSE;
  NoteGuiThread();
  ServeCrossThreadSends();
  // Inside a procedure an outer call may still be using a destroyed window, so freeing waits until
  // no call is in progress.
  if (g_procedureDepth == 0) FreeDestroyedWindows();
  PumpNativeEvents();
  return TakeMessage(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  if (!msg) return -1;
  for (;;) {
    if (PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
    WaitForInput();
  }
}

BOOL WaitMessage() {
  MSG msg;
  while (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) WaitForInput();
  return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  // A negative key state means the key is down; the low bit, read below, is the toggle of the lock
  // keys.
  bool shift = GetKeyState(VK_SHIFT) < 0, control = GetKeyState(VK_CONTROL) < 0;
  bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0, numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
  bool alt = msg->message == WM_SYSKEYDOWN && GetKeyState(VK_MENU) < 0;
  if (alt && control) return TRUE;  // AltGr combinations type nothing on a US layout
  int character = CharacterForKey((int)msg->wParam, shift, control, caps, numLock);
  if (character == 0) return TRUE;
  UINT charMessage = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  std::lock_guard<std::mutex> lock(g_queueMutex);
  // The character comes next, before anything queued after the key.
  MSG typed = *msg;
  typed.message = charMessage;
  typed.wParam = (WPARAM)character;
  g_posted.push_front(typed);
  return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg || !msg->hwnd || !IsLiveWindow(msg->hwnd)) return 0;
  return CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsLiveWindow(window)) return 0;
  if (OnGuiThread()) return CallProcedure(window, message, wParam, lParam);
  // From another thread the GUI thread runs the procedure while it takes messages, as on Windows.
  CrossThreadSend send{window, message, wParam, lParam};
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_crossSends.push_back(&send);
  }
  g_queueChanged.notify_all();
  // The GUI thread may be sleeping in either branch of WaitForInput, so both kinds of wait are
  // woken.
  WakeMessageWait();
  std::unique_lock<std::mutex> lock(g_queueMutex);
  // Blocks until the GUI thread next takes messages. The caller must hold no lock that the window
  // procedure needs, or both threads stop for good.
  g_crossDone.wait(lock, [&] { return send.done; });
  return send.result;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !IsLiveWindow(window)) return FALSE;
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    // Unlike QueueMessage, this never merges pointer moves: each post is delivered.
    g_posted.push_back(MakeMessage(window, message, wParam, lParam));
  }
  g_queueChanged.notify_all();
  if (!OnGuiThread()) WakeMessageWait();
  return TRUE;
}

// Quit is a flag, not a queue entry: a second call before it is taken replaces the code and still
// yields one WM_QUIT.
void PostQuitMessage(int exitCode) {
  {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_quitPending = true;
    g_quitCode = exitCode;
  }
  g_queueChanged.notify_all();
  if (!OnGuiThread()) WakeMessageWait();
}

// Follows posted messages, even ones only peeked at; WM_QUIT and WM_PAINT leave it unchanged.
DWORD GetMessageTime() { return g_lastMessageTime; }
