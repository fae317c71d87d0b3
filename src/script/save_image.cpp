#include "script/save_image.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "common/byte_io.h"
#include "common/frame_clock.h"
#include "common/game_folder.h"
#include "files/data_file.h"
#include "graphics/effects/movie.h"
#include "graphics/effects/particles.h"
#include "graphics/effects/weather.h"
#include "graphics/frame/frame_end.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_frame_copy.h"
#include "graphics/scene/object_save.h"
#include "graphics/scene/transition.h"
#include "platform/file_time.h"
#include "platform/fs.h"
#include "save/sound_state.h"
#include "script/call_stack.h"
#include "script/control_flow.h"
#include "script/event_hooks.h"
#include "script/frame_overlay_save.h"
#include "script/operands.h"
#include "script/scenario.h"
#include "script/system_values.h"
#include "text/fonts.h"
#include "text/text_box.h"
#include "text/text_box_save.h"
#include "ui/backlog.h"
#include "ui/backlog_screen.h"
#include "ui/button_set.h"
#include "ui/hover_area.h"
#include "ui/message_window.h"
#include "ui/slider.h"

namespace kirto {
namespace {

constexpr int kButtonSetSlots = kButtonSetSlotCount;
constexpr size_t kParticleHeadSize = 40;
constexpr size_t kEmitterRecordSize = 196;
constexpr size_t kCameraRecordSize = 60;
constexpr size_t kHoverAreaRecordSize = 32;
constexpr size_t kOverlayBlockSize = static_cast<size_t>(kFrameOverlayStateSize);
// A slot file is read whole; none the player writes comes near this.
constexpr size_t kMaxSlotFileSize = 256u << 20;
constexpr int32_t kDefaultFontStyle = 1;
constexpr int32_t kDefaultFontSize = 28;

std::vector<uint8_t> image;
std::vector<uint8_t> backlog_block;
int32_t save_text_id = 0;
int32_t scenario_version = 1000;
int32_t thumbnail_width = 128, thumbnail_height = 80;
SaveGameWords game_words;

// Where each block of an image lies, once the framing has been checked.
struct ImageLayout {
  size_t objects = 0, objectsSize = 0;
  size_t boxes = 0, boxesSize = 0;
  size_t core = 0;
  size_t callStack = 0, callStackSize = 0;
  size_t snapshots = 0, snapshotsSize = 0;
  size_t particles = 0, particlesSize = 0;
  size_t hoverAreas = 0, hoverAreasSize = 0;
  size_t overlay = 0;
  size_t stateWord = 0;
  size_t buttonSets[kButtonSetSlots] = {};  // 0: an empty slot
  size_t buttonSetSizes[kButtonSetSlots] = {};
  size_t control = 0, controlSize = 0;
  size_t backlog = 0, backlogSize = 0;
};

// Sizes read from the image are checked in 64 bits against what is left.
bool TakeBlock(ByteReader& r, uint64_t size, size_t* at) {
  if (!r.ok() || size > r.remaining()) return false;
  *at = r.position();
  return r.Skip(static_cast<size_t>(size));
}

bool FrameImage(const uint8_t* data, size_t size, ImageLayout* l) {
  ByteReader r(data, size);
  uint64_t b = r.U32();
  uint64_t t = r.U32();
  if (!TakeBlock(r, b, &l->objects) || !TakeBlock(r, t, &l->boxes) || !TakeBlock(r, kSaveCoreBytes, &l->core))
    return false;
  l->objectsSize = static_cast<size_t>(b);
  l->boxesSize = static_cast<size_t>(t);

  size_t at = r.position();
  uint64_t frames = r.U32();
  if (frames > static_cast<uint64_t>(kMaxCallFrames) || !r.Skip(0) || frames * kCallStackRecordSize > r.remaining())
    return false;
  r.Skip(static_cast<size_t>(frames * kCallStackRecordSize));
  l->callStack = at;
  l->callStackSize = r.position() - at;

  at = r.position();
  uint64_t snapshots = r.U32();
  if (snapshots > static_cast<uint64_t>(kMaxVariableSnapshots) ||
      snapshots * kVariableCount * 4 > r.remaining())
    return false;
  r.Skip(static_cast<size_t>(snapshots * kVariableCount * 4));
  l->snapshots = at;
  l->snapshotsSize = r.position() - at;

  at = r.position();
  if (!r.Skip(kParticleHeadSize)) return false;
  uint64_t emitters = r.U32();
  if (!r.ok() || emitters * kEmitterRecordSize > r.remaining()) return false;
  r.Skip(static_cast<size_t>(emitters * kEmitterRecordSize));
  uint64_t cameras = r.U32();
  if (!r.ok() || cameras * kCameraRecordSize > r.remaining()) return false;
  r.Skip(static_cast<size_t>(cameras * kCameraRecordSize));
  l->particles = at;
  l->particlesSize = r.position() - at;

  at = r.position();
  uint64_t areas = r.U32();
  if (!r.ok() || areas * kHoverAreaRecordSize > r.remaining()) return false;
  r.Skip(static_cast<size_t>(areas * kHoverAreaRecordSize));
  l->hoverAreas = at;
  l->hoverAreasSize = r.position() - at;

  if (!TakeBlock(r, kOverlayBlockSize, &l->overlay) || !TakeBlock(r, 4, &l->stateWord)) return false;
  for (int set = 0; set < kButtonSetSlots; ++set) {
    size_t start = r.position();
    uint64_t blob = r.U32();
    if (!r.ok()) return false;
    if (blob == 0) continue;
    // A blob's size word counts itself.
    if (blob < 4 || blob - 4 > r.remaining()) return false;
    r.Skip(static_cast<size_t>(blob - 4));
    l->buttonSets[set] = start;
    l->buttonSetSizes[set] = static_cast<size_t>(blob);
  }
  // The backlog control's blob is the record of a control the scenario makes again; it is
  // framed here and otherwise passed over.
  uint64_t control = r.U32();
  if (!TakeBlock(r, control, &l->control)) return false;
  l->controlSize = static_cast<size_t>(control);
  if (r.U32() != 1 || !r.ok()) return false;

  // The quick save and the backlog's copies end here or with a zero count.
  l->backlog = r.position();
  l->backlogSize = r.remaining();
  if (l->backlogSize != 0 && !CheckBacklogBlock(data + l->backlog, l->backlogSize)) return false;
  return true;
}

// Call frames and hook targets from a save go through the scenario's own checks.
bool CheckCallStackBlock(const uint8_t* block, size_t size) {
  ByteReader r(block, size);
  uint32_t frames = r.U32();
  for (uint32_t i = 0; i < frames; ++i) {
    int32_t ret = r.I32();
    r.Skip(8);
    if (!r.ok() || (ret != kMarkerReturnOffset && CheckedReturnTarget(ret) == 0)) return false;
  }
  return r.ok();
}

bool CheckCore(const SaveCoreBlock& core) {
  if (core.scenarioVersion > scenario_version) return false;
  if (FindInstructionById(core.saveTextId) == 0) return false;
  for (const auto& level : core.hooks)
    for (int32_t target : level)
      if (target != 0 && CheckedCodeTarget(target) == 0) return false;
  for (int32_t file : core.effectFiles)
    if (file != 0 && GetFileNameEntry(file) == nullptr) return false;
  int32_t bgm = static_cast<int32_t>(static_cast<uint32_t>(core.bgmState) & kBgmStateIndexMask);
  if (core.bgmState != 0 && GetFileNameEntry(bgm) == nullptr) return false;
  return true;
}

struct DecodedImage {
  ImageLayout layout;
  SaveCoreBlock core;
  std::vector<SavedObjectRecord> objects;
  std::vector<SavedTextBox> boxes;
};

bool DecodeImage(const uint8_t* data, size_t size, DecodedImage* d) {
  if (data == nullptr || !FrameImage(data, size, &d->layout)) return false;
  const ImageLayout& l = d->layout;
  ByteSync sync = ByteSync::Reading(data + l.core, kSaveCoreBytes);
  SyncSaveCoreBlock(sync, d->core);
  if (!sync.ok() || !CheckCore(d->core)) return false;
  if (!DecodeObjectRecords(data + l.objects, l.objectsSize, &d->objects)) return false;
  if (!DecodeTextBoxBlock(data + l.boxes, l.boxesSize, &d->boxes)) return false;
  // A set's blob is checked whole here, so that a damaged one refuses the load before the
  // scene is torn down.
  for (int set = 0; set < kButtonSetSlots; ++set) {
    char name[kButtonNameSize];
    if (l.buttonSets[set] != 0 && !GetSavedButtonSetName(data + l.buttonSets[set], l.buttonSetSizes[set], name))
      return false;
  }
  return CheckCallStackBlock(data + l.callStack, l.callStackSize);
}

// Only the sets of the game itself (level 0) are saved; those of a menu level above it go
// with their menu.
const CButton* SavedButtonSet(int set) {
  const CButton* s = GetButtonSet(set);
  return s != nullptr && s->GetLevel() == 0 ? s : nullptr;
}

size_t ButtonSetSlotSize(int set) {
  const CButton* s = SavedButtonSet(set);
  return s != nullptr ? SaveButtonSet(*s, nullptr) : 4;
}

size_t WriteButtonSetSlot(ByteWriter& w, int set) {
  const CButton* s = SavedButtonSet(set);
  if (s == nullptr) {
    w.U32(0);
    return 4;
  }
  std::vector<uint8_t> blob(SaveButtonSet(*s, nullptr));
  SaveButtonSet(*s, blob.data());
  w.Bytes(blob.data(), blob.size());
  return blob.size();
}

void RestoreButtonSets(const uint8_t* data, const ImageLayout& l) {
  for (int set = 0; set < kButtonSetSlots; ++set) {
    if (l.buttonSets[set] == 0) continue;
    const uint8_t* blob = data + l.buttonSets[set];
    char name[kButtonNameSize];
    if (!GetSavedButtonSetName(blob, l.buttonSetSizes[set], name)) continue;  // checked when decoding
    CButton* s = CreateButtonSet(set, 0, name[0] != 0 ? name : nullptr);
    if (s != nullptr) RestoreButtonSet(*s, blob, l.buttonSetSizes[set]);
  }
}

void DeleteSavedButtonSets() {
  for (int set = 0; set < kButtonSetSlots; ++set) {
    const CButton* s = GetButtonSet(set);
    if (s != nullptr && (set == 0 || s->GetLevel() == 0)) DeleteButtonSet(set);
  }
}

size_t WriteFrameOverlayState(ByteWriter& w) {
  uint8_t block[kOverlayBlockSize] = {};
  SaveFrameOverlayState(block, sizeof block);
  w.Bytes(block, sizeof block);
  return kOverlayBlockSize;
}

// ---- The blocks of modules not built yet: their empty forms -------------------------------
// Each owner replaces its function here with its own writer (and the reader in ApplyImage).

size_t WriteParticleBlock(ByteWriter& w) {
  std::vector<uint8_t> block(SaveParticleSystem(nullptr, 0));
  SaveParticleSystem(block.data(), block.size());
  w.Bytes(block.data(), block.size());
  return block.size();
}
size_t WriteHoverAreaBlock(ByteWriter& w) {
  std::vector<uint8_t> block(SaveHoverAreas(nullptr, 0));
  SaveHoverAreas(block.data(), block.size());
  w.Bytes(block.data(), block.size());
  return block.size();
}

// The control the backlog screen scrolls through: button set `control` in mode 0, slider
// `control` in modes 1 and 2. Empty when none is set or it does not exist (S = 0).
std::vector<uint8_t> BacklogControlBlob() {
  const BacklogSetup& setup = GetBacklogSetup();
  std::vector<uint8_t> blob;
  if (setup.control < 0) return blob;
  if (setup.mode == 0) {
    const CButton* set = GetButtonSet(setup.control);
    if (set == nullptr) return blob;
    blob.resize(SaveButtonSet(*set, nullptr));
    if (SaveButtonSet(*set, blob.data()) != blob.size()) blob.clear();
  } else if (setup.mode == 1 || setup.mode == 2) {
    const CScrollBar* slider = GetScrollBar(setup.control);
    blob.resize(SaveScrollBarState(slider, nullptr, 0));
    if (SaveScrollBarState(slider, blob.data(), blob.size()) != blob.size()) blob.clear();
  }
  return blob;
}

void WriteBacklogControlBlob(ByteWriter& w, const std::vector<uint8_t>& blob) {
  w.U32(static_cast<uint32_t>(blob.size()));
  w.Bytes(blob.data(), blob.size());
}

void GatherCore(SaveCoreBlock& c) {
  c.formatConstant = kSaveFormatConstant;
  c.scenarioVersion = scenario_version;
  std::memcpy(c.stringBuffer, StringBuffer, sizeof c.stringBuffer);
  for (size_t i = 0; i < kUserWordCount; ++i) c.userWords[i] = UserWords[i];
  c.userWords[7] = game_words.userWord8;
  std::copy(GetVariableTable(1)->begin(), GetVariableTable(1)->end(), c.table1.begin());
  std::copy(GetVariableTable(3)->begin(), GetVariableTable(3)->end(), c.table3.begin());
  c.result = ResultRegister;
  for (int i = 0; i < 5; ++i) {
    c.messageTextBoxes[i] = MessageTextBox[i];
    c.messageNameBoxes[i] = MessageNameBox[i];
  }
  for (int level = 0; level < 5; ++level)
    for (int slot = 0; slot < kHookSlotCount; ++slot) c.hooks[level][slot] = GetEventHookAt(level, slot);
  c.bgmState = BgmStateWord;
  for (int i = 0; i < kSavedEffectSlotCount; ++i) {
    c.effectFiles[i] = SavedEffectSlots[i].fileIndex;
    c.effectIds[i] = SavedEffectSlots[i].effectId;
  }
  c.duckRatio1 = game_words.duckRatio1;
  c.duckRatio2 = game_words.duckRatio2;
  c.saveTextId = save_text_id;
  c.messageWindowState = MessageWindowBlock.buttonSetSlot;
  std::copy(MessageWindowBlock.hoverKeys.begin(), MessageWindowBlock.hoverKeys.end(), c.messageWindowBlock);
  c.textFlags = MessageLineFlags;
  std::memcpy(c.savedEffects, game_words.savedEffects, sizeof c.savedEffects);
  // Words 1-4 of effect block 1 are the group motion's, which keeps them itself.
  const std::array<int32_t, 4> group = GetGroupMotionParameters();
  std::copy(group.begin(), group.end(), c.savedEffects[0]);
  // The weather's words are the weather's own.
  const WeatherSaveWords& weather = GetWeatherSaveWords();
  std::copy(weather.snow.begin(), weather.snow.end(), c.savedEffects[0] + 4);
  std::copy(weather.sprites.begin(), weather.sprites.end(), c.savedEffects[1]);
  std::copy(weather.rain.begin(), weather.rain.end(), c.savedEffects[2]);
  SaveBacklogSettings(c.backlogControl, c.backlogSettings);
  c.thumbnailWidth = thumbnail_width;
  c.thumbnailHeight = thumbnail_height;
  std::memcpy(c.choiceSettings, game_words.choiceSettings, sizeof c.choiceSettings);
  c.choiceSettings[kChoiceFontStyleWord] = SelectedDefaultFont.style;
  c.choiceSettings[kChoiceFontSizeWord] = SelectedDefaultFont.size;
  c.replaceBackground = ReplaceBackgroundFlags[0];
  c.replaceCharacter = ReplaceCharacterFlags[0];
  c.playerNames = GetPlayerNameBlock();
  c.playTimeMs = 0;
  c.playTimeHours = 0;
}

void TearDownForLoad() {
  DestroyScriptMotion();
  StartGroupMotion(0, 0, 0, 0, 0, 0, 0);
  StopAllWeather();
  DeleteSavedButtonSets();
  DeleteAllScrollBars();
  DeleteAllHoverAreas();
  ReleaseParticleSystem();
  // The current choice has no state yet.
  ClearObjectsForLoad();
  StopFullScreenMovie();
  RemoveAllTextBoxes();
  ResetCallStack();
}

void ApplyImage(const uint8_t* data, const DecodedImage& d) {
  const ImageLayout& l = d.layout;
  const SaveCoreBlock& c = d.core;
  TearDownForLoad();
  RestoreObjectsFromSave(d.objects);

  std::memcpy(StringBuffer, c.stringBuffer, sizeof c.stringBuffer);
  for (size_t i = 0; i < kUserWordCount; ++i) UserWords[i] = c.userWords[i];
  game_words.userWord8 = c.userWords[7];
  std::copy(c.table1.begin(), c.table1.end(), GetVariableTable(1)->begin());
  std::copy(c.table3.begin(), c.table3.end(), GetVariableTable(3)->begin());
  ResultRegister = c.result;
  for (int i = 0; i < 5; ++i) {
    MessageTextBox[i] = c.messageTextBoxes[i];
    MessageNameBox[i] = c.messageNameBoxes[i];
  }
  for (int level = 0; level < 5; ++level)
    for (int slot = 0; slot < kHookSlotCount; ++slot) SetEventHookAt(level, slot, c.hooks[level][slot]);
  BgmStateWord = c.bgmState;
  for (int i = 0; i < kSavedEffectSlotCount; ++i) SavedEffectSlots[i] = SavedEffectSlot{c.effectFiles[i], c.effectIds[i]};
  game_words.duckRatio1 = c.duckRatio1;
  game_words.duckRatio2 = c.duckRatio2;
  save_text_id = c.saveTextId;
  SetMessageWindowButtonSetSlot(c.messageWindowState);
  std::copy(std::begin(c.messageWindowBlock), std::end(c.messageWindowBlock), MessageWindowBlock.hoverKeys.begin());
  MessageLineFlags = c.textFlags;
  std::memcpy(game_words.choiceSettings, c.choiceSettings, sizeof c.choiceSettings);

  int32_t style = c.choiceSettings[kChoiceFontStyleWord];
  int32_t size = c.choiceSettings[kChoiceFontSizeWord];
  SelectDefaultFont(static_cast<FontStyle>(style), size);
  SelectedDefaultFont = DefaultFontChoice{style, size};

  RestoreTextBoxes(d.boxes);

  std::memcpy(game_words.savedEffects, c.savedEffects, sizeof c.savedEffects);
  SetGroupMotionParameters({c.savedEffects[0][0], c.savedEffects[0][1], c.savedEffects[0][2], c.savedEffects[0][3]});
  WeatherSaveWords& weather = GetWeatherSaveWords();
  std::copy(c.savedEffects[0] + 4, c.savedEffects[0] + 8, weather.snow.begin());
  std::copy(std::begin(c.savedEffects[1]), std::end(c.savedEffects[1]), weather.sprites.begin());
  std::copy(std::begin(c.savedEffects[2]), std::end(c.savedEffects[2]), weather.rain.begin());
  RestoreBacklogSettings(c.backlogControl, c.backlogSettings);
  thumbnail_width = c.thumbnailWidth;
  thumbnail_height = c.thumbnailHeight;
  ReplaceBackgroundFlags[0] = c.replaceBackground;
  ReplaceCharacterFlags[0] = c.replaceCharacter;
  GetPlayerNameBlock() = c.playerNames;
  GetPlayTime2() = PlayTime{c.playTimeMs, c.playTimeHours};

  LoadCallStack(data + l.callStack, l.callStackSize);
  LoadVariableSnapshots(data + l.snapshots, l.snapshotsSize);
  RestoreFrameOverlayState(data + l.overlay, kOverlayBlockSize);
  LoadHoverAreas(data + l.hoverAreas, l.hoverAreasSize);
  LoadParticleSystem(data + l.particles, l.particlesSize);
  // An image without a backlog block keeps the backlog.
  if (l.backlogSize != 0) LoadBacklog(data + l.backlog, l.backlogSize);
  // The copy behind the overlay state is the one restored last.
  SetMessageWindowButtonSetSlot(static_cast<int32_t>(LoadLe32(data + l.stateWord)));
  RestoreButtonSets(data, l);
}

platform::FilePath SavePath(const std::string& full) { return platform::FilePath{full.c_str(), std::strlen(SaveFolder), false}; }

std::string SlotPath(int32_t slot) { return std::string(SaveFolder) + SlotFileName(slot); }

bool ReadSlotFile(int32_t slot, std::vector<uint8_t>* out) {
  if (slot < 0) return false;
  std::string path = SlotPath(slot);
  OpenFileRecord* record = OpenDataFile(path.c_str(), nullptr);
  if (record == nullptr) return false;
  int32_t size = GetDataFileSize(record);
  bool ok = size > 0 && static_cast<size_t>(size) <= kMaxSlotFileSize;
  if (ok) {
    out->assign(static_cast<size_t>(size), 0);
    ok = ReadDataFile(record, out->data()) == 1;
  }
  CloseDataFile(record);
  return ok;
}

// A numbered slot's name: "save" + three digits + ".sav" without regard to case.
int32_t SlotNumberOfName(const std::string& name) {
  if (name.size() != 11) return -1;
  std::string folded = platform::FoldFileNameCase(name);
  if (folded.compare(0, 4, "SAVE") != 0 || folded.compare(7, 4, ".SAV") != 0) return -1;
  int32_t n = 0;
  for (int i = 4; i < 7; ++i) {
    if (folded[i] < '0' || folded[i] > '9') return -1;
    n = n * 10 + (folded[i] - '0');
  }
  return n;
}

int32_t NewestAmong(int32_t from, int32_t to, bool ranged) {
  std::vector<platform::FolderEntry> entries;
  std::string folder(SaveFolder);
  if (!platform::ScanFolder(platform::FilePath{folder.c_str(), folder.size(), false}, &entries)) return -1;
  int32_t best = -1;
  int64_t best_time = 0;
  bool first = true;
  for (const platform::FolderEntry& e : entries) {
    if (e.isFolder) continue;
    int32_t n = SlotNumberOfName(e.name);
    if (n < 0) continue;
    bool in_range = !ranged || (n >= from && n < to);
    std::string path = folder + e.name;
    int64_t time = 0;
    bool have = platform::GetFileWriteTime(SavePath(path), &time);
    if (!have) {
      if (first && in_range) return -1;
      first = false;
      continue;
    }
    first = false;
    if (!in_range) continue;
    if (best < 0 || time > best_time) {
      best = n;
      best_time = time;
    }
  }
  return best;
}

}  // namespace

SaveGameWords& GetSaveGameWords() { return game_words; }

void SyncSaveCoreBlock(ByteSync& s, SaveCoreBlock& c) {
  s.Field(c.formatConstant);
  s.Field(c.scenarioVersion);
  s.Field(c.stringBuffer);
  for (int32_t& v : c.userWords) s.Field(v);
  for (int32_t& v : c.table1) s.Field(v);
  for (int32_t& v : c.table3) s.Field(v);
  s.Field(c.result);
  for (int32_t& v : c.messageTextBoxes) s.Field(v);
  for (int32_t& v : c.messageNameBoxes) s.Field(v);
  for (auto& level : c.hooks)
    for (int32_t& v : level) s.Field(v);
  s.Field(c.bgmState);
  for (int32_t& v : c.effectFiles) s.Field(v);
  for (int32_t& v : c.effectIds) s.Field(v);
  s.Field(c.duckRatio1);
  s.Field(c.duckRatio2);
  s.Field(c.saveTextId);
  s.Field(c.messageWindowState);
  for (int32_t& v : c.messageWindowBlock) s.Field(v);
  s.Field(c.textFlags);
  for (auto& block : c.savedEffects)
    for (int32_t& v : block) s.Field(v);
  for (int32_t& v : c.backlogControl) s.Field(v);
  for (int32_t& v : c.backlogSettings) s.Field(v);
  s.Field(c.thumbnailWidth);
  s.Field(c.thumbnailHeight);
  for (int32_t& v : c.choiceSettings) s.Field(v);
  s.Field(c.replaceBackground);
  s.Field(c.replaceCharacter);
  s.Field(c.playerNames.flag);
  s.Field(c.playerNames.names[0]);
  s.Field(c.playerNames.names[1]);
  s.Field(c.playTimeMs);
  s.Field(c.playTimeHours);
  if (!s.reading()) return;
  c.stringBuffer[sizeof c.stringBuffer - 1] = '\0';
  c.playerNames.names[0][31] = '\0';
  c.playerNames.names[1][31] = '\0';
  int32_t& style = c.choiceSettings[kChoiceFontStyleWord];
  int32_t& size = c.choiceSettings[kChoiceFontSizeWord];
  if (style == 0 || size < 1 || size > 250) {
    style = kDefaultFontStyle;
    size = kDefaultFontSize;
  }
  c.thumbnailWidth = std::clamp(c.thumbnailWidth, 0, kMaxThumbnailWidth);
  c.thumbnailHeight = std::clamp(c.thumbnailHeight, 0, kMaxThumbnailHeight);
}

void NoteScenarioVersion(int32_t version) { scenario_version = version; }

void ResetSaveImageState() {
  image.clear();
  backlog_block.clear();
  save_text_id = 0;
  thumbnail_width = 128;
  thumbnail_height = 80;
  game_words = SaveGameWords{};
}

void FreeSaveImage() {
  std::vector<uint8_t>().swap(image);
  std::vector<uint8_t>().swap(backlog_block);
}

const std::vector<uint8_t>& CurrentSaveImage() { return image; }
int32_t CurrentSaveTextId() { return save_text_id; }

int BuildSaveImage(int32_t text_id) {
  if (IsScreenBusy()) return 0;
  size_t objects = SaveObjectRecords(nullptr, 0, kSavedObjectLayerLimit);
  if (objects == 0) return 0;
  size_t boxes = SerializeTextBoxes(nullptr, 0);
  size_t calls = SaveCallStack(nullptr, 0);
  size_t snapshots = SaveVariableSnapshots(nullptr);
  size_t fixed_tail = SaveParticleSystem(nullptr, 0) + kOverlayBlockSize + 4 + 4 + 4;
  fixed_tail += SaveHoverAreas(nullptr, 0);
  for (int set = 0; set < kButtonSetSlots; ++set) fixed_tail += ButtonSetSlotSize(set);
  const std::vector<uint8_t> control = BacklogControlBlob();
  fixed_tail += control.size();
  size_t total = 8 + objects + boxes + kSaveCoreBytes + calls + snapshots + fixed_tail;

  // Built apart and swapped in whole: a failure keeps the previous image for the next save.
  std::vector<uint8_t> scratch(total, 0);
  ByteWriter w(scratch.data(), scratch.size());
  w.U32(static_cast<uint32_t>(objects));
  w.U32(static_cast<uint32_t>(boxes));
  if (SaveObjectRecords(scratch.data() + w.position(), objects, kSavedObjectLayerLimit) != objects) return 0;
  w.Seek(w.position() + objects);
  if (SerializeTextBoxes(scratch.data() + w.position(), boxes) != boxes) return 0;
  w.Seek(w.position() + boxes);
  int32_t previous_id = save_text_id;
  save_text_id = text_id;
  SaveCoreBlock core;
  GatherCore(core);
  save_text_id = previous_id;
  ByteSync core_sync = ByteSync::Writing(scratch.data() + w.position(), kSaveCoreBytes);
  SyncSaveCoreBlock(core_sync, core);
  if (!core_sync.ok()) return 0;
  w.Seek(w.position() + kSaveCoreBytes);
  if (SaveCallStack(scratch.data() + w.position(), calls) != calls) return 0;
  w.Seek(w.position() + calls);
  if (SaveVariableSnapshots(scratch.data() + w.position()) != snapshots) return 0;
  w.Seek(w.position() + snapshots);
  WriteParticleBlock(w);
  WriteHoverAreaBlock(w);
  WriteFrameOverlayState(w);
  w.I32(MessageWindowBlock.buttonSetSlot);
  for (int set = 0; set < kButtonSetSlots; ++set) WriteButtonSetSlot(w, set);
  WriteBacklogControlBlob(w, control);
  w.U32(1);
  if (!w.ok() || w.position() != total) return 0;

  std::vector<uint8_t> backlog(SaveBacklog(nullptr), 0);
  if (SaveBacklog(backlog.data()) != backlog.size()) return 0;

  image.swap(scratch);
  backlog_block.swap(backlog);
  save_text_id = text_id;
  return 1;
}

std::string SlotFileName(int32_t slot) {
  if (slot < 0) return std::string();
  if (slot >= kQuickSaveSlot) return "qsave.sav";
  char name[16];
  std::snprintf(name, sizeof name, "save%03d.sav", slot);
  return name;
}

std::string GetThumbnailFileName(int32_t slot) {
  if (slot < 0 || slot >= kQuickSaveSlot) return std::string();
  char name[16];
  std::snprintf(name, sizeof name, "thumb%03d.gra", slot);
  return name;
}

int SaveSlot(int32_t slot) {
  if (slot < 0 || image.size() < 8 + kSaveCoreBytes) return 0;
  // Play time 2 goes into the image's last two core words.
  size_t core = 8 + LoadLe32(image.data()) + static_cast<size_t>(LoadLe32(image.data() + 4));
  if (core + kSaveCoreBytes > image.size()) return 0;
  const PlayTime& play = GetPlayTime2();
  StoreLe32(image.data() + core + 4353 * 4, play.milliseconds);
  StoreLe32(image.data() + core + 4354 * 4, static_cast<uint32_t>(play.hours));
  std::string path = SlotPath(slot);
  if (image.size() > INT32_MAX || backlog_block.size() > INT32_MAX) return 0;
  if (slot >= kQuickSaveSlot) return WriteWholeFile(path.c_str(), image.data(), static_cast<int32_t>(image.size()));
  return WriteFileTwoParts(path.c_str(), image.data(), static_cast<int32_t>(image.size()), backlog_block.data(),
                           static_cast<int32_t>(backlog_block.size()));
}

int CheckSaveImage(const uint8_t* data, size_t size, SaveCoreBlock* core) {
  DecodedImage d;
  if (!DecodeImage(data, size, &d)) return 0;
  if (core != nullptr) *core = d.core;
  return 1;
}

bool LocateBacklogControlBlob(const uint8_t* data, size_t size, size_t* offset, size_t* length) {
  ImageLayout l;
  if (data == nullptr || !FrameImage(data, size, &l)) return false;
  if (offset != nullptr) *offset = l.control;
  if (length != nullptr) *length = l.controlSize;
  return true;
}

int IsSlotLoadable(int32_t slot) {
  std::vector<uint8_t> file;
  if (!ReadSlotFile(slot, &file)) return 0;
  return CheckSaveImage(file.data(), file.size(), nullptr);
}

int RestoreSaveImage(const uint8_t* data, size_t size) {
  DecodedImage d;
  if (!DecodeImage(data, size, &d)) return 0;
  ApplyImage(data, d);
  return 1;
}

int LoadSlot(int32_t slot) {
  std::vector<uint8_t> file;
  if (!ReadSlotFile(slot, &file)) return 0;
  return RestoreSaveImage(file.data(), file.size());
}

std::vector<uint8_t> CopySaveImage() {
  if (image.empty()) return {};
  std::vector<uint8_t> copy(image);
  copy.resize(image.size() + 4, 0);
  return copy;
}

int SlotExists(int32_t slot) {
  if (slot < 0) return 0;
  std::string path = SlotPath(slot);
  OpenFileRecord* record = OpenDataFile(path.c_str(), nullptr);
  if (record == nullptr) return 0;
  CloseDataFile(record);
  return 1;
}

int32_t NewestSlot() { return NewestAmong(0, 0, false); }
int32_t NewestSlotInRange(int32_t from, int32_t to) { return NewestAmong(from, to, true); }

int GetSlotFileTime(int32_t slot, platform::SYSTEMTIME* out) {
  if (slot < 0) return 0;
  std::string path = SlotPath(slot);
  int64_t time = 0;
  if (!platform::GetFileWriteTime(SavePath(path), &time)) return 0;
  return platform::FileTimeToLocalTime(time, out) ? 1 : 0;
}

int ReadSlotCore(int32_t slot, SaveCoreBlock* core) {
  std::vector<uint8_t> file;
  if (!ReadSlotFile(slot, &file)) return 0;
  ImageLayout l;
  if (!FrameImage(file.data(), file.size(), &l)) return 0;
  ByteSync sync = ByteSync::Reading(file.data() + l.core, kSaveCoreBytes);
  SyncSaveCoreBlock(sync, *core);
  return sync.ok() ? 1 : 0;
}

int CopySlot(int32_t from, int32_t to) {
  if (from < 0 || to < 0) return 0;
  std::string source = SlotPath(from);
  int64_t time = 0;
  if (!platform::GetFileWriteTime(SavePath(source), &time)) return 0;
  std::vector<uint8_t> bytes;
  if (!ReadSlotFile(from, &bytes) || bytes.size() > INT32_MAX) return 0;
  std::string target = SlotPath(to);
  // Through the durable replace (a temporary file and a rename); the copy keeps the source's
  // time, which the newest-slot queries and the date commands read.
  if (WriteWholeFile(target.c_str(), bytes.data(), static_cast<int32_t>(bytes.size())) != 1) return 0;
  return platform::SetFileWriteTime(SavePath(target), time) ? 1 : 0;
}

int DeleteSlot(int32_t slot) {
  if (slot < 0) return 0;
  std::string path = SlotPath(slot);
  return platform::DeleteFile(SavePath(path)) ? 1 : 0;
}

int DeleteSlotThumbnail(int32_t slot) {
  std::string name = GetThumbnailFileName(slot);
  if (name.empty()) return 0;
  std::string path = std::string(SaveFolder) + name;
  return platform::DeleteFile(SavePath(path)) ? 1 : 0;
}

int32_t GetThumbnailWidth() { return thumbnail_width; }
int32_t GetThumbnailHeight() { return thumbnail_height; }
void SetThumbnailSize(int32_t width, int32_t height) {
  thumbnail_width = std::clamp(width, 0, kMaxThumbnailWidth);
  thumbnail_height = std::clamp(height, 0, kMaxThumbnailHeight);
}

void GetThumbnailHeader(uint8_t out[16]) {
  std::memcpy(out, "THUM", 4);
  StoreLe32(out + 4, 0);
  StoreLe32(out + 8, static_cast<uint32_t>(thumbnail_width));
  StoreLe32(out + 12, static_cast<uint32_t>(thumbnail_height));
}

}  // namespace kirto
