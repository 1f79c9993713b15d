// The message queue: order, quit, removal and filters, synchronous and cross-thread sends, posts
// from other threads, creation and destruction messages, made-up paints, TranslateMessage.
#include <atomic>
#include <thread>

#include <algorithm>

#include "platform/win/keys.h"
#include "platform/win/window_test_hooks.h"
#include "tests/platform_win_window/window_fixture.h"

namespace {

class MessageQueueTest : public WindowTest {};

// Takes messages until `done` or a deadline (a broken queue fails the test, never hangs it).
template <typename Done>
bool PeekUntil(Done done, std::vector<MSG>* taken) {
  // The deadline is tested on each pass, whether or not a message arrived, so a queue that never
  // empties can't hold the loop either.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  MSG msg;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (taken) taken->push_back(msg);
      // WM_QUIT belongs to no window, so there is no procedure to dispatch it to.
      if (msg.message != WM_QUIT) DispatchMessageA(&msg);
    } else {
      // Gives the other thread a chance to run while the queue is empty.
      std::this_thread::yield();
    }
  }
  return true;
}

TEST_F(MessageQueueTest, QuitComesAfterEveryEarlierAndLaterPostedMessage) {
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW);  // hidden: no paint in the way
  ASSERT_TRUE(window);
  // Clears what creating the window queued, so that the order below holds only this test's
  // messages.
  Pump();
  PostMessageA(window, WM_USER + 1, 0, 0);
  PostMessageA(window, WM_USER + 2, 0, 0);
  PostQuitMessage(7);
  PostMessageA(nullptr, WM_USER + 3, 0, 0);  // a thread message posted after the quit still comes first

  MSG msg;
  std::vector<UINT> order;
  WPARAM quitCode = 0;
  for (int i = 0; i < 10; ++i) {
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    // GetMessageA returns 0 for WM_QUIT but still fills in the message, so it is recorded before
    // the result is checked.
    order.push_back(msg.message);
    if (!got) {
      quitCode = msg.wParam;
      break;
    }
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_QUIT}));
  EXPECT_EQ(quitCode, 7u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << "WM_QUIT is taken once";
}

TEST_F(MessageQueueTest, NoRemoveLeavesTheMessageAndFiltersSelect) {
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW);
  HWND other = MakeWindow(WS_OVERLAPPEDWINDOW);
  Pump();
  PostMessageA(window, WM_USER + 10, 1, 2);
  PostMessageA(other, WM_USER + 20, 0, 0);
  PostQuitMessage(0);

  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 10u);
  EXPECT_EQ(msg.wParam, 1u);
  EXPECT_EQ(msg.lParam, 2);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 10u) << "still there";

  ASSERT_TRUE(PeekMessageA(&msg, other, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 20u) << "window filter";
  // The range starts just above the waiting WM_USER + 10, WM_USER + 20 has already been removed,
  // and the pending WM_QUIT lies below it, so nothing matches.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 11, WM_USER + 30, PM_REMOVE)) << "range filter";
  // Naming a window hides the quit even though the range asks for exactly that message.
  EXPECT_FALSE(PeekMessageA(&msg, window, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_QUIT has no window";
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 10u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT) << "a quit seen without removing is still there";
}

TEST_F(MessageQueueTest, SendMessageIsSynchronousAndReentrant) {
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW);
  std::vector<int> trace;
  // The hook runs inside the window procedure. Setting handled makes its return value the result
  // of SendMessageA; otherwise the default procedure answers.
  gHook = [&](HWND w, UINT m, WPARAM wp, LPARAM lp, bool* handled) -> LRESULT {
    if (m == WM_USER + 1) {
      *handled = true;
      trace.push_back(1);
      LRESULT inner = SendMessageA(w, WM_USER + 2, wp + 1, 0);  // re-enters this procedure
      trace.push_back(3);
      return inner * 10;
    }
    if (m == WM_USER + 2) {
      *handled = true;
      trace.push_back(2);
      return (LRESULT)wp;
    }
    return 0;
  };
  // wParam 4 is sent on as 5, the inner call returns 5, and the outer one multiplies it by 10 to
  // give 50. The trace 1, 2, 3 shows the inner call finishing before the outer one resumes.
  EXPECT_EQ(SendMessageA(window, WM_USER + 1, 4, 0), 50);
  EXPECT_EQ(trace, (std::vector<int>{1, 2, 3}));
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, window, WM_USER, WM_USER + 100, PM_NOREMOVE)) << "nothing was queued";
  EXPECT_EQ(SendMessageA((HWND)0x1234, WM_USER + 1, 0, 0), 0) << "a bad window gets nothing";
}

TEST_F(MessageQueueTest, PostsFromAnotherThreadArriveInOrderAndWakeGetMessage) {
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW);
  Pump();
  constexpr int kCount = 200;
  std::thread poster([&] {
    // The index travels in wParam, so the receiver can check both the count and the order.
    for (int i = 0; i < kCount; ++i) PostMessageA(window, WM_USER + 200, (WPARAM)i, 525);
  });
  std::vector<WPARAM> received;
  MSG msg;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((int)received.size() < kCount && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    // Other messages are taken and ignored, so they can't upset the count.
    if (msg.message == WM_USER + 200) received.push_back(msg.wParam);
  }
  poster.join();
  // Must stop the test on a short count, because the loop below indexes all kCount entries.
  ASSERT_EQ((int)received.size(), kCount);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(received[i], (WPARAM)i);
}

