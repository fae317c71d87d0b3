// The effect plug-in host with the sample plug-ins: registration, negotiation, the
// information exchange, the cross-fade drawn from memory and from texture lists, the end,
// and the device-reset hooks. A red old scene and a blue new one, on the virtual clock.
#include "graphics/effects/effect_plugins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/config_files.h"
#include "fixture/game_folder.h"
#include "graphics/frame/scene_fixture.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/screen_tiles.h"
#include "graphics/scene/transition.h"
#include "platform/library.h"
#include "support/player_state.h"

namespace kirto {
namespace {

using testscene::SceneTest;

// Fixture for tests that load real sample libraries through the plug-in host. The tests check two
// sides: the log that the sample itself keeps, and the pixels in the back buffer. The old scene is
// pure red and the live one pure blue, so a pixel's red and blue parts show directly how far the
// fade has gone.
class EffectPluginTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    previous_ = std::filesystem::current_path();
    for (const char* name : {"memory_cross_fade", "memory_cross_fade_stay", "recorder", "texture_list", "wrong_version",
                             "no_caps"}) {
      // The copies end in .so although several tests register a .dll name; those tests rely on the
      // host finding the .so for it.
      std::filesystem::copy_file(std::string(KIRTO_SAMPLE_PLUGINS) + name + ".so", game_.path() / (std::string(name) + ".so"));
    }
    std::filesystem::current_path(game_.path());
    support::ResetGameFolderState();
    // The order matters here: red must be rendered and snapshotted before it is deleted, so that
    // it remains as the old scene. Blue is added afterwards and is therefore the live scene.
    GraphicObject* red = AddPicture(std::vector<uint32_t>(1024 * 640, 0xFFFF0000), 1024, 640, 10, 0, 0);
    RenderFrame(0, 1, 0);
    SnapshotObjects();
    DeleteObject(red);
    AddPicture(std::vector<uint32_t>(1024 * 640, 0xFF0000FF), 1024, 640, 11, 0, 0);
  }
  void TearDown() override {
    // A running effect is ended first, while its library is still loaded, because ending calls
    // into the plug-in. After that the test's own handles can go.
    if (GetTransitionState().kind != 0) EndTransition();
    for (platform::HMODULE m : held_) platform::FreeLibrary(m);
    SceneTest::TearDown();
    std::filesystem::current_path(previous_);
  }

  // The plug-in held open by the test as well, so that its log outlives the host's unloads;
  // its log and settings cleared.
  platform::HMODULE Hold(const char* name) {
    // This load and the host's later one share a single library instance, so calls made by the
    // host show up in the log read through this handle.
    platform::HMODULE m = platform::LoadGameLibrary(".\\", name);
    EXPECT_NE(m, nullptr) << platform::GetLastLibraryError();
    held_.push_back(m);
    reinterpret_cast<void (*)()>(platform::GetProcAddress(m, "SampleReset"))();
    return m;
  }
  static void Set(platform::HMODULE m, const char* key, uint32_t value) {
    reinterpret_cast<void (*)(const char*, uint32_t)>(platform::GetProcAddress(m, "SampleSet"))(key, value);
  }
  static std::string Log(platform::HMODULE m) {
    return reinterpret_cast<const char* (*)()>(platform::GetProcAddress(m, "SampleLog"))();
  }
  // Rows are 1024 pixels wide, so (500, 300) is element 300 * 1024 + 500 = 307700.
  uint32_t Pixel(int x, int y) { return BackBuffer()[static_cast<size_t>(y) * 1024 + static_cast<size_t>(x)]; }
  static int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }
  static int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }

  fixture::GameFolder game_;
  std::filesystem::path previous_;
  std::vector<platform::HMODULE> held_;
};

