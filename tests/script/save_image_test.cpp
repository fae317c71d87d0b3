// The save image and the slot files on a real object list and real text boxes: the round
// trip, the quick save, the version gate, damaged slots and the slot queries.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "common/game_folder.h"
#include "graphics/effects/particles.h"
#include "graphics/effects/weather.h"
#include "graphics/scene/graphic_object.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "platform/file_time.h"
#include "save/system_settings.h"
#include "script/save_image.h"
#include "script/script_harness.h"
#include "text/atlas_fixture.h"
#include "text/text_box.h"
#include "ui/backlog.h"
#include "ui/backlog_screen.h"
#include "ui/button_set.h"
#include "ui/hit_regions.h"
#include "ui/hover_area.h"
#include "ui/message_window.h"
#include "ui/slider.h"
#include "ui/slider_state.h"

namespace kirto {
namespace {

namespace fs = std::filesystem;
using testing::LoadSource;
using testing::RunToWait;

// Puts a small game scene into a save image, damages or replaces the live state, restores it and
// compares the result. The fixture owns a private save folder and builds the object list, text
// system and a tiny scenario for each test; a shared scene helper then supplies two objects, a
// text box and some variables. A build has to come before a slot write, because the slot file
// starts with the current image. Many tests patch words in the image or file, using offsets
// counted from its start or its end, so a change of layout shows up here first.
constexpr uint32_t kRed[4] = {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000};

class SaveImageTest : public testtext::AtlasTest {
 protected:
  // The base fixture comes up first and goes down last. The save folder is set before the save
  // state is reset, and the scenario is loaded last, once the object list and text system it runs
  // on exist.
  void SetUp() override {
    AtlasTest::SetUp();
    support::ResetPlayerState();
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = fs::temp_directory_path() / ("kirto_save_" + std::to_string(::getpid()));
    // Removes what an earlier run with the same process id may have left. A stray slot file would
    // upset tests that expect an empty folder, such as the newest-slot search that must start at
    // -1.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::string save = folder_.string() + "/";
    support::ResetGameFolderState(save.c_str());
    InitObjectList();
    InitTextSystem();
    ResetSaveImageState();
    // Text ids 5 and 6 are the ones the tests build images at. A slot whose text id the loaded
    // scenario lacks is refused, so id 5 has to be here for the loads to work.
    ASSERT_TRUE(LoadSource("0x01030D02 5\n0x01030D02 6\nquit\n"));
  }
  // Button sets and hit regions come from single tests, not from SetUp, so they are cleared here
  // for all. The sets go while the objects their buttons show still exist.
  void TearDown() override {
    for (int32_t i = 0; i < kButtonSetSlotCount; ++i) DeleteButtonSet(i);
    DeleteAllHitRegions();
    ShutdownTextSystem();
    ShutdownObjectList();
    support::ResetPlayerState();
    FreeScenario();
    support::ResetGameFolderState();
    fs::remove_all(folder_);
    AtlasTest::TearDown();
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // A file that is missing gives an empty vector rather than a failure, so a size comparison in
  // the caller is what reports it.
  std::vector<uint8_t> Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Opening the stream cuts an existing file to nothing, so the bytes replace the slot whole. The
  // stream closes on return, and the next load sees all of them.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream out(Path(name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // A scene of two colour objects and a box outside the message windows with a colour run.
  void MakeScene() {
    // The last two arguments are layer and id: object 7 on layer 5, object 8 on layer 10. A failed
    // ASSERT leaves only this helper, and the calling test carries on.
    ASSERT_NE(AddColorObject(0x13010005u, 0xFF102030u, 5, 7), 0u);
    ASSERT_NE(AddColorObject(0x13010005u, 0x80FF0000u, 10, 8), 0u);
    FindObjectById(7)->live.x = 40;
    TextBoxDefinition d;
    d.id = 30;
    d.width = 400;
    d.height = 100;
    d.pitch = d.linePitch = d.size = 28;
    // The box's own colours are white, so a red glyph after a load can only come from the saved
    // colour of that glyph.
    for (uint32_t& c : d.textColours) c = 0xFFFFFF;
    ASSERT_GE(AddTextBox(d, 0), 0);
    TextBox* box = FindTextBox(30);
    // "AB" fills text positions 0 and 1 in the box's colours; the red C lands at position 2, which
    // is the index the round-trip test reads.
    PutTextBoxString(box, "AB", 0);
    PutTextBoxByte(box, 'C', kRed);
    (*GetVariableTable(1))[3] = 33;
    (*GetVariableTable(3))[4] = 44;
    ResultRegister = 9;
  }
  // Reads one 32-bit word of the core block. The image opens with two sizes, B and T, followed by
  // blocks of those lengths, so with B = 100 and T = 60 the core starts at 168 and word 2 lies at
  // 176. The signed result lets words such as 0x80030001 compare with an int32_t. The image must
  // be complete, since no bound is checked.
  static int32_t Core(const std::vector<uint8_t>& image, int word) {
    size_t core = 8 + LoadLe32(image.data()) + LoadLe32(image.data() + 4);
    return static_cast<int32_t>(LoadLe32(image.data() + core + 4 * static_cast<size_t>(word)));
  }
  // Finds the word through B and T in the same buffer, so these must still be intact. It works on
  // the bytes of a slot file as well, because the file begins with the image.
  static void SetCore(std::vector<uint8_t>& image, int word, uint32_t v) {
    size_t core = 8 + LoadLe32(image.data()) + LoadLe32(image.data() + 4);
    StoreLe32(image.data() + core + 4 * static_cast<size_t>(word), v);
  }
  fs::path folder_;
};

// Every value is altered between save and load, so one that the load failed to restore would still
// show its altered state.
TEST_F(SaveImageTest, ASlotRestoresVariablesObjectsAndBoxes) {
  MakeScene();
  ASSERT_EQ(BuildSaveImage(5), 1);
  ASSERT_EQ(SaveSlot(3), 1);
  (*GetVariableTable(1))[3] = 0;
  (*GetVariableTable(3))[4] = 0;
  ResultRegister = 0;
  FindObjectById(7)->live.x = 300;
  AddColorObject(0x13010005u, 0xFF000000u, 6, 99);
  ClearTextBox(FindTextBox(30));
  // This second build makes 6 the current text id, so reading 5 after the load proves that the id
  // came from the slot.
  ASSERT_EQ(BuildSaveImage(6), 1);

  ASSERT_EQ(IsSlotLoadable(3), 1);
  ASSERT_EQ(LoadSlot(3), 1);
  EXPECT_EQ(CurrentSaveTextId(), 5);
  EXPECT_EQ((*GetVariableTable(1))[3], 33);
  EXPECT_EQ((*GetVariableTable(3))[4], 44);
  EXPECT_EQ(ResultRegister, 9);
  // Colour objects come back by their name alone, at their kind, layer and id.
  ASSERT_NE(FindObjectById(7), nullptr);
  EXPECT_EQ(FindObjectById(7)->layer, 5);
  ASSERT_NE(FindObjectById(8), nullptr);
  EXPECT_EQ(FindObjectById(8)->layer, 10);
  // The name carries the whole colour, 0x80FF0000, in lower-case hex with its top byte, and so is
  // enough to make the object again.
  EXPECT_STREQ(FindObjectById(8)->name, "COLOR80ff0000");
  GraphicObject* extra = FindObjectById(99);
  // A lookup may still return an entry that is no longer live; both outcomes count as gone.
  EXPECT_TRUE(extra == nullptr || !IsLiveObject(extra)) << "the object made after the save is gone";
  TextBox* box = FindTextBox(30);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text[0], 'A');
  EXPECT_EQ(box->text[2], 'C');
  ASSERT_NE(box->glyphs[2], nullptr);
  // The mask drops the top byte, so only red, green and blue are compared.
  EXPECT_EQ(box->glyphs[2]->textColours[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(box->glyphs[0]->textColours[0] & 0xFFFFFF, 0xFFFFFFu);
}

// Sets of the game's own level come back as saved; a menu's set above it and any set 0 made
// after the save are gone.
TEST_F(SaveImageTest, LevelZeroButtonSetsRoundTripThroughASlot) {
  MakeScene();
  ASSERT_EQ(BuildSaveImage(5), 1);
  // The size with no sets is the baseline: an absent set still takes one 4-byte word in the image.
  const size_t no_sets = CurrentSaveImage().size();
  ButtonDescriptor d;
  d.objectId = 8;
  d.x1 = 100;
  d.y1 = 200;
  d.x2 = 160;
  d.y2 = 230;
  d.command = 0x40;
  CButton* shown = CreateButtonSet(2, 0, nullptr);
  ASSERT_EQ(shown->AddButton(9, d), 9);
  // Activate's argument comes back as the result kind, 2, and the lock on top of it gives mode 3.
  // Set 4 gets neither call and has to return in mode 0.
  shown->Activate(2);
  shown->Lock();
  // The descriptor is reused with its rectangle unchanged; only object and command differ, which
  // tells the buttons of sets 4 and 5 from set 2's.
  d.objectId = 7;
  d.command = 0x50;
  ASSERT_EQ(CreateButtonSet(4, 0, nullptr)->AddButton(0, d), 0);  // made, never shown
  ASSERT_EQ(CreateButtonSet(5, 1, nullptr)->AddButton(0, d), 0);  // a menu level's set
  ASSERT_EQ(BuildSaveImage(5), 1);
  // Three sets were made, but set 5 is on level 1 and adds nothing to the image. A blob contains
  // its own size word, hence the 4 taken off each.
  EXPECT_EQ(CurrentSaveImage().size(), no_sets + 2 * (kButtonSetBlobSize - 4)) << "two blobs in place of two empty words";
  ASSERT_EQ(SaveSlot(3), 1);
  // With set 2 deleted, the one found after the load must have been built from the slot.
  DeleteButtonSet(2);
  CreateButtonSet(0, 1, nullptr);  // set 0 goes on a load whatever its level

  ASSERT_EQ(LoadSlot(3), 1);
  EXPECT_EQ(GetButtonSet(0), nullptr);
  ASSERT_NE(GetButtonSet(5), nullptr) << "a set above level 0 is left to its menu";
  CButton* back = GetButtonSet(2);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetLevel(), 0);
  EXPECT_EQ(back->GetMode(), 3) << "shown and locked as saved";
  EXPECT_EQ(back->GetResultKind(), 2);
  ASSERT_NE(back->GetButton(9), nullptr);
  EXPECT_EQ(back->GetButton(9)->command, 0x40);
  EXPECT_EQ(back->GetButton(9)->rect.left, 100);
  // Compares pointers, not ids: the button has to be tied to the object 8 that the load created,
  // not to the one that stood there before.
  EXPECT_EQ(back->GetButtonSprite(9), FindObjectById(8)) << "the button's graphic is the restored object";
  CButton* hidden = GetButtonSet(4);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->GetMode(), 0);
  ASSERT_NE(hidden->GetButton(0), nullptr);
  EXPECT_EQ(hidden->GetButton(0)->command, 0x50);
}

// A set's blob with a bad size word or an unsafe name refuses the whole load.
TEST_F(SaveImageTest, ADamagedButtonSetBlobRefusesTheLoad) {
  MakeScene();
  // Set 0 is created so that the first of the set words becomes a full blob that can be patched.
  CreateButtonSet(0, 0, nullptr);
  ASSERT_EQ(BuildSaveImage(5), 1);
  const std::vector<uint8_t> good = CurrentSaveImage();
  // Set 0's blob follows the message-window word; its name field is 8 bytes in.
  size_t blob = good.size() - 4 - 4 - 31 * 4 - kButtonSetBlobSize;
  // The offset is counted back from the end: the end marker, one more word, 31 words for the
  // absent sets 1 to 31, then set 0's blob. This check stops the test if the layout moves, before
  // the patches hit other bytes.
  ASSERT_EQ(LoadLe32(good.data() + blob), kButtonSetBlobSize);
  std::vector<uint8_t> bad = good;
  StoreLe32(bad.data() + blob + 4, 254);  // slot count
  EXPECT_EQ(RestoreSaveImage(bad.data(), bad.size()), 0);
  bad = good;
  // Copies the five characters without a terminator, straight over the start of the name field.
  std::memcpy(bad.data() + blob + 8, "../up", 5);
  EXPECT_EQ(RestoreSaveImage(bad.data(), bad.size()), 0);
  EXPECT_NE(GetButtonSet(0), nullptr) << "nothing was torn down";
  // The untouched image still loads, so the two refusals came from the patches and not from the
  // scene.
  EXPECT_EQ(RestoreSaveImage(good.data(), good.size()), 1);
  EXPECT_NE(GetButtonSet(0), nullptr);
}

// The load command restarts the looping group motion from words 4236-4239 of the slot,
// with the strength a later shake stored over the loop's own.
TEST_F(SaveImageTest, AGroupMotionRestartsOnLoadFromItsSavedWords) {
  // The script begins with the load of slot 3. The line with text id 5 stands behind the first
  // quit; it must be in the scenario for the slot to be accepted.
  ASSERT_TRUE(LoadSource("0x01030102 3\nquit\n0x01030D02 5\nquit\n"));
  MakeScene();
  const uint32_t config = GetSystemSettings().configFlags;
  GetSystemSettings().configFlags |= kConfigEffectsOn;
  // The loop stores its mode, 2, strength 8 and 7 as the four words; the second call then puts its
  // 20 over the 8 and leaves the other three alone.
  StartGroupMotion(0x80030001, 2, 8, 0, 7, 0, 0);
  StartGroupMotion(0x80010000, 0, 20, 100, 0, 0, 0);
  ASSERT_EQ(BuildSaveImage(5), 1);
  const int32_t mode = static_cast<int32_t>(0x80030001u);
  const std::vector<uint8_t>& image = CurrentSaveImage();
  EXPECT_EQ(Core(image, 4236), mode);
  EXPECT_EQ(Core(image, 4237), 2);
  EXPECT_EQ(Core(image, 4238), 20) << "the shake's strength replaced the loop's";
  EXPECT_EQ(Core(image, 4239), 7);
  ASSERT_EQ(SaveSlot(3), 1);
  std::vector<uint8_t> bytes = Read("save003.sav");
  // Changes the strength in the file only. Reading 33 after the load shows that the words came
  // from the slot, not from values left in memory.
  SetCore(bytes, 4238, 33);
  Write("save003.sav", bytes);
  // A mode of 0 ends the motion, so a controller found after the load is a new one.
  StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(GetGroupMotionController(), nullptr);
  EffectFlags = 0x8;  // a stale effect bit: the restart's result replaces the word
  // Cleared so that the wait state checked below is one this run has set.
  WaitState = kWaitNone;

  RunToWait();
  EXPECT_EQ(WaitState, kWaitQuit);
  EXPECT_NE(GetGroupMotionController(), nullptr);
  const std::array<int32_t, 4> restored{mode, 2, 33, 7};
  EXPECT_EQ(GetGroupMotionParameters(), restored);
  EXPECT_EQ(EffectFlags, 0x1) << "the restarted loop is marked, so new objects join it";
  StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
  DestroyScriptMotion();
  GetSystemSettings().configFlags = config;
}

// The weather's words go into effect blocks 1 (words 5-8) to 3 of the slot; the load
// stops what falls and rebuilds the rain from its block.
TEST_F(SaveImageTest, RainRestartsOnLoadFromItsSavedBlock) {
  ASSERT_TRUE(LoadSource("0x01030102 3\nquit\n0x01030D02 5\nquit\n"));
  MakeScene();
  const uint32_t config = GetSystemSettings().configFlags;
  GetSystemSettings().configFlags |= kConfigEffectsOn;
  // The snow words start at core word 4240 and the rain words at 4252, so the third snow word,
  // 1000, is read at 4242, and the rain's 700 and 1500 at 4254 and 4258.
  GetWeatherSaveWords().snow = {0, 4, 1000, 0};
  GetWeatherSaveWords().rain = {1, 0, 700, 0, 50, 200, 1500, 0};
  ASSERT_EQ(BuildSaveImage(5), 1);
  const std::vector<uint8_t>& image = CurrentSaveImage();
  EXPECT_EQ(Core(image, 4242), 1000);
  EXPECT_EQ(Core(image, 4252), 1);
  EXPECT_EQ(Core(image, 4254), 700);
  EXPECT_EQ(Core(image, 4258), 1500);
  ASSERT_EQ(SaveSlot(3), 1);
  // With the words emptied, the 700 found after the load has to come from the slot.
  GetWeatherSaveWords() = {};
  ResetRainEffect();
  StartRainEffect(0);  // what falls now stops with the load
  EffectFlags = 0;
  WaitState = kWaitNone;

  RunToWait();
  EXPECT_EQ(WaitState, kWaitQuit);
  // The words come back along with the running rain, so a save made after this load would carry
  // the rain again.
  EXPECT_EQ(GetWeatherSaveWords().rain[2], 700);
  EXPECT_TRUE(GetRainSettings().running);
  EXPECT_EQ(GetRainSettings().count, 700);
  EXPECT_FLOAT_EQ(GetRainSettings().speed, 150.0f);
  EXPECT_EQ(GetRainSettings().live, 0) << "started anew";
  // Snow was saved with 0 as its first word and stays off, although its third word holds 1000.
  EXPECT_FALSE(GetSnowSettings().running);
  EXPECT_EQ(EffectFlags, 0x4);
  StopAllWeather();
  GetWeatherSaveWords() = {};
  GetSystemSettings().configFlags = config;
}

// The window's button-set slot is saved twice (core word 4202 and the word behind the
// overlay state, which is read last) and bounded on the way in; its 32 hover-area keys
// follow it. A load makes the next show with texts show the window again.
TEST_F(SaveImageTest, TheMessageWindowWordAndBlockComeBackFromASave) {
  ASSERT_TRUE(LoadSource("0x01030102 3\nquit\n0x01030D02 5\nquit\n"));
  MakeScene();
  SetMessageWindowButtonSetSlot(7);
  // The first and last keys are set to pin both ends of the run: key 0 at core word 4203 and key
  // 31 at 4203 + 31 = 4234.
  MessageWindowBlock.hoverKeys[0] = 12;
  MessageWindowBlock.hoverKeys[31] = 13;
  ASSERT_EQ(BuildSaveImage(5), 1);
  std::vector<uint8_t> image = CurrentSaveImage();
  // Back from the end stand the end marker, one more word, one word for each button set (all
  // absent here), and then the word wanted. The sum holds only while no set is saved as a blob.
  const size_t state_word = image.size() - 4 - 4 - 4 * kButtonSetSlotCount - 4;
  EXPECT_EQ(Core(image, 4202), 7);
  EXPECT_EQ(LoadLe32(image.data() + state_word), 7u);
  EXPECT_EQ(Core(image, 4203), 12);
  EXPECT_EQ(Core(image, 4234), 13);

  ResetMessageWindow();
  ASSERT_EQ(RestoreSaveImage(image.data(), image.size()), 1);
  EXPECT_EQ(MessageWindowBlock.buttonSetSlot, 7);
  EXPECT_EQ(MessageWindowBlock.hoverKeys[0], 12);
  EXPECT_EQ(MessageWindowBlock.hoverKeys[31], 13);

  // The later word decides alone. 9 wins over the core's 5; 40 and 0xFFFFFFFF (-1 when signed) are
  // out of range and give 0, not the core's 5; 31 is the highest slot and is kept.
  const struct {
    uint32_t core, later;
    int32_t kept;
  } cases[] = {{5, 9, 9}, {5, 40, 0}, {5, 0xFFFFFFFFu, 0}, {31, 31, 31}};
  for (const auto& c : cases) {
    SetCore(image, 4202, c.core);
    StoreLe32(image.data() + state_word, c.later);
    ASSERT_EQ(RestoreSaveImage(image.data(), image.size()), 1);
    EXPECT_EQ(MessageWindowBlock.buttonSetSlot, c.kept) << c.later;
  }

  ASSERT_EQ(SaveSlot(3), 1);
  ASSERT_NE(AddColorObject(0x13010005u, 0xFF000000u, 13, 40), 0u);
  ShowMessageLayer(0, 1, 0);
  ShowMessageLayer(0, 1, 0);  // hidden while hidden: a show with texts would leave it so
  RunToWait();
  ShowMessageLayer(1, 1, 0);
  EXPECT_EQ(ShowMessageLayer(0, 0, 1), 1);
}

// The keys 8, 3, 4 are in neither rising nor falling order, so a list sorted by key on the way
// through the save would be noticed.
TEST_F(SaveImageTest, HoverAreasComeBackFromASaveInTheirOrder) {
  MakeScene();
  DefineHoverArea(8, 0, 0, 10, 10, 1, 2, 0);
  DefineHoverArea(3, 5, 6, 7, 8, 3, 4, 1);
  DefineHoverArea(4, 0, 0, 1, 1, 5, 6, -1);
  ASSERT_EQ(BuildSaveImage(5), 1);
  std::vector<uint8_t> image = CurrentSaveImage();
  DeleteAllHoverAreas();
  // An area defined after the save has to disappear, which shows that the load replaces the list
  // instead of adding to it.
  DefineHoverArea(99, 0, 0, 10, 10, 1, 2, 0);
  ASSERT_EQ(RestoreSaveImage(image.data(), image.size()), 1);
  EXPECT_EQ(FindHoverArea(99), nullptr);
  const HoverArea* a = FirstHoverArea();
  for (int32_t key : {8, 3, 4}) {
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->key, key);
    a = a->next;
  }
  // The list must end after the third area, so no duplicate or leftover hangs on behind.
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(FindHoverArea(3)->level, 1);
  EXPECT_EQ(FindHoverArea(3)->right, 7);
  DeleteAllHoverAreas();
}

// Emitters and cameras come back (and the system runs again); what is not saved does not.
TEST_F(SaveImageTest, TheParticleSystemComesBackFromASave) {
  MakeScene();
  uint8_t block[kEmitterParamsSize] = {};
  // The block is zeroed, so the five letters are terminated. The 9 at byte 128 is what the test
  // later reads back as maxCount.
  std::memcpy(block, "spark", 5);
  StoreLe32(block + 128, 9);
  CreateParticleEmitter(4, block);
  // Emitter 4 is made before emitter 2; finding 4 at index 0 after the load shows that creation
  // order is kept.
  CreateParticleEmitter(2, block);
  ParticleCameraRecord camera;
  camera.z = -250;
  camera.intensity = 1;
  SetParticleCamera(3, camera);
  // The fixed depth is the part that is not saved: it is switched on here and must read 0 after
  // the load.
  SetParticleCameraFixedDepth(3, 1, 40);
  StartParticleSystem();
  ASSERT_EQ(BuildSaveImage(5), 1);
  std::vector<uint8_t> image = CurrentSaveImage();
  // Releasing the system also stops it, so the running state seen later is the load's doing.
  // Camera 8, added next, must be dropped by the load.
  ReleaseParticleSystem();
  SetParticleCamera(8, camera);
  ASSERT_EQ(RestoreSaveImage(image.data(), image.size()), 1);
  ASSERT_EQ(GetParticleEmitters().size(), 2u);
  EXPECT_EQ(GetParticleEmitters()[0]->id, 4);
  EXPECT_EQ(GetParticleEmitters()[1]->params.maxCount, 9);
  ASSERT_EQ(GetParticleCameras().size(), 1u);
  EXPECT_EQ(GetParticleCameras()[0].id, 3);
  EXPECT_FLOAT_EQ(GetParticleCameras()[0].position[2], -250);
  EXPECT_EQ(GetParticleCameras()[0].fixedDepthOn, 0);
  EXPECT_TRUE(IsParticleSystemRunning());
  ReleaseParticleSystem();
}

TEST_F(SaveImageTest, ANumberedSlotCarriesTheBacklogAndItsScreenSettings) {
  MakeScene();
  // As at message lines: the image first, then the line's entry with a copy of it.
  ASSERT_EQ(BuildSaveImage(5), 1);
  ASSERT_EQ(AddBacklogEntry(-1, 0, 30, "v001", 0), 1);
  CommitLatestBacklogEntry();
  // The second line has no voice. As the newest it has age 0, and its voice count of 0 shows that
  // the lines returned in the right order.
  ASSERT_EQ(AddBacklogEntry(-1, 0, 30, nullptr, 0), 1);
  CommitLatestBacklogEntry();
  SetBacklogSetup(BacklogSetup{1, 0, 50, 3, -1, -1});
  const int32_t words[3] = {12, 900, 24};
  SetBacklogLayoutWords(words, 3);
  // Built again so that the setup and layout words just changed go into the image; the earlier
  // build was made before them.
  ASSERT_EQ(BuildSaveImage(5), 1);
  ASSERT_EQ(SaveSlot(3), 1);
  // With a null buffer the call writes nothing and only returns the size of the block.
  const size_t block = SaveBacklog(nullptr);
  EXPECT_EQ(Read("save003.sav").size(), CurrentSaveImage().size() + block);

  // A line's own copy restores the game and leaves the backlog alone.
  NumberBacklogEntries();
  const std::vector<uint8_t> copy = FindBacklogEntryBySerial(1)->extra;
  // The copy was taken before the setup changed, yet it matches the current image in length: these
  // settings take the same space whatever they hold.
  ASSERT_EQ(copy.size(), CurrentSaveImage().size() + 4) << "an empty backlog block follows the copy";
  EXPECT_EQ(LoadLe32(copy.data() + copy.size() - 4), 0u);
  // Restoring from memory accepts the block behind the image but does not apply it. Loading a slot
  // does apply it, as the next part shows.
  ASSERT_EQ(RestoreSaveImage(copy.data(), copy.size()), 1);
  EXPECT_EQ(CountBacklogEntries(), 2);

  ResetBacklog();
  ASSERT_EQ(AddBacklogEntry(-1, 0, 30, nullptr, 0), 1);
  CommitLatestBacklogEntry();
  SetBacklogSetup(BacklogSetup{});
  ASSERT_EQ(LoadSlot(3), 1);
  ASSERT_EQ(CountBacklogEntries(), 2) << "the slot's lines replace the backlog";
  EXPECT_EQ(GetBacklogEntryByAge(0)->voices.count, 0);
  // Lines read from a slot have no image copy of their own, unlike those added while playing.
  EXPECT_TRUE(GetBacklogEntryByAge(0)->extra.empty());
  EXPECT_EQ(GetBacklogSetup().brightness, 50);
  EXPECT_EQ(GetBacklogControlIndex(), 3);
  EXPECT_EQ(GetBacklogLayoutWord(1), 900);
  EXPECT_EQ(GetBacklogLayoutWord(3), 36) << "the defaults the setup left";

  // A damaged block refuses the whole slot before anything changes.
  std::vector<uint8_t> file = Read("save003.sav");
  // Cutting one byte leaves the image itself whole and damages only the backlog block behind it,
  // so the refusal has to come from checking that block.
  file.pop_back();
  Write("save004.sav", file);
  // With an empty backlog, a single line taken from the damaged slot would show in the count.
  ResetBacklog();
  EXPECT_EQ(IsSlotLoadable(4), 0);
  EXPECT_EQ(LoadSlot(4), 0);
  EXPECT_EQ(GetBacklogEntryCount(), 0);
}

// The backlog control travels as its own save form: slider `control` in modes 1 and 2,
// button set `control` in mode 0, nothing for a control that is not there. The load frames
// it and passes over it: the scenario makes the control again.
TEST_F(SaveImageTest, TheBacklogControlBlobIsTheControlsSaveForm) {
  MakeScene();
  // Cuts the control's blob out of the current image. It uses EXPECT because ASSERT returns
  // without a value, which a function with a result cannot do.
  auto blob = [] {
    size_t at = 0, length = 0;
    const std::vector<uint8_t>& image = CurrentSaveImage();
    EXPECT_TRUE(LocateBacklogControlBlob(image.data(), image.size(), &at, &length));
    EXPECT_EQ(LoadLe32(image.data() + at - 4), length) << "the size word stands before the blob";
    return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                image.begin() + static_cast<std::ptrdiff_t>(at + length));
  };
  SetBacklogSetup(BacklogSetup{1, 0, 50, 3, -1, -1});
  ASSERT_EQ(BuildSaveImage(5), 1);
  EXPECT_TRUE(blob().empty()) << "no slider 3 yet";
  // The size word is present even for an empty blob, so adding the slider has to lengthen the
  // image by exactly the 196 bytes of its blob.
  const size_t without = CurrentSaveImage().size();

