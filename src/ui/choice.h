// The text choice: at most one list of items the player picks one of.
#pragma once

#include <cstdint>

namespace kirto {

class CTextBrunch {
 public:
  virtual ~CTextBrunch();
  // The arrows move the highlight; Enter and Space confirm it. The confirmed item's
  // value, -1 for none.
  virtual int32_t OnKey(int32_t key, int32_t flag);
  bool IsShown() const;
  bool HasSelection() const;
  // -1 none; -2 item 0 when nothing is highlighted.
  void Select(int32_t item);
  // The confirmed item's value; -2 confirms the highlighted item. -1 for none.
  int32_t Confirm(int32_t item);
  int32_t GetCurrentItem() const;
};

// The choice list, null when none exists.
CTextBrunch* GetTextBrunch();
void DeleteTextBrunch();

}  // namespace kirto