TEST_F(EffectPluginTest, MemoryCrossFadeIsHalfWayAtHalfItsDuration) {
  platform::HMODULE m = Hold("memory_cross_fade.so");
  ASSERT_TRUE(RegisterEffectPlugin(0, "memory_cross_fade.dll"));
  // Registration loads the library just long enough to negotiate the mode, then frees it. That is
  // why the log below holds two SetMode calls: one from registering, one from starting.
  EXPECT_EQ(GetEffectPluginSlot(0).module, nullptr) << "unloaded until it is started";
  const int32_t start = StartEffectPlugin(0, 400, 0);
  ASSERT_EQ(CurrentEffectPlugin(), 0);  // the start time itself may be 0 on the virtual clock
  EXPECT_EQ(GetTransitionState().kind, kTransitionPlugin);
  // 200 of 400 is half the duration, so both colours should stand near 255 / 2; the tolerance of 2
  // absorbs rounding. The result is 0 while the effect runs and 1 once its time has passed, as at
  // 401.
  ASSERT_EQ(UpdateTransition(start, start + 200), 0);
  for (auto [x, y] : {std::pair{0, 0}, {500, 300}, {1023, 639}}) {
    EXPECT_NEAR(Blue(Pixel(x, y)), 127, 2) << x << "," << y;
    EXPECT_NEAR(Red(Pixel(x, y)), 128, 2) << x << "," << y;
  }
  EXPECT_EQ(UpdateTransition(start, start + 401), 1);
  EndTransition();
  // A second end must not reach the plug-in again: the log holds a single End.
  EndTransition();
  EXPECT_EQ(Log(m), "SetMode(1,256,65536) SetMode(1,256,65536) Start(400) End ");
  EXPECT_EQ(GetEffectPluginSlot(0).module, nullptr);
  EXPECT_EQ(CurrentEffectPlugin(), -1);
  EXPECT_EQ(Blue(Pixel(500, 300)), 255) << "the live scene after the end";
}

TEST_F(EffectPluginTest, StayLoadedCapsKeepTheLibrary) {
  platform::HMODULE m = Hold("memory_cross_fade_stay.so");
  ASSERT_TRUE(RegisterEffectPlugin(3, "memory_cross_fade_stay.dll"));
  EXPECT_NE(GetEffectPluginSlot(3).module, nullptr);
  for (int run = 0; run < 2; ++run) {
    StartEffectPlugin(3, 100, 0);
    ASSERT_EQ(CurrentEffectPlugin(), 3);
    EndTransition();
    EXPECT_NE(GetEffectPluginSlot(3).module, nullptr);
  }
  // The first SetMode comes from registration. Both runs then negotiate again before Start, even
  // though the library was never unloaded in between.
  EXPECT_EQ(Log(m), "SetMode(1,256,65536) SetMode(1,256,65536) Start(100) End SetMode(1,256,65536) Start(100) End ");
  UnloadAllEffectPlugins();
  EXPECT_EQ(GetEffectPluginSlot(3).module, nullptr);
  EXPECT_EQ(GetEffectPluginSlot(3).name[0], '\0');
}

TEST_F(EffectPluginTest, OffersMoveOnByTheRefusedType) {
  platform::HMODULE m = Hold("recorder.so");
  // Two source types (8, 1), two second types (1024, 256) and two work types (0x80000, 0x10000)
  // are on offer, and the larger of each pair is tried first. SetMode answers 0 to accept, or
  // names the type it refuses. Answer 0x80000 moves the work type to 65536, answer 8 moves the
  // source to 1, the default answer 1024 moves the second type to 256, and the fourth offer is
  // accepted. A type that has moved on stays there for later offers.
  Set(m, "caps", 8 | 1 | 1024 | 256 | 0x80000 | 0x10000);
  Set(m, "mode-default", 1024);                 // a refused second type: the next second
  Set(m, "mode:8,1024,524288", 0x80000);        // a refused work type: the next work type
  Set(m, "mode:8,1024,65536", 8);               // a refused source: the next source
  Set(m, "mode:1,256,65536", 0);
  ASSERT_TRUE(RegisterEffectPlugin(0, "recorder.so"));
  EXPECT_EQ(Log(m), "GetCaps SetMode(8,1024,524288) SetMode(8,1024,65536) SetMode(1,1024,65536) SetMode(1,256,65536) ");
  EXPECT_EQ(GetEffectPluginSlot(0).sourceType, 1u);
  EXPECT_EQ(GetEffectPluginSlot(0).secondType, 256u);
  EXPECT_EQ(GetEffectPluginSlot(0).workType, 0x10000u);
}