  ScrollBarSetup setup;  // no graphics: a setup all the same
  setup.flags = kScrollBarRangeGiven | kScrollBarStepsGiven;
  setup.rangeEnd = 900;
  setup.lineStep = 30;
  setup.pageStep = 600;
  ASSERT_EQ(CreateScrollBar(3, 0)->SetupBar(setup), 1);
  ASSERT_EQ(BuildSaveImage(5), 1);
  std::vector<uint8_t> saved = blob();
  EXPECT_EQ(saved.size(), 196u);
  EXPECT_EQ(CurrentSaveImage().size(), without + 196);
  SavedScrollBarState back;
  ASSERT_TRUE(ReadScrollBarState(saved.data(), saved.size(), &back));
  EXPECT_EQ(back.setup.flags, setup.flags);
  EXPECT_EQ(back.setup.rangeEnd, 900);
  EXPECT_EQ(back.setup.pageStep, 600);
  EXPECT_TRUE(back.items.empty());
  EXPECT_FALSE(back.shown);

  SetBacklogSetup(BacklogSetup{2, 0, 50, 3, -1, -1});
  ASSERT_EQ(BuildSaveImage(5), 1);
  EXPECT_EQ(blob(), saved) << "mode 2 scrolls through the slider too";

  // In mode 0 the control number 3 names a button set. The slider 3 that still exists must not be
  // saved in its place.
  SetBacklogSetup(BacklogSetup{0, 0, 50, 3, -1, -1});
  ASSERT_EQ(BuildSaveImage(5), 1);
  EXPECT_TRUE(blob().empty()) << "no button set 3";
  CreateButtonSet(3, 0, "scroll");
  ASSERT_EQ(BuildSaveImage(5), 1);
  saved = blob();
  EXPECT_EQ(saved.size(), kButtonSetBlobSize);
  char name[kButtonNameSize];
  ASSERT_TRUE(GetSavedButtonSetName(saved.data(), saved.size(), name));
  EXPECT_STREQ(name, "scroll");

