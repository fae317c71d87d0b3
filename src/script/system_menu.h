// The system menu: the backlog screen opened one level above the scenario, nested on the
// call stack behind a marker frame while the interpreter runs the idle stream, and closed
// by popping back to the frame below the marker. It moves the program counter and the call
// stack, so it lives with the interpreter.
#pragma once

#include <cstdint>

namespace kirto {

class CButton;
class CScrollBar;

// Opens the menu; resume_at is where the scenario goes on once it closes. True when the
// menu is open (also when it already was): the program counter then names the idle
// stream. False with everything as it was: no backlog to show, no level above this one
// (levels stop at 4), or a full call stack.
bool OpenSystemMenu(uint32_t resume_at);
// Pops back to the frame below the marker and goes on there, then closes the screen and
// shows the message window again. Without that frame the scenario starts over at its first
// instruction rather than spinning in the idle stream.
void CloseSystemMenu();
bool IsSystemMenuOpen();
// The UiLevel the system menu runs at.
int32_t GetSystemMenuLevel();
// The system menu's button set and its backlog slider, null when there is none.
CButton* GetSystemMenuButtonSet();
CScrollBar* GetBacklogSlider();
// The interpreter's reset: closed, with no button set and no slider.
void ResetSystemMenu();
// A load: the stack the menu nested on is gone, so the menu is marked closed and its
// slider forgotten.
void MarkSystemMenuClosed();

// What the menu asks of the backlog screen and its slider. Tests stand in for them (the
// screen is not built yet); a null member uses the screen's own.
struct BacklogScreenCalls {
  int32_t (*open)(CButton* owner, int32_t level) = nullptr;
  void (*close)() = nullptr;
  CScrollBar* (*slider)() = nullptr;
};
void SetBacklogScreenCalls(const BacklogScreenCalls& calls);

}  // namespace kirto
