// A placeholder until the backlog screen is built: it shows no line.
#include "ui/backlog_screen.h"

namespace kirto {

void LayoutBacklogScreen(int32_t, CButton*) {}
int SelectBacklogButton(int32_t) { return 0; }
int32_t GetSelectedBacklogButtonValue() { return 0; }

}  // namespace kirto