  // Restored, the image leaves the control to the scenario.
  SetBacklogSetup(BacklogSetup{1, 0, 50, 3, -1, -1});
  // Slider 3 exists and its blob is in this image, so its absence after the restore shows that the
  // load ended it and did not rebuild it.
  ASSERT_EQ(BuildSaveImage(5), 1);
  std::vector<uint8_t> image = CurrentSaveImage();
  ASSERT_EQ(RestoreSaveImage(image.data(), image.size()), 1);
  EXPECT_EQ(GetScrollBar(3), nullptr);
  // A size word that runs past the image refuses it.
  size_t at = 0;
  ASSERT_TRUE(LocateBacklogControlBlob(image.data(), image.size(), &at, nullptr));
  // A value this close to 2^32 catches a bound check done in 32 bits: offset 100000 plus
  // 0xFFFFFFF0 would wrap to 99984 and seem to fit.
  StoreLe32(image.data() + at - 4, 0xFFFFFFF0u);
  EXPECT_FALSE(LocateBacklogControlBlob(image.data(), image.size(), nullptr, nullptr));
  EXPECT_EQ(RestoreSaveImage(image.data(), image.size()), 0);
}

TEST_F(SaveImageTest, QuickSaveSlotsShareOneFileWithoutABacklogBlock) {
  MakeScene();
  ASSERT_EQ(BuildSaveImage(5), 1);
  ASSERT_EQ(SaveSlot(1000), 1);
  EXPECT_EQ(Read("qsave.sav").size(), CurrentSaveImage().size());
  // The file is removed so that slot 5000 has to create it again itself, which shows that both
  // numbers lead to the same name.
  fs::remove(Path("qsave.sav"));
  ASSERT_EQ(SaveSlot(5000), 1);
  EXPECT_EQ(Read("qsave.sav").size(), CurrentSaveImage().size());
  ASSERT_EQ(SaveSlot(12), 1);
  // The extra 4 bytes are the block of an empty backlog, a single zero count.
  EXPECT_EQ(Read("save012.sav").size(), CurrentSaveImage().size() + 4) << "numbered slots carry the backlog block";
  EXPECT_EQ(LoadSlot(5000), 1);
  EXPECT_EQ(SaveSlot(-1), 0);
  EXPECT_TRUE(GetThumbnailFileName(1000).empty());
  EXPECT_EQ(GetThumbnailFileName(7), "thumb007.gra");
}

