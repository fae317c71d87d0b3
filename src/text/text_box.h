// Text boxes and their reveal: the boxes the scenario names by id, and the fade-in of
// their characters.
#pragma once

#include <cstdint>

namespace kirto {

struct TextBox;

// The box with that id, null when none exists.
TextBox* FindTextBox(int32_t id);
// visible := v for the box and every sprite of its text.
void SetTextBoxVisible(TextBox* box, int32_t v);
// Every box's characters shown at once; no reveal runs afterwards.
void FinishAllTextReveals();
// 1 when any box's reveal runs, else 0.
int IsTextRevealRunning();
// Once per frame: every running reveal takes a step.
void UpdateTextReveals();

}  // namespace kirto
