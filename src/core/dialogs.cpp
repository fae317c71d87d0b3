// A placeholder until the dialogs are built: quitting is confirmed at once and the
// version dialog closes as soon as it opens.
#include "core/dialogs.h"

namespace kirto {

int ConfirmQuit(platform::HWND) { return 1; }
int ShowVersionDialog() { return 1; }

}  // namespace kirto
