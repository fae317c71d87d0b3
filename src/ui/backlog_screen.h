// The backlog screen: the committed backlog entries as a scrolling column of rendered lines
// over a backdrop, newest at the bottom, each with up to two buttons (voice replay, jump
// back). The scenario sets it up; the system menu opens and closes it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry.h"

namespace kirto {

class CButton;
struct TextSnapshotView;
struct VoiceNameList;

constexpr int32_t kBacklogLayoutWords = 20;  // S0 to S19
constexpr int32_t kBacklogMoreWords = 6;     // T0 to T5
constexpr int32_t kBacklogSlotCount = 32;
// The command of every backlog button; its param is the button's index in the owner set.
constexpr int32_t kBacklogButtonCommand = static_cast<int32_t>(0xFF010000u);

// The setup: mode 0 scrolls through button set `control`, 1 and 2 through slider
// `control`; 2 also gives every entry the fixed height T1. -1: no backdrop file (a grey of
// the brightness) or no overlay.
struct BacklogSetup {
  int32_t mode = 0;
  int32_t word = 0;
  int32_t brightness = 0;
  int32_t control = -1;
  int32_t backdrop = -1;
  int32_t overlay = -1;
};

// Every setting to its default (window creation).
void ResetBacklogScreenSettings();
void SetBacklogSetup(const BacklogSetup& setup);
const BacklogSetup& GetBacklogSetup();
// count words from S0 on.
void SetBacklogLayoutWords(const int32_t* words, int32_t count);
int32_t GetBacklogLayoutWord(int32_t index);
void SetBacklogMoreWords(const int32_t words[kBacklogMoreWords]);
// The ruby look of backlog lines, taken from a text box; none for a missing box.
void SetBacklogFontFromTextBox(int32_t box_id);
// The graphic shown with every line (anchor 0: from the line's top, 1: from its bottom).
void SetBacklogEntryGraphic(const char* name, int32_t anchor, float x, float y);
void ClearBacklogButtons();
// Fills the first unused definition; 0 when both are used.
int DefineBacklogButton(int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags, const char* active,
                        const char* inactive, int32_t value);
void SetBacklogButtonClip(const Rect& clip);

// The words the save image keeps: the setup (8) and the layout (32: S0-S19, T0-T5).
void SaveBacklogSettings(int32_t control[8], int32_t settings[32]);
void RestoreBacklogSettings(const int32_t control[8], const int32_t settings[32]);

// The height of a line of that name and text (null: no such box), from the layout words.
int32_t MeasureBacklogHeight(const TextSnapshotView* name, const TextSnapshotView* text);

// Opens the screen at the level with its buttons in the owner set: the height of the
// committed entries + 90, or 0 when there is nothing to show (the screen stays shut).
int32_t OpenBacklogScreen(CButton* owner, int32_t level);
// Frees every line's graphics and the backdrop and overlay.
void CloseBacklogScreen();
bool IsBacklogScreenOpen();
// offset in pixels from the bottom (0: the newest line at the bottom); the lines' buttons
// go into the owner set.
void LayoutBacklogScreen(int32_t offset, CButton* owner);
// The first shown line with the button of that index in the owner set becomes the
// selection; 0 when none has it.
int SelectBacklogButton(int32_t button_index);
int32_t GetSelectedBacklogButtonValue();
int32_t GetSelectedBacklogSerial();
// The selected entry's save-image copy; null without a selection or a copy.
const std::vector<uint8_t>* GetSelectedBacklogExtraData();
int GetSelectedBacklogVoices(VoiceNameList* out);
// The slider slot that scrolls the screen (the backlog setup's control), -1 when none.
int32_t GetBacklogControlIndex();
// The clip rectangle of the screen's button set; right and bottom 0 when none was set.
Rect GetBacklogButtonClip();
// A line's highlight: its name and text colours (the button set's highlight kind 2).
void SetBacklogLineColours(int32_t slot, uint32_t name_colour, uint32_t text_colour);

}  // namespace kirto
