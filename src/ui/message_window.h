// The message window: the graphic objects, text boxes, click-wait icon and button set of
// the five message windows, its fade-out and group motions, and the system menu (the
// backlog screen) it opens and closes.
#pragma once

#include <cstdint>

namespace kirto {

class CButton;
class CScrollBar;
struct MotionController;

// The name and text boxes of the five message windows (-1 none).
extern int32_t MessageNameBox[5];
extern int32_t MessageTextBox[5];

// show 1 shows the window (with its texts when withTexts is set), 0 hides it; with query
// non-zero only whether it is shown.
int ShowMessageLayer(int32_t show, int32_t withTexts, int32_t query);
// mode 0 reset, 1 fade out over duration, 2 restore.
void StartMessageWindowFade(int32_t mode, int32_t duration);
// True when no object of the message-window layers plays a frame animation.
bool MessageWindowAnimsDone();

// mode 0 stops the group motion; the others start one of its kinds.
void StartGroupMotion(int32_t mode, int32_t direction, int32_t strength, int32_t duration, int32_t extra,
                      int32_t waitState, int32_t flags);
// The controller of the running group motion, null when none exists.
MotionController* GetGroupMotionController();
struct GraphicObject;
// A new object joins the running group motion.
void JoinGroupMotion(GraphicObject* object);

void CloseSystemMenu();
bool IsSystemMenuOpen();
// The UiLevel the system menu runs at.
int32_t GetSystemMenuLevel();
// The system menu's button set and its backlog slider, null when there is none.
CButton* GetSystemMenuButtonSet();
CScrollBar* GetBacklogSlider();

}  // namespace kirto