TEST_F(MessageQueueTest, SendFromAnotherThreadRunsOnTheGuiThread) {
  HWND window = MakeWindow(WS_OVERLAPPEDWINDOW);
  Pump();
  std::thread::id ranOn;
  gHook = [&](HWND, UINT m, WPARAM wp, LPARAM, bool* handled) -> LRESULT {
    if (m != WM_USER + 5) return 0;
    *handled = true;
    ranOn = std::this_thread::get_id();
    return (LRESULT)wp * 2;
  };
  std::atomic<LRESULT> result{0};
  std::atomic<bool> done{false};
  // The sender blocks until this thread handles the message, so this thread has to keep peeking.
  // Joining before the loop would leave each waiting for the other.
  std::thread sender([&] {
    result = SendMessageA(window, WM_USER + 5, 21, 0);
    // Set after the result is stored, so once the loop sees done the result is ready. The hook
    // doubles 21 to 42.
    done = true;
  });
  EXPECT_TRUE(PeekUntil([&] { return done.load(); }, nullptr));
  sender.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(MessageQueueTest, CreationSendsItsMessagesInWindowsOrder) {
  HWND window = MakeWindow();
  ASSERT_TRUE(window);
  // Order drops the kinds not listed, so other messages may come in between, but it keeps
  // duplicates: a second WM_SIZE would fail the comparison.
  EXPECT_EQ(Order({WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW, WM_ACTIVATE, WM_SIZE, WM_MOVE}),
            (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SHOWWINDOW, WM_ACTIVATE, WM_SIZE,
                               WM_MOVE}));
  auto sizes = Seen(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  RECT client;
  GetClientRect(window, &client);
  // WM_SIZE carries the client width in the low word and the height in the high word, not the
  // outer window size.
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(client.right, client.bottom));
  EXPECT_EQ(sizes[0].wParam, (WPARAM)SIZE_RESTORED);
  EXPECT_EQ(GetForegroundWindow(), window);
}

TEST_F(MessageQueueTest, CreateFailingInWmCreateGivesNoWindow) {
  gHook = [](HWND, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
    if (m != WM_CREATE) return 0;
    *handled = true;
    // Returning -1 from WM_CREATE refuses the window. The procedure still gets one WM_DESTROY, but
    // creation stops before WM_SIZE.
    return -1;
  };
  HWND window = MakeWindow();
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(Seen(WM_DESTROY).size(), 1u);
  EXPECT_TRUE(Seen(WM_SIZE).empty());
}

TEST_F(MessageQueueTest, CloseThroughTheDefaultProcedureDestroysAndDropsQueuedMessages) {
  HWND window = MakeWindow();
  Pump();
  PostMessageA(window, WM_USER + 9, 0, 0);
  // Cleared after creation and before the close, so only the teardown messages are compared.
  gSeen.clear();
  // No hook is set, so WM_CLOSE reaches DefWindowProcA, which destroys the window before this call
  // returns.
  SendMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(Order({WM_CLOSE, WM_DESTROY, WM_NCDESTROY}), (std::vector<UINT>{WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
  Pump();
  EXPECT_TRUE(Seen(WM_USER + 9).empty()) << "posted messages of a destroyed window are dropped";
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
}

TEST_F(MessageQueueTest, PaintIsMadeUpWhenTheQueueIsEmptyUntilValidated) {
  HWND window = MakeWindow();
  // There is no Pump first, because it would dispatch and validate the initial paint that this
  // test needs pending.
  PostMessageA(window, WM_USER + 1, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u) << "posted messages before paint";
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, window);
  // PM_REMOVE doesn't use up a paint: it is made again while any part of the window is invalid.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT) << "not validated yet";
  DispatchMessageA(&msg);  // DefWindowProcA validates
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  InvalidateRect(window, nullptr, FALSE);
  gSeen.clear();
  // The paint goes straight to the procedure, where the default handling validates the window, so
  // the peek after it finds nothing.
  UpdateWindow(window);
  EXPECT_EQ(Seen(WM_PAINT).size(), 1u) << "UpdateWindow paints at once";
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, TranslateMessageQueuesTheCharacterNext) {
  // An expected value of 0 means that the key makes no character.
  struct Case {
    int key;
    bool shift;
    WPARAM expected;
  };
  const Case cases[] = {{'A', false, 'a'}, {'A', true, 'A'}, {'1', true, '!'}, {VK_OEM_2, false, '/'},
                        {VK_RETURN, false, '\r'}, {VK_SPACE, false, ' '}, {VK_F1, false, 0}};
  HWND window = MakeWindow();
  Pump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.shift) TestInjectKey(window, VK_SHIFT, true);
    TestInjectKey(window, c.key, true);
    TestInjectKey(window, c.key, false);
    // Shift is released within the same case, so it can't carry over into the next one.
    if (c.shift) TestInjectKey(window, VK_SHIFT, false);
    gSeen.clear();
    // The injected keys are delivered here, where TranslateMessage turns a key-down into its
    // WM_CHAR.
    Pump();
    auto chars = Seen(WM_CHAR);
    if (c.expected == 0) {
      EXPECT_TRUE(chars.empty());
      continue;
    }
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wParam, c.expected);
    // Matching on the key as well skips the key-down of Shift, which comes first in the shifted
    // cases.
    auto keyDown = std::find_if(gSeen.begin(), gSeen.end(), [&](const SeenMessage& m) {
      return m.message == WM_KEYDOWN && m.wParam == (WPARAM)c.key;
    });
    ASSERT_NE(keyDown, gSeen.end());
    ASSERT_NE(keyDown + 1, gSeen.end());
    // The key-up was already queued when the key-down was translated, so the character has to go
    // ahead of it rather than to the back of the queue.
    EXPECT_EQ((keyDown + 1)->message, (UINT)WM_CHAR) << "the character follows its key-down";
  }
}

}  // namespace
