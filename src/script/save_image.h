// The save image: the state of every subsystem at the start of the current message line,
// built in memory at each line and written to a slot file when the player saves; and the
// slot files and their queries. The image gathers blocks from every floor below the
// script, so it is assembled here. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "save/system_settings.h"

namespace kirto {

class ByteSync;

constexpr size_t kSaveCoreWords = 4355;
constexpr size_t kSaveCoreBytes = kSaveCoreWords * 4;
constexpr int32_t kSaveFormatConstant = 4400;
constexpr int32_t kQuickSaveSlot = 1000;
constexpr int32_t kMaxThumbnailWidth = 1024;
constexpr int32_t kMaxThumbnailHeight = 640;

// The choice-window settings: words 8 and 9 are the default font's style and size, words
// 10 to 17 the style record of an already chosen choice.
constexpr int kChoiceSettingsWords = 32;
constexpr int kChoiceFontStyleWord = 8;
constexpr int kChoiceFontSizeWord = 9;
constexpr int kChoiceChosenStyleWord = 10;

// The words the image keeps for modules that hold no state of their own yet (the saved
// effects but the group motion's words, the backlog control and settings, the choice
// window). Their owners read and write them here.
struct SaveGameWords {
  int32_t userWord8 = 0;  // the word after the seven user words
  int32_t duckRatio1 = 0, duckRatio2 = 0;
  int32_t savedEffects[3][8] = {};
  int32_t backlogControl[8] = {};
  int32_t backlogSettings[32] = {};
  int32_t choiceSettings[kChoiceSettingsWords] = {};
};
SaveGameWords& GetSaveGameWords();

// The 4355 words of the core block, as plain values.
struct SaveCoreBlock {
  int32_t formatConstant = kSaveFormatConstant;
  int32_t scenarioVersion = 0;
  char stringBuffer[256] = {};
  int32_t userWords[8] = {};
  std::vector<int32_t> table1 = std::vector<int32_t>(2000);
  std::vector<int32_t> table3 = std::vector<int32_t>(2000);
  int32_t result = 0;
  int32_t messageTextBoxes[5] = {};
  int32_t messageNameBoxes[5] = {};
  int32_t hooks[5][19] = {};
  int32_t bgmState = 0;
  int32_t effectFiles[9] = {};
  int32_t effectIds[9] = {};
  int32_t duckRatio1 = 0, duckRatio2 = 0;
  int32_t saveTextId = 0;
  int32_t messageWindowState = 0;
  int32_t messageWindowBlock[32] = {};
  int32_t textFlags = 0;
  int32_t savedEffects[3][8] = {};
  int32_t backlogControl[8] = {};
  int32_t backlogSettings[32] = {};
  int32_t thumbnailWidth = 0, thumbnailHeight = 0;
  int32_t choiceSettings[kChoiceSettingsWords] = {};
  int32_t replaceBackground = 0, replaceCharacter = 0;
  PlayerNameBlock playerNames;
  uint32_t playTimeMs = 0;
  int32_t playTimeHours = 0;
};
// Field by field in word order. Reading terminates the texts within their fields, selects
// style 1 at 28 for a default font size outside 1-250 and limits the thumbnail size.
void SyncSaveCoreBlock(ByteSync& sync, SaveCoreBlock& core);

// The scenario version the image records and the load gate compares against (start-up).
void NoteScenarioVersion(int32_t version);

void ResetSaveImageState();
void FreeSaveImage();
// Builds the image of the message line `text_id` into a scratch buffer and keeps it only
// when every block was written: 0 (the old image kept) while the screen is busy or when the
// object block cannot be written, else 1.
int BuildSaveImage(int32_t text_id);
// The current image (empty before the first build).
const std::vector<uint8_t>& CurrentSaveImage();
int32_t CurrentSaveTextId();

// "save000.sav" for 0-999, "qsave.sav" for 1000 and above; empty for a negative slot.
std::string SlotFileName(int32_t slot);
// "thumb000.gra" for 0-999; empty otherwise (the quick save has no thumbnail).
std::string GetThumbnailFileName(int32_t slot);

// Writes the current image (the backlog block after it for numbered slots); 0 without an
// image or for a negative slot, leaving the file as it was.
int SaveSlot(int32_t slot);
// The whole slot read and checked: the image's blocks and counts, the texts, the saved
// text id present in the scenario, and the version not above the scenario's.
int IsSlotLoadable(int32_t slot);
// Reads, checks and restores; 0 (nothing changed) when the slot is not loadable.
int LoadSlot(int32_t slot);
// Checks the whole image, then tears the scene down and restores it; 0 with nothing
// changed when any block is damaged.
int RestoreSaveImage(const uint8_t* image, size_t size);
// The image checked without restoring it: 1 loadable, 0 damaged.
int CheckSaveImage(const uint8_t* image, size_t size, SaveCoreBlock* core);
// Where an image's backlog-control blob lies (length 0 without a control); false when the
// image's framing is damaged.
bool LocateBacklogControlBlob(const uint8_t* image, size_t size, size_t* offset, size_t* length);
// A copy of the current image with an empty backlog block behind it; empty on failure.
std::vector<uint8_t> CopySaveImage();

int SlotExists(int32_t slot);
int32_t NewestSlot();
int32_t NewestSlotInRange(int32_t from, int32_t to);
int GetSlotFileTime(int32_t slot, platform::SYSTEMTIME* out);
// The slot's core block, read and checked; 0 when the slot cannot be read.
int ReadSlotCore(int32_t slot, SaveCoreBlock* core);
int CopySlot(int32_t from, int32_t to);
int DeleteSlot(int32_t slot);
int DeleteSlotThumbnail(int32_t slot);

int32_t GetThumbnailWidth();
int32_t GetThumbnailHeight();
void SetThumbnailSize(int32_t width, int32_t height);
// The 16-byte thumbnail header for the current thumbnail size.
void GetThumbnailHeader(uint8_t out[16]);
constexpr size_t ThumbnailHeaderSize() { return 16; }

}  // namespace kirto
