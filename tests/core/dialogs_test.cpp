// The program's dialogs answered through the scripted message boxes: the quit confirmation
// (OK quits, Cancel resumes what it paused), the version dialog and the error report.
#include "core/dialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/display_mode.h"
#include "core/error_report.h"
#include "core/window_state.h"
#include "platform/encoding.h"
#include "save/system_settings.h"
#include "support/player_state.h"

namespace kirto {
namespace {

using Log = std::vector<std::string>;
// Shared by the callbacks below, which capture nothing and so need a log they can reach by name.
// The order of its entries is part of what the tests check.
Log request_log;

void Note(const char* what, int on) { request_log.push_back(std::string(what) + (on ? " on" : " off")); }

// Takes the place of the real pause requests and records the calls instead of touching sound,
// movies, cursor or clock.
constexpr WindowPauseRequests kLoggedRequests{
    [](int32_t, int32_t on) { Note("music", on); },
    [](int32_t on) { Note("effects", on); },
    [](int32_t on) -> int32_t {
      Note("all sound", on);
      return 1;
    },
    [](int32_t on) -> int32_t {
      Note("mute", on);
      return 1;
    },
    [](int on) { Note("movies", on); },
    [](int on) { Note("cursor", on); },
    [](bool on) { Note("clock", on); },
};

std::string Utf8(const std::string& sjis) { return platform::Cp932ToUtf8(sjis); }

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    GetSystemSettings() = SystemSettings{};
    support::ResetPlayerState();
    request_log.clear();
    SetWindowPauseRequests(&kLoggedRequests);
  }
  // The environment variable, the request table and the pause state outlive the fixture, so they
  // are put back here. Passing nullptr selects the real requests again.
  void TearDown() override {
    ::unsetenv("KIRTO_TEST_MSGBOX");
    SetWindowPauseRequests(nullptr);
    ResetWindowPauseState();
    PauseFlag = 0;
  }
  // Every later message box answers this (past the scripted list, the last answer holds).
  static void Answer(const char* answer) { ::setenv("KIRTO_TEST_MSGBOX", answer, 1); }
};

TEST_F(Dialogs, TheQuitConfirmationQuitsOnOkOnlyAndResumesWhatItPaused) {
  const Log pause{"cursor on", "music on", "effects on", "movies on", "clock on"};
  struct Case {
    // The message box results: 1 is OK and 2 is Cancel.
    const char* answer;
    int result;
  } cases[] = {{"1", 1}, {"2", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Answer(c.answer);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ConfirmQuit(nullptr), c.result);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("終了しますか？"), std::string::npos) << err;
    // Stops the test if the log is too short, because the iterator arithmetic below would
    // otherwise run past its end.
    ASSERT_GE(request_log.size(), pause.size());
    EXPECT_EQ(Log(request_log.begin(), request_log.begin() + static_cast<long>(pause.size())), pause);
    // Everything paused is resumed, the clock last, and the game is no longer paused.
    Log resumed(request_log.begin() + static_cast<long>(pause.size()), request_log.end());
    // Both answers must resume, OK included. The order of these four is left open; the clock's
    // place is checked separately.
    for (const char* what : {"cursor off", "music off", "effects off", "movies off"})
      EXPECT_NE(std::find(resumed.begin(), resumed.end(), what), resumed.end()) << what;
    EXPECT_EQ(resumed.back(), "clock off");
    EXPECT_EQ(PauseFlag, 0);
    // Without this the second case would find the first case's requests at the front of the log.
    request_log.clear();
  }
}

TEST_F(Dialogs, TheVersionDialogShowsItsFixedTextsPausedAndAnswersOne) {
  // Cancel is answered on purpose: the dialog still returns 1, so its result does not depend on
  // the button.
  Answer("2");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ShowVersionDialog(), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[バージョン情報]"), std::string::npos) << err;
  EXPECT_NE(err.find("Execute Program Version  1.0.0.0"), std::string::npos) << err;
  EXPECT_NE(err.find("Script Version  1.0.0.0"), std::string::npos) << err;
  EXPECT_EQ(request_log.front(), "cursor on");
  EXPECT_EQ(request_log.back(), "clock off");
  EXPECT_EQ(PauseFlag, 0);
}

TEST_F(Dialogs, ErrorReportsNameTheirCodeAndCutLongFileNamesAtAWholeCharacter) {
  struct Case {
    uint32_t code;
    const char* file;
    // Held as UTF-8, while ErrorMessageText returns CP932; the comparison converts the result
    // first.
    std::string text;
  } cases[] = {
      {kErrorFileRead, "bgm\\a.ogg", "ファイルの読み込みに失敗しました。\r\n FILENAME : bgm\\a.ogg"},
      {kErrorFileWrite, "save\\s.dat",
       "ファイルの書き込みに失敗しました。\r\n FILENAME : save\\s.dat\r\nディスク容量をチェックして下さい。"},
      {kErrorFileRead, nullptr, "ファイルの読み込みに失敗しました。\r\n FILENAME : "},
      {kErrorSoundInit, "ignored", "サウンドの初期化に失敗しました。サウンドデバイスの動作を確認して下さい。"},
      {0, nullptr, "何らかのエラーが発生しました。"},
      {0x12345, nullptr, "何らかのエラーが発生しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(Utf8(ErrorMessageText(c.code, c.file)), c.text);
  }
  // A name of full-width characters that would pass 259 bytes loses whole characters only.
  std::string long_name;
  // Makes 400 bytes, well past the limit. A cut at an odd place in the name would leave a lone
  // lead byte.
  for (int i = 0; i < 200; ++i) long_name += "\x95\x5C";  // 表: its trail byte is a backslash
  for (uint32_t code : {kErrorFileRead, kErrorFileWrite}) {
    const std::string text = ErrorMessageText(code, long_name.c_str());
    // The limit covers the whole message, not just the name. Two-byte characters may leave one
    // byte of it unused, which is why 258 is accepted as well.
    EXPECT_LE(text.size(), 259u);
    EXPECT_GE(text.size(), 258u);
    EXPECT_NE(Utf8(text).find("表表"), std::string::npos);
    // Half a character would convert to U+FFFD, whose UTF-8 form starts with EF. The Japanese
    // characters in these messages start with other bytes, so finding EF means a bad cut.
    EXPECT_EQ(Utf8(text).find('\xEF'), std::string::npos) << "no replacement character";
  }
  Answer("2");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ShowErrorMessage(kErrorSoundBuffer, nullptr), 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("サウンドバッファの作成に失敗しました。"), std::string::npos);
}

}  // namespace
}  // namespace kirto