TEST_F(SaveImageTest, NothingIsWrittenBeforeTheFirstImageAndAFailedBuildKeepsTheLastOne) {
  EXPECT_EQ(SaveSlot(2), 0);
  EXPECT_FALSE(fs::exists(Path("save002.sav"))) << "the slot file is not truncated";
  MakeScene();
  ASSERT_EQ(BuildSaveImage(5), 1);
  std::vector<uint8_t> good = CurrentSaveImage();
  // Shutting the list down and starting it again leaves it empty, the one condition the next build
  // needs to fail.
  ShutdownObjectList();
  InitObjectList();
  EXPECT_EQ(BuildSaveImage(6), 0) << "an empty object list refuses the build";
  // The slot gets the image from the build at text id 5, since the failed build did not touch it.
  ASSERT_EQ(SaveSlot(2), 1);
  std::vector<uint8_t> file = Read("save002.sav");
  // Drops the backlog block so that only the image part is compared.
  file.resize(good.size());
  // Play time 2 is stored into the last two words when writing.
  SetCore(good, 4353, static_cast<uint32_t>(Core(file, 4353)));
  // Both play-time words are copied from the file into the expected image; every other byte must
  // then match exactly.
  SetCore(good, 4354, static_cast<uint32_t>(Core(file, 4354)));
  EXPECT_EQ(file, good);
}

