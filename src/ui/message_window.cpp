// A placeholder until the message window is built: no window, no group motion and no
// system menu exist, and nothing of the window animates.
#include "ui/message_window.h"

namespace kirto {

int32_t MessageNameBox[5] = {-1, -1, -1, -1, -1};
int32_t MessageTextBox[5] = {-1, -1, -1, -1, -1};

// The query answers "shown": a line that waits for the window (wait 22) would otherwise wait
// for ever, as nothing here ever shows it.
int ShowMessageLayer(int32_t, int32_t, int32_t query) { return query != 0 ? 1 : 0; }
void StartMessageWindowFade(int32_t, int32_t) {}
bool MessageWindowAnimsDone() { return true; }

void StartGroupMotion(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
MotionController* GetGroupMotionController() { return nullptr; }
void JoinGroupMotion(GraphicObject*) {}

void CloseSystemMenu() {}
bool IsSystemMenuOpen() { return false; }
int32_t GetSystemMenuLevel() { return 0; }
CButton* GetSystemMenuButtonSet() { return nullptr; }
CScrollBar* GetBacklogSlider() { return nullptr; }

}  // namespace kirto
