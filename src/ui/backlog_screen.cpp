// A placeholder until the backlog screen is built: it shows no line, so it never opens.
#include "ui/backlog_screen.h"

namespace kirto {

int32_t OpenBacklogScreen(CButton*, int32_t) { return 0; }
void CloseBacklogScreen() {}
void LayoutBacklogScreen(int32_t, CButton*) {}
int SelectBacklogButton(int32_t) { return 0; }
int32_t GetSelectedBacklogButtonValue() { return 0; }
int32_t GetBacklogControlIndex() { return -1; }
Rect GetBacklogButtonClip() { return Rect{}; }

}  // namespace kirto
