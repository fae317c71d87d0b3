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
};

// The choice list, null when none exists.
CTextBrunch* GetTextBrunch();
void DeleteTextBrunch();

}  // namespace kirto
