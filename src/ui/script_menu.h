// Script menus: menu bars and pop-ups the scenario builds from graphics, drawn outside
// the object list.
#pragma once

namespace kirto {

// Mouse presses: the active menu bar is cancelled when none of its open menus has focus.
void CancelUnfocusedScriptMenu();
// Each frame: the sliding menus take one step.
void StepScriptMenuSlides();
// Each frame: the background and item graphics of every menu.
void DrawScriptMenus();

}  // namespace kirto
