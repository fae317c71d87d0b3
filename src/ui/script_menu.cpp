// A placeholder until the script menus are built: there are no menus.
#include "ui/script_menu.h"

namespace kirto {

void CancelUnfocusedScriptMenu() {}
void StepScriptMenuSlides() {}
void DrawScriptMenus() {}
void SetAllScriptMenusExpanded(int) {}

}  // namespace kirto