TEST_F(SaveImageTest, ASaveOfANewerScenarioOrAMissingLineIsRefused) {
  MakeScene();
  ASSERT_EQ(BuildSaveImage(5), 1);
  ASSERT_EQ(SaveSlot(4), 1);
  std::vector<uint8_t> bytes = Read("save004.sav");
  // Core word 1 holds the scenario version. Against a noted version of 1000 a save of 1001 is
  // refused, while an equal 1000 loads.
  SetCore(bytes, 1, 1001);
  Write("save004.sav", bytes);
  NoteScenarioVersion(1000);
  EXPECT_EQ(IsSlotLoadable(4), 0);
  SetCore(bytes, 1, 1000);
  Write("save004.sav", bytes);
  EXPECT_EQ(IsSlotLoadable(4), 1);
  SetCore(bytes, 4201, 77);  // no such text id in the scenario
  Write("save004.sav", bytes);
  EXPECT_EQ(IsSlotLoadable(4), 0);

  // The text id is made valid again, so the version is the only reason left for the script's load
  // to fail.
  SetCore(bytes, 4201, 5);
  SetCore(bytes, 1, 1001);
  Write("save004.sav", bytes);
  ASSERT_TRUE(LoadSource("0x01030D02 5\n0x01030102 4\nquit\n"));
  (*GetVariableTable(1))[3] = 1234;
  RunToWait();
  // The load command does not simply carry on after the refusal; the script stops in a wait state
  // of its own.
  EXPECT_EQ(WaitState, kWaitSaveTooNew);
  EXPECT_EQ((*GetVariableTable(1))[3], 1234) << "nothing is restored";
}

