// A placeholder until the sliders are built: every slot is empty.
#include "ui/slider.h"

namespace kirto {

CScrollBar::~CScrollBar() = default;
bool CScrollBar::AcceptsWheel() const { return false; }
void CScrollBar::ApplyValue() {}
int32_t CScrollBar::OnKey(int32_t, int32_t) { return 0; }
int32_t CScrollBar::OnWheel(platform::WPARAM) { return 0; }
int32_t CScrollBar::GetPosition() const { return 0; }
int32_t CScrollBar::GetLineStep() const { return 0; }
void CScrollBar::SetValue(int32_t) {}
void CScrollBar::SetLevel(int32_t) {}
int32_t CScrollBar::SetRange(int32_t, int32_t) { return 0; }
void CScrollBar::SetSteps(int32_t, int32_t) {}
int CScrollBar::GetSteps(int32_t*, int32_t*) const { return 0; }
void CScrollBar::Show(int32_t) {}
void CScrollBar::Hide() {}

CScrollBar* GetScrollBar(int32_t) { return nullptr; }

}  // namespace kirto
