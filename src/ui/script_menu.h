// Script menus: menu bars and pop-ups the scenario builds from graphics, drawn outside
// the object list.
#pragma once

namespace kirto {

// Mouse presses: the active menu bar is cancelled when none of its open menus has focus.
void CancelUnfocusedScriptMenu();
// Each frame: the sliding menus take one step.
void StepScriptMenuSlides();
// Slide-in menus expand (1) in full screen and collapse (0) in the window.
void SetAllScriptMenusExpanded(int expanded);
// Each frame: the background and item graphics of every menu.
void DrawScriptMenus();

}  // namespace kirto