TEST_F(SaveImageTest, DamagedImagesAreRefusedWithTheGameUnchanged) {
  MakeScene();
  ASSERT_EQ(BuildSaveImage(5), 1);
  const std::vector<uint8_t> good = CurrentSaveImage();
  (*GetVariableTable(1))[3] = 555;
  // Taken after the image was built, like the 555 above, which differs from the saved 33. A
  // restore that stopped halfway would therefore show.
  int32_t objects = LiveObjectList().count;
  auto unchanged = [&](const char* what) {
    EXPECT_EQ((*GetVariableTable(1))[3], 555) << what;
    EXPECT_EQ(LiveObjectList().count, objects) << what;
    EXPECT_NE(FindTextBox(30), nullptr) << what;
  };
  uint32_t b = LoadLe32(good.data()), t = LoadLe32(good.data() + 4);
  size_t core = 8 + b + t;
  // Each cut is a length. They fall on the edges of the blocks and a byte to either side, where a
  // reader that checks only whole sections would slip.
  std::vector<size_t> cuts = {0, 3, 4, 8, 9, 8 + b - 1, 8 + b, 8 + b + t - 1, core + 100, core + kSaveCoreBytes,
                              core + kSaveCoreBytes + 3, good.size() - 4, good.size() - 1};
  // 997 leaves a remainder of 1 when divided by 4, so successive cuts move through every alignment
  // within a word.
  for (size_t at = 0; at < good.size(); at += 997) cuts.push_back(at);
  for (size_t cut : cuts) {
    EXPECT_EQ(RestoreSaveImage(good.data(), cut), 0) << "cut at " << cut;
  }
  unchanged("cuts");
  // Each patch spoils one size or count. Large counts also test the arithmetic: 0x40000000 times a
  // record size divisible by 4 is 0 in 32 bits and would pass a size check made that way.
  struct Patch {
    size_t offset;
    uint32_t value;
  } patches[] = {
      {0, 0xFFFFFFFFu},                         // B
      {4, 0xFFFFFFF0u},                         // T
      {8, 0x7FFFFFFFu},                         // object count
      {8 + b, 0x10000000u},                     // box count
      {8 + b + 4 + 16, 0x7FFFFFFFu},            // the first box's columns
      {core + kSaveCoreBytes, 0xFFFFFFFFu},     // call frames
      {core + kSaveCoreBytes + 4, 200},         // variable snapshots
      {core + kSaveCoreBytes + 48, 0x40000000}, // emitters
      {good.size() - 4, 7},                     // the end marker
  };
  for (const Patch& p : patches) {
    // A fresh copy for each patch, so that every refusal has a single cause.
    std::vector<uint8_t> bad = good;
    StoreLe32(bad.data() + p.offset, p.value);
    EXPECT_EQ(RestoreSaveImage(bad.data(), bad.size()), 0) << "patch at " << p.offset;
  }
  unchanged("patches");
  EXPECT_EQ(RestoreSaveImage(good.data(), good.size()), 1);
}