TEST_F(EffectPluginTest, RegistrationFailuresLeaveTheSlotEmpty) {
  platform::HMODULE m = Hold("recorder.so");
  // 7 is none of the types offered, so there is nothing to move on from and negotiation stops
  // after one SetMode.
  Set(m, "mode-default", 7);  // every offer refused
  EXPECT_FALSE(RegisterEffectPlugin(1, "recorder.so"));
  EXPECT_EQ(Log(m), "GetCaps SetMode(1,256,65536) ");
  EXPECT_FALSE(RegisterEffectPlugin(1, "wrong_version.dll"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(RegisterEffectPlugin(1, "no_caps.dll"));
  const std::string boxes = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(boxes.find("error message"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("GetCaps"), std::string::npos) << "the lookup's own text: " << boxes;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(RegisterEffectPlugin(1, "missing.dll"));
  EXPECT_FALSE(RegisterEffectPlugin(1, "../recorder.so"));
  EXPECT_FALSE(RegisterEffectPlugin(1, "sub/recorder.so"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a library that cannot be opened shows nothing";
  EXPECT_EQ(GetEffectPluginSlot(1).name[0], '\0');
  EXPECT_EQ(StartEffectPlugin(1, 100, 0), 0) << "an empty slot starts nothing";
  EXPECT_EQ(StartEffectPlugin(16, 100, 0), 0);
  EXPECT_EQ(StartEffectPlugin(-1, 100, 0), 0);
  // A returned 0 does not prove refusal, since a start time may also be 0; the unchanged
  // transition kind does.
  EXPECT_EQ(GetTransitionState().kind, 0u);
}

// The host first calls AdvInfo with code 0, and the bits of the answer choose which codes follow.
// 0xF selects 1, 2, 4 and 8, while 0x10 lies outside them and selects nothing.
TEST_F(EffectPluginTest, AdvInfoDeliversEachCodeAtMostOnce) {
  struct Case {
    uint32_t answer;
    const char* calls;
  } cases[] = {
      {0, "AdvInfo(0,null) "},
      {0x10, "AdvInfo(0,null) "},
      {0xF, "AdvInfo(0,null) AdvInfo(1) AdvInfo(2) AdvInfo(4) screen(1024,640) AdvInfo(8) "},
  };
  std::vector<int32_t> variables(2000);
  SetEffectPluginVariables(variables.data());
  platform::HMODULE m = Hold("recorder.so");
  ASSERT_TRUE(RegisterEffectPlugin(0, "recorder.so"));
  for (const Case& c : cases) {
    Set(m, "adv", c.answer);
    reinterpret_cast<void (*)()>(platform::GetProcAddress(m, "SampleReset"))();
    // SampleReset drops the log of the registration or the previous case, but the settings go with
    // it, so the answer has to be set after it.
    Set(m, "adv", c.answer);
    StartEffectPlugin(0, 100, 0);
    ASSERT_EQ(CurrentEffectPlugin(), 0);
    EXPECT_EQ(Log(m), std::string("SetMode(1,256,65536) ") + c.calls + "Start(100) ") << c.answer;
    EndTransition();
  }
  // The host was handed a bare pointer into the vector, so it is taken back before the vector is
  // destroyed.
  SetEffectPluginVariables(nullptr);
}

TEST_F(EffectPluginTest, RefusedStartEndsThePluginAtOnce) {
  platform::HMODULE m = Hold("recorder.so");
  ASSERT_TRUE(RegisterEffectPlugin(0, "recorder.so"));
  // A nonzero answer from Start means refusal. End is still called, and no transition remains
  // active.
  Set(m, "start", 5);
  StartEffectPlugin(0, 100, 0);
  EXPECT_EQ(CurrentEffectPlugin(), -1);
  EXPECT_EQ(GetTransitionState().kind, 0u);
  EXPECT_EQ(Log(m), "GetCaps SetMode(1,256,65536) SetMode(1,256,65536) AdvInfo(0,null) Start(100) End ");
}

TEST_F(EffectPluginTest, DeviceResetEndsAndRestartsThePlugin) {
  platform::HMODULE m = Hold("memory_cross_fade.so");
  ASSERT_TRUE(RegisterEffectPlugin(0, "memory_cross_fade.so"));
  const int32_t start = StartEffectPlugin(0, 400, 0);
  ASSERT_EQ(CurrentEffectPlugin(), 0);  // the start time itself may be 0 on the virtual clock
  // Releasing the tiles sends End and restoring them sends Start with the same duration, without a
  // new SetMode. Time still counts from the original start, so 200 is again the half-way point.
  ReleaseScreenTiles();
  ASSERT_TRUE(RestoreScreenTiles());
  EXPECT_EQ(Log(m), "SetMode(1,256,65536) SetMode(1,256,65536) Start(400) End Start(400) ");
  ASSERT_EQ(UpdateTransition(start, start + 200), 0);
  EXPECT_NEAR(Blue(Pixel(500, 300)), 127, 2) << "the scenes kept in memory across the reset";
}

TEST_F(EffectPluginTest, TextureListsCoverTheWholeScreen) {
  platform::HMODULE m = Hold("texture_list.so");
  ASSERT_TRUE(RegisterEffectPlugin(0, "texture_list.so"));
  const int32_t start = StartEffectPlugin(0, 400, 0);
  ASSERT_EQ(CurrentEffectPlugin(), 0);  // the start time itself may be 0 on the virtual clock
  // The logged pair matches the default list's 12 entries and the bottom edge of its last one,
  // 640.
  EXPECT_EQ(Log(m), "Start(12,640) ");
  ASSERT_EQ(UpdateTransition(start, start + 100), 0);
  // The mask drops alpha. Rows 0 and 639 would expose a list that stops short of the screen's
  // edge.
  for (int y : {0, 300, 613, 614, 639}) EXPECT_EQ(Pixel(700, y) & 0xFFFFFF, 0xFF0000u) << "old scene at row " << y;
  ASSERT_EQ(UpdateTransition(start, start + 300), 0);
  for (int y : {0, 300, 614, 639}) EXPECT_EQ(Pixel(1023, y) & 0xFFFFFF, 0x0000FFu) << "new scene at row " << y;
  EndTransition();
  EXPECT_EQ(Log(m), "Start(12,640) End ");
}

// Every module name goes into slot 0, each replacing the one before.
TEST_F(EffectPluginTest, GameIniModulesRegisterIntoTheFirstSlot) {
  // GameIni is shared by the whole process, so the saved copy goes back right after registration.
  const GameIniRecord kept = GameIni;
  GameIni = GameIniRecord{};
  std::strcpy(GameIni.modules[0], "recorder.dll");
  std::strcpy(GameIni.modules[4], "memory_cross_fade.dll");
  std::strcpy(GameIni.modules[7], "missing.dll");
  RegisterGameIniEffectPlugins();
  GameIni = kept;
  // A failed load does not bring back the module registered before it; the slot is left empty.
  EXPECT_STREQ(GetEffectPluginSlot(0).name, "");  // the last name could not be loaded
  GameIni = GameIniRecord{};
  std::strcpy(GameIni.modules[0], "recorder.dll");
  std::strcpy(GameIni.modules[4], "memory_cross_fade.dll");
  RegisterGameIniEffectPlugins();
  GameIni = kept;
  EXPECT_STREQ(GetEffectPluginSlot(0).name, "memory_cross_fade.dll");
  // Positions 4 and 7 in the module list do not select slots 4 and 7.
  for (int slot = 1; slot < kEffectPluginSlots; ++slot) EXPECT_EQ(GetEffectPluginSlot(slot).name[0], '\0') << slot;
}

TEST(PluginTextureListTest, CopiesAreOneBlockOfTheListsSize) {
  const PluginTextureList& list = DefaultPluginTextureList();
  PluginTextureList* copy = CopyPluginTextureList(&list);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->count, 12);
  // The entries directly follow the header in the same allocation, so one free releases both and
  // the pointer must refer to the copy, not the source.
  EXPECT_EQ(reinterpret_cast<char*>(copy->entries), reinterpret_cast<char*>(copy) + sizeof(PluginTextureList));
  EXPECT_EQ(copy->entries[11].screenBottom, 640);
  EXPECT_FLOAT_EQ(copy->entries[11].bottomV, 0.5f);
  FreePluginTextureList(copy);
  // A negative count, or a positive count without entries, yields null instead of a partial copy.
  PluginTextureList bad{-1, 256, nullptr};
  EXPECT_EQ(CopyPluginTextureList(&bad), nullptr);
  PluginTextureList missing{3, 256, nullptr};
  EXPECT_EQ(CopyPluginTextureList(&missing), nullptr);
}

}  // namespace
}  // namespace kirto
