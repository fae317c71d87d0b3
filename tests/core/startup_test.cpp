/*
 * Checks start-up on two levels. The placement, flag and message tests call functions or read
 * constants directly, while the others run the real player on a temporary game folder and judge it
 * by its exit code and error output. Since the player exits with 0 even when it gives up, the
 * message text is what tells the outcomes apart. The lock tests choose the lock folder through
 * KIRTO_TEST_INSTANCE_DIR.
 */
#include "core/startup.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "core/messages.h"
#include "fixture/game_folder.h"
#include "platform/encoding.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "support/player_run.h"

namespace kirto {
namespace {

using platform::RECT;

// The mask keeps a negative y out of x's half: Pack(100, -1) is 0x0064FFFF. The shift is done
// unsigned because x may be negative too.
int32_t Pack(int32_t x, int32_t y) { return static_cast<int32_t>(static_cast<uint32_t>(x) << 16 | (y & 0xFFFF)); }

TEST(Placement, StoredPositionOffTheDesktopIsReplaced) {
  struct Case {
    int32_t stored;
    RECT desktop;
    // The replaced rows fit x = (width - 1024) / 2 and y = (2 * height - 1280) / 5, with negative
    // results raised to 0. A height of 768 gives 256 / 5, cut to 51.
    int32_t expected;
  } cases[] = {
      {0x7FFF7FFF, {0, 0, 1920, 1080}, 0x01C000B0},             // x 448, y 176
      {Pack(-1, 100), {0, 0, 1920, 1080}, 0x01C000B0},          // a negative half
      {Pack(100, -1), {0, 0, 1920, 1080}, 0x01C000B0},
      {Pack(100, 100), {0, 0, 1920, 1080}, Pack(100, 100)},     // on the desktop: kept
      {Pack(1919, 1079), {0, 0, 1920, 1080}, Pack(1919, 1079)},
      {Pack(1920, 10), {0, 0, 1920, 1080}, 0x01C000B0},         // the right edge is off
      {Pack(900, 100), {0, 0, 800, 600}, Pack(0, 0)},           // narrow desktop: x 0, y (1200-1280)/5 < 0
      {Pack(10, 10), {0, 0, 800, 600}, Pack(10, 10)},           // kept whatever the desktop's size
      {0x7FFF7FFF, {0, 0, 1024, 768}, Pack(0, 51)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlaceMainWindow(c.stored, c.desktop), c.expected) << std::hex << c.stored;
  }
}

// The flag is no "6.1 or later" test: 10.0 gives 0, just as 6.0 does.
TEST(Startup, NewerSystemFlag) {
  struct Case {
    platform::DWORD major, minor;
    int flag;
  } cases[] = {{6, 0, 0}, {10, 0, 0}, {6, 1, 1}, {6, 2, 1}, {6, 3, 1}, {5, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(ComputeNewerSystemFlag(c.major, c.minor), c.flag) << c.major << "." << c.minor;
}

TEST(Startup, MissingScenarioEndsWithTheSystemFileMessage) {
  fixture::GameFolder game;
  auto run = testing::RunPlayer(game.path());
  EXPECT_EQ(run.exit_code, 0);
  std::string text = platform::Cp932ToUtf8(kMessageSystemFilesFailed);
  EXPECT_NE(run.err.find("[KIRTO]: " + text), std::string::npos) << run.err;
  // Pins the wording itself, because the search above takes its text from the same constant that
  // is under test.
  EXPECT_EQ(text, "システムファイルの読み込みに失敗しました。");
}

TEST(Startup, MessageTextsAreTheSystemsOwn) {
  struct Case {
    const char* sjis;
    const char* utf8;
  } cases[] = {
      {kMessageOtherUser, "別のユーザーが起動中です。ユーザーを切り替えて終了させてから起動して下さい。"},
      {kMessageGameIniFailed, "設定ファイルの読み込みに失敗しました。"},
      {kMessageWindowFailed, "ウィンドウ作成エラー"},
      {kMessageSaveTooNew,
       "セーブデータのバージョンが現在のシナリオバージョンよりも新しいため、正常にロード出来ませんでした。"
       "一旦ゲームを終了します。\n以前のアップデートを実行してから再度ゲームを起動して下さい。"},
      {kInstanceMutexName, "Global\\KIRTOSYS"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Cp932ToUtf8(c.sjis), c.utf8);
}

platform::LRESULT QuietProc(platform::HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp) {
  return platform::DefWindowProc(w, m, wp, lp);
}

TEST(Startup, SecondInstanceRaisesTheFirstAndExits) {
  // The child gets this same folder below, so both processes compete for one lock.
  auto instance_dir = testing::InstanceFolderForTest() / "second";
  std::filesystem::create_directories(instance_dir);
  setenv("KIRTO_TEST_INSTANCE_DIR", instance_dir.c_str(), 1);

  // This process is the first instance: it holds the lock and a window of the class.
  ASSERT_EQ(AcquireSingleInstance(), 1);
  platform::WNDCLASSEX wc;
  wc.lpfnWndProc = QuietProc;
  wc.lpszClassName = kWindowClassName;
  ASSERT_TRUE(platform::RegisterClassEx(wc));
  auto window = platform::CreateWindowEx(0, kWindowClassName, "", kMainWindowStyle, 0, 0, 100, 100, nullptr, nullptr,
                                         nullptr, nullptr);
  ASSERT_NE(window, nullptr);

  fixture::GameFolder game;
  // RunPlayer returns only after the child has ended, so it runs on its own thread while this one
  // keeps handling messages for the window.
  std::thread second([&] {
    auto run = testing::RunPlayer(game.path(), {{"KIRTO_TEST_INSTANCE_DIR", instance_dir.string()}});
    EXPECT_EQ(run.exit_code, 0);
    // It never got as far as the scenario.
    EXPECT_EQ(run.err.find("KIRTO]"), std::string::npos) << run.err;
  });
  // The time limit turns a raise request that never comes into a failed check. PeekMessage does
  // not block, so the limit is tested between polls.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  platform::MSG msg;
  while (platform::GetRaiseRequestCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    while (platform::PeekMessage(&msg, nullptr, 0, 0, platform::PM_REMOVE)) platform::DispatchMessage(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Joining first means the exact count of 1 is read after the child has exited.
  second.join();
  EXPECT_EQ(platform::GetRaiseRequestCount(), 1);
  platform::DestroyWindow(window);
  platform::CloseHandle(InstanceMutex);
}

}  // namespace
}  // namespace kirto

namespace kirto {
namespace {

TEST(Startup, NoInstanceLockAndNoWindowShowsTheOtherUserMessage) {
  fixture::GameFolder game;
  // A plain file where the lock folder should be: the lock cannot be created at all.
  game.Write("not-a-folder", "x");
  auto run = testing::RunPlayer(game.path(), {{"KIRTO_TEST_INSTANCE_DIR", game.Resolve("not-a-folder").string()}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.err.find("[KIRTO]: " + platform::Cp932ToUtf8(kMessageOtherUser)), std::string::npos) << run.err;
  // The folder holds no scenario, so a player that went on past the lock would show this second
  // message as well.
  EXPECT_EQ(run.err.find(platform::Cp932ToUtf8(kMessageSystemFilesFailed)), std::string::npos);
}

}  // namespace
}  // namespace kirto
