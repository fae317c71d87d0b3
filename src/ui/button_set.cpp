// A placeholder until the button sets are built: every slot is empty.
#include "ui/button_set.h"

namespace kirto {

CButton::~CButton() = default;
int32_t CButton::OnKey(int32_t, int32_t* pressed) {
  if (pressed != nullptr) *pressed = 0;
  return -1;
}
bool CButton::IsActive() const { return false; }
int32_t CButton::GetLevel() const { return 0; }
int32_t CButton::GetResultKind() const { return 0; }
void CButton::Lock() {}
void CButton::Deactivate() {}
void CButton::Select(int32_t) {}
bool CButton::HasSelection() const { return false; }
int32_t CButton::Confirm(int32_t) { return -1; }
int32_t CButton::GetHoverIndex() const { return -1; }
int32_t CButton::GetSetId() const { return 0; }
int32_t CButton::GetButtonParam(int32_t) const { return 0; }
void CButton::ClearHoverChildren() {}
bool CButton::IsPressFinished() const { return true; }
int32_t CButton::FindParamByCommand(int32_t) const { return 0; }
void CButton::SetToggleOn(int32_t) {}
void CButton::SetToggleOff(int32_t) {}
void CButton::EnableButton(int32_t) {}
void CButton::DisableButton(int32_t) {}

CButton* GetButtonSet(int32_t) { return nullptr; }
void DeleteButtonSet(int32_t) {}

}  // namespace kirto
