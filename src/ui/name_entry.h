// The name-entry dialog: the player types a name, which is cut to 8 bytes and written into
// the text box the scenario chose.
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace kirto {

// The longest name written into the box, in Shift-JIS bytes (four full-width characters).
constexpr size_t kNameEntryMaxBytes = 8;
// What the edit line takes before the cut.
constexpr size_t kNameEntryEditLimit = 30;

// Runs the dialog modally over the window for the box: 1 when confirmed, 0 when cancelled
// or closed. The IME is off afterwards.
int ShowNameEntryDialog(void* instance, platform::HWND window, int32_t box_id);
// What pauses the game while the dialog is open (1) and resumes it (0): the window state
// installs it at start-up, since it lies above the interface. Null for none.
void SetNameEntryPauseHook(void (*pause)(int on));
// The box the next confirmation writes into.
void StoreNameEntryTarget(int32_t box_id);
// The confirmation: the text cut to 8 bytes at a character boundary clears the remembered
// box and is written into it as scenario text; without such a box nothing is written.
void AcceptNameEntry(const std::string& text);
// The first bytes of text that hold whole characters only, at most max of them.
std::string CutNameEntryText(const std::string& text, size_t max);

}  // namespace kirto
