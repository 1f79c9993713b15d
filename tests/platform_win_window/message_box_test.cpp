// MessageBoxA: the scripted answerer (any thread), the headless first-button answer, the stderr echo.
#include <csignal>
#include <thread>

#include "platform/win/log_echo.h"
#include "platform/win/message_box.h"
#include "platform/win/stop_signals.h"
#include "tests/platform_win_window/window_fixture.h"

namespace {

class MessageBoxTest : public WindowTest {};

// The answerer stays installed for both calls, so the box raised on the worker thread goes through
// the same lambda as the one raised here.
TEST_F(MessageBoxTest, AnswererSeesTheBoxAndChoosesTheButton) {
  struct Asked {
    HWND owner;
    std::string text, caption;
    UINT type;
  };
  std::vector<Asked> asked;
  SetMessageBoxAnswerer([&](HWND owner, const char* text, const char* caption, UINT type) {
    asked.push_back({owner, text, caption, type});
    return IDNO;
  });
  HWND window = MakeWindow();
  EXPECT_EQ(MessageBoxA(window, "終了しても、よろしいですか？", "QZ Player 2022.0219", MB_YESNO | MB_ICONQUESTION),
            IDNO);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].owner, window);
  EXPECT_EQ(asked[0].text, "終了しても、よろしいですか？") << "the answerer gets the CP932 bytes";
  EXPECT_EQ(asked[0].caption, "QZ Player 2022.0219");
  EXPECT_EQ(asked[0].type, (UINT)(MB_YESNO | MB_ICONQUESTION));

  int fromThread = 0;
  // The join makes the worker's writes to fromThread and asked visible here, so neither needs a
  // lock.
  std::thread worker([&] { fromThread = MessageBoxA(nullptr, "loader", "ERROR", MB_OK); });
  worker.join();
  // IDNO comes back although an MB_OK box has no such button: the answerer's value is returned as
  // it is, not checked against the type.
  EXPECT_EQ(fromThread, IDNO);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].owner, nullptr);
}

TEST_F(MessageBoxTest, ScriptedBoxesAnswerInOrderThenWithTheFirstButton) {
  {
    // The inner scope matters: the destructor runs at its closing brace, and the second half of
    // the test depends on what that leaves behind. Answers leave the queue in the order they went
    // in, whichever thread asks.
    ScriptedMessageBoxes boxes;
    boxes.Queue(IDNO);
    boxes.Queue(IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "a", "c", MB_YESNO), IDNO);
    int fromThread = 0;
    std::thread worker([&] { fromThread = MessageBoxA(nullptr, "b", "c", MB_OKCANCEL); });
    worker.join();
    EXPECT_EQ(fromThread, IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, "c", "c", MB_YESNO), IDYES) << "an empty queue takes the first button";
    // Shown lists the third box too, though no queued answer was left for it.
    auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].text, "b");
    EXPECT_EQ(shown[1].type, (UINT)MB_OKCANCEL);
  }
  bool asked = false;
  // The comma expression sets the flag and then returns IDOK. Constructing the scripted boxes
  // replaces this lambda, and destroying them clears the answerer instead of restoring it, so the
  // flag stays false.
  SetMessageBoxAnswerer([&](HWND, const char*, const char*, UINT) { return asked = true, IDOK; });
  { ScriptedMessageBoxes boxes; }
  MessageBoxA(nullptr, "d", "c", MB_OK);
  EXPECT_FALSE(asked) << "a scripted answerer removes itself, leaving none";
}

TEST_F(MessageBoxTest, HeadlessAnswersWithTheFirstButtonAtOnce) {
  struct Case {
    UINT type;
    int answer;
  };
  // With no answerer installed, only the button set counts. MB_YESNO with MB_DEFBUTTON2 still
  // gives IDYES, although the default button would be No, and the icon bits change nothing.
  const Case cases[] = {{MB_OK, IDOK},          {MB_OKCANCEL, IDOK},          {MB_YESNO, IDYES},
                        {MB_YESNOCANCEL, IDYES}, {MB_RETRYCANCEL, IDRETRY},    {MB_ABORTRETRYIGNORE, IDABORT},
                        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, IDYES},    {MB_OK | MB_ICONERROR, IDOK}};
  for (const Case& c : cases) EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer) << c.type;
}

