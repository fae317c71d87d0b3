// A placeholder until the text boxes are built: no box exists and no reveal runs.
#include "text/text_box.h"

namespace kirto {

TextBox* FindTextBox(int32_t) { return nullptr; }
void SetTextBoxVisible(TextBox*, int32_t) {}
void FinishAllTextReveals() {}
int IsTextRevealRunning() { return 0; }
void UpdateTextReveals() {}

}  // namespace kirto
