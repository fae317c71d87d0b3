// A placeholder until the choices are built: there is never a choice list.
#include "ui/choice.h"

namespace kirto {

CTextBrunch::~CTextBrunch() = default;
int32_t CTextBrunch::OnKey(int32_t, int32_t) { return -1; }
bool CTextBrunch::IsShown() const { return false; }
bool CTextBrunch::HasSelection() const { return false; }
void CTextBrunch::Select(int32_t) {}
int32_t CTextBrunch::Confirm(int32_t) { return -1; }
int32_t CTextBrunch::GetCurrentItem() const { return -1; }

CTextBrunch* GetTextBrunch() { return nullptr; }
void DeleteTextBrunch() {}

}  // namespace kirto