TEST_F(SaveImageTest, UnterminatedTextsAndABadFontSizeLoadSafely) {
  MakeScene();
  ASSERT_EQ(BuildSaveImage(5), 1);
  std::vector<uint8_t> image = CurrentSaveImage();
  // Words 2 to 65 are 64 words, the 256 bytes of the string buffer, here filled without any
  // terminator. The load must put one in the last byte.
  for (int w = 2; w < 66; ++w) SetCore(image, w, 0x41414141u);
  // Sixteen words make 64 bytes, two names of 32 characters each, again with no end.
  for (int w = 4337; w < 4353; ++w) SetCore(image, w, 0x42424242u);
  SetCore(image, 4302 + kChoiceFontSizeWord, 0);
  SetCore(image, 4300, 5000);
  SaveCoreBlock core;
  // The check accepts the image and returns a corrected core: terminators set, a font size of 0
  // replaced by 28, and the width of 5000 cut to its maximum.
  ASSERT_EQ(CheckSaveImage(image.data(), image.size(), &core), 1);
  EXPECT_EQ(core.stringBuffer[255], '\0');
  EXPECT_EQ(core.playerNames.names[0][31], '\0');
  EXPECT_EQ(core.playerNames.names[1][31], '\0');
  EXPECT_EQ(core.choiceSettings[kChoiceFontStyleWord], 1);
  EXPECT_EQ(core.choiceSettings[kChoiceFontSizeWord], 28);
  EXPECT_EQ(core.thumbnailWidth, kMaxThumbnailWidth);
  ASSERT_EQ(RestoreSaveImage(image.data(), image.size()), 1);
  EXPECT_EQ(SelectedDefaultFont.size, 28);
}

