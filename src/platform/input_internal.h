// Shared between the layer's modules: delivery of injected input and the key table.
#pragma once

#include <SDL.h>

#include "platform/input.h"

namespace kirto::platform::internal {

// Translates due injected events (and the KIRTO_TEST_INPUT script, loaded on first use).
void DeliverDueInput();
// The time of the next injected event still waiting; false when none is.
bool NextInputTime(DWORD& time);
// One input event becomes the window messages of the input window.
void TranslateInput(const InputEvent& event);
// The Windows virtual key of an SDL key; 0 for keys the player never sees.
int VirtualKeyFromSdl(SDL_Keycode key, SDL_Scancode scancode);
void RecordSdlThread();
SDL_threadID SdlThreadId();

}  // namespace kirto::platform::internal