// A player closing on Ctrl+C or SIGTERM waits for no answer: the box takes its first button, and the
// signal is left for the message pump, which closes the window.
TEST_F(MessageBoxTest, AStopSignalAnswersWithTheFirstButton) {
  ScriptedMessageBoxes boxes;
  // IDNO differs from the first button of MB_YESNO, so the IDYES below can't have come from the
  // script.
  boxes.Queue(IDNO);
  // The handler has to be in place before raise, or SIGTERM's default action would end the test
  // process.
  CatchStopSignals();
  raise(SIGTERM);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "終了しても、よろしいですか？", "QZ Player 2022.0219", MB_YESNO), IDYES);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("QZ Player 2022.0219"), std::string::npos)
      << "still echoed";
  EXPECT_TRUE(boxes.Shown().empty()) << "nobody was asked";
  // Taking the signal clears it. The queued IDNO was not used up by the first box, so the next one
  // receives it.
  EXPECT_TRUE(TakeStopSignal());
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), IDNO) << "answered again once the signal is taken";
}

// A line the log repeated is counted before a box's echo, so the terminal reads in order.
TEST_F(MessageBoxTest, TheLogsRepeatCountComesBeforeTheBox) {
  SetMessageBoxAnswerer([](HWND, const char*, const char*, UINT) { return IDOK; });
  // Writes out any repeat count still held from earlier lines before the capture starts, since the
  // comparison below is exact.
  FlushLogEcho();
  testing::internal::CaptureStderr();
  EchoLogLine("load failed");
  // The second identical line is held back as a count, and the box makes that count appear: two
  // equal lines give one line and "(repeated 1 times)".
  EchoLogLine("load failed");
  MessageBoxA(nullptr, "text", "caption", MB_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "load failed\n(repeated 1 times)\n[caption] text\n");
}

TEST_F(MessageBoxTest, EveryBoxIsEchoedToStderrInUtf8) {
  SetMessageBoxAnswerer([](HWND, const char*, const char*, UINT) { return IDOK; });
  testing::internal::CaptureStderr();
  MessageBoxA(nullptr, "初期化に失敗しました。", "QZ Player 2022.0219", MB_OK);
  std::string echoed = testing::internal::GetCapturedStderr();
  // The box text is passed as CP932 bytes, so finding the u8 literal shows that the echo converted
  // it. The cast is needed because char8_t is a distinct type from char.
  EXPECT_NE(echoed.find(reinterpret_cast<const char*>(u8"初期化に失敗しました。")), std::string::npos) << echoed;
  EXPECT_NE(echoed.find("QZ Player 2022.0219"), std::string::npos);
}

// The buttons carry the labels a Japanese system shows, and the ids the engine compares stay.
TEST_F(MessageBoxTest, ButtonsAreLabelledInJapaneseAndReturnTheirIds) {
  // In the table below, the outer u8 calls this lambda and the inner one is the literal prefix.
  auto u8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
  using Buttons = std::vector<std::pair<int, std::string>>;
  struct Case {
    UINT type;
    Buttons buttons;
  };
  const Case cases[] = {
      {MB_OK, {{IDOK, "OK"}}},
      {MB_OKCANCEL, {{IDOK, "OK"}, {IDCANCEL, u8(u8"キャンセル")}}},
      {MB_YESNO | MB_ICONQUESTION, {{IDYES, u8(u8"はい")}, {IDNO, u8(u8"いいえ")}}},
      {MB_YESNOCANCEL, {{IDYES, u8(u8"はい")}, {IDNO, u8(u8"いいえ")}, {IDCANCEL, u8(u8"キャンセル")}}},
      {MB_RETRYCANCEL, {{IDRETRY, u8(u8"再試行")}, {IDCANCEL, u8(u8"キャンセル")}}},
      {MB_ABORTRETRYIGNORE, {{IDABORT, u8(u8"中止")}, {IDRETRY, u8(u8"再試行")}, {IDIGNORE, u8(u8"無視")}}},
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBoxButtons(c.type), c.buttons) << c.type;
}

}  // namespace