TEST_F(SaveImageTest, TheNewestSlotFollowsTheFileTimes) {
  EXPECT_EQ(NewestSlot(), -1);
  const int64_t s = 1000000000;
  // The four bytes are no valid save, so the search must be going by file name and time alone.
  auto make = [&](const std::string& name, int64_t time) {
    Write(name, {1, 2, 3, 4});
    std::string p = Path(name);
    ASSERT_TRUE(platform::SetFileWriteTime(platform::FilePath{p.c_str(), p.size(), false}, time));
  };
  make("qsave.sav", 900 * s);
  // Both of these files are far newer than the numbered ones below and would win if they were
  // counted.
  make("saveabc.sav", 900 * s);
  EXPECT_EQ(NewestSlot(), -1) << "only numbered slots count";
  make("save010.sav", 100 * s);
  // The upper-case name has to be recognised as slot 4; it is the answer to the range search
  // below.
  make("SAVE004.SAV", 100 * s);
  make("save020.sav", 100 * s + 1);
  EXPECT_EQ(NewestSlot(), 20) << "nanoseconds count";
  // Slot 20 is the newest, yet the answer is 4, so the upper bound itself is not searched. Slots 4
  // and 10 have equal times.
  EXPECT_EQ(NewestSlotInRange(0, 20), 4) << "a tie keeps the lower name";
  EXPECT_EQ(NewestSlotInRange(30, 40), -1);

  EXPECT_EQ(CopySlot(20, 30), 1);
  int64_t copied = 0;
  std::string p = Path("save030.sav");
  ASSERT_TRUE(platform::GetFileWriteTime(platform::FilePath{p.c_str(), p.size(), false}, &copied));
  EXPECT_EQ(copied, 100 * s + 1) << "the copy keeps the source's time";
  EXPECT_EQ(CopySlot(99, 10), 0);
  EXPECT_EQ(Read("save010.sav").size(), 4u) << "a missing source leaves the target alone";

  ::setenv("TZ", "UTC", 1);
  platform::SYSTEMTIME time{};
  // The file time is 100 seconds after the start of 1970, so minute 1 and second 40. The time zone
  // is fixed because the call gives local time.
  ASSERT_EQ(GetSlotFileTime(10, &time), 1);
  EXPECT_EQ(time.wYear, 1970);
  EXPECT_EQ(time.wMinute, 1);
  EXPECT_EQ(time.wSecond, 40);
  EXPECT_EQ(DeleteSlot(10), 1);
  EXPECT_EQ(SlotExists(10), 0);
  EXPECT_EQ(SlotExists(-3), 0);
}

TEST_F(SaveImageTest, TheSlotFileTimeIsWrittenInEachListedForm) {
  MakeScene();
  ASSERT_EQ(BuildSaveImage(5), 1);
  ASSERT_EQ(SaveSlot(2), 1);
  ::setenv("TZ", "UTC", 1);
  const std::string path = Path("save002.sav");
  const platform::FilePath file{path.c_str(), path.size(), false};
  const int64_t s = 1000000000;
  struct Case {
    int64_t seconds;
    uint32_t opcode;
    int mode;
    // The literals are split before digits because a hex escape takes in every hex digit that
    // follows: "\x9E05" would be read as one number, not a byte and two digits.
    const char* sjis;  // empty: nothing written
  } cases[] = {
      {12 * 3600 + 5 * 60 + 9, 0x01030806, 11, "\x8C\xDF\x8C\xE3" "00\x8E\x9E" "05\x95\xAA"},  // noon is 午後0時
      {12 * 3600 + 5 * 60 + 9, 0x01030806, 31, "\x82\x6F\x82\x6C" "00\x81\x46" "05"},
      {12 * 3600 + 5 * 60 + 9, 0x01030806, 0, "12\x8E\x9E" "05\x95\xAA" "09\x95\x62"},
      {30 * 60, 0x01030806, 30, "\x82\x60\x82\x6C" "00\x81\x46" "30\x81\x46" "00"},
      {23 * 3600, 0x01030806, 10, "\x8C\xDF\x8C\xE3" "11\x8E\x9E" "00\x95\xAA" "00\x95\x62"},
      {12 * 3600, 0x01030806, 5, ""},  // an unlisted mode
      {86400 * 40, 0x01030706, 10, "1970\x81\x5E" "02\x81\x5E" "10"},
      {86400 * 40, 0x01030706, 9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.opcode << std::dec << " mode " << c.mode);
    // The saved slot stays the same throughout; only its file time changes. 43509 seconds is
    // 12:05:09, and 40 days after 1 January is 10 February.
    ASSERT_TRUE(platform::SetFileWriteTime(file, c.seconds * s));
    // The box is emptied for each case, otherwise the text of the case before would stand in front
    // of the new one.
    ClearTextBox(FindTextBox(30));
    char source[64];
    // The script names slot 2 and box 30, then two zeros and the mode under test.
    std::snprintf(source, sizeof(source), "0x%08X 2 30 0 0 %d\nquit\n", c.opcode, c.mode);
    ASSERT_TRUE(LoadSource(source));
    RunToWait();
    const TextBox* box = FindTextBox(30);
    std::string written(box->text.begin(), box->text.end());
    // The box's text has a place for every cell, so the string is cut at its first zero before the
    // comparison. An unlisted mode leaves it empty.
    written.resize(std::strlen(written.c_str()));
    EXPECT_EQ(written, c.sjis);
  }
}

}  // namespace
}  // namespace kirto
