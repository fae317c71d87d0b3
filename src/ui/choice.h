// The text choice: at most one list of items the player picks one of, each a line of glyph
// sprites on a frame graphic.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/geometry.h"

namespace kirto {

struct GlyphSprite;
struct GraphicObject;
struct HitRegion;

constexpr int32_t kChoiceSlotCount = 255;
constexpr int32_t kChoiceItemLimit = 254;
constexpr int32_t kChoiceFrameLayer = 32;

// The choice-style settings the scenario sets and the core block of a save keeps, 32
// words: the normal record at words 0-7, the default font's style and size at 8-9, the
// already-chosen record at 10-17. A record: hover frame, normal frame (file indexes),
// normal, hover and pressed colour, open, hover and choose sound (file indexes).
constexpr int32_t kChoiceStyleWordCount = 32;
constexpr int32_t kChoiceNormalRecord = 0;
constexpr int32_t kChoiceChosenRecord = 10;
std::array<int32_t, kChoiceStyleWordCount>& ChoiceStyleWords();

// The look of one kind of item.
struct ChoiceStyle {
  bool present = false;
  std::string hoverFrame, normalFrame;
  int32_t width = 0, height = 0;  // from the first item's normal frame
  uint32_t normalColour = 0, hoverColour = 0, pressedColour = 0;
  std::string hoverSound, chooseSound;
};

// The file name of a 1-based file-name-table index, null for none.
using FileNameLookup = const char* (*)(int32_t index);
// The style of one record of ChoiceStyleWords, the names looked up with fileName.
ChoiceStyle ChoiceStyleFromWords(int32_t record, std::string* openSound, FileNameLookup fileName);

// The tops of c items of that height in the rectangle, laid out as the choices stand; false
// when they do not fit even without gaps.
bool LayoutChoiceItems(int32_t c, int32_t height, const Rect& area, int32_t* firstTop, int32_t* step);

class CTextBrunch {
 public:
  CTextBrunch();
  virtual ~CTextBrunch();
  // The arrows move the highlight (with wrap-around); Enter and Space confirm it. The
  // confirmed item's value, -1 for none.
  virtual int32_t OnKey(int32_t key, int32_t flag);

  void SetItemStyles(const ChoiceStyle& normal, const ChoiceStyle& chosen, const std::string& openSound);
  // The new item's index, or 0 when it is refused (which is also the first item's index).
  int32_t AddItem(const char* text, int32_t value, int32_t choiceFlag);
  void Show();
  void Hide();
  int32_t FreeItems();
  bool IsShown() const;
  bool HasSelection() const;
  // -1 none; -2 item 0 when nothing is highlighted.
  void Select(int32_t item);
  // The confirmed item's value; -2 confirms the highlighted item. -1 for none.
  int32_t Confirm(int32_t item);
  int32_t GetCurrentItem() const;
  int32_t GetItemCount() const { return count_; }
  Rect GetItemRect(int32_t item) const;
  // For tests: whether the item is drawn in the already-chosen style.
  bool UsesChosenStyle(int32_t item) const;

 private:
  struct Item {
    std::string text;
    Rect rect;
    int32_t value = 0;
    std::vector<GlyphSprite*> glyphs;
    int32_t textY = 0;
    GraphicObject* hoverFrame = nullptr;
    GraphicObject* normalFrame = nullptr;
    const ChoiceStyle* style = nullptr;
    int32_t choiceFlag = 0;
  };
  void Highlight(int32_t item, bool on);
  void SetTextColour(Item& item, uint32_t colour);
  void ShowItem(Item& item, bool shown);
  void Layout();
  void FreeItem(Item& item);

  Rect area_{0, 0, 1024, 640};
  bool active_ = true;
  std::array<Item, kChoiceSlotCount> items_{};
  int32_t count_ = 0;
  ChoiceStyle normal_, chosen_;
  std::string openSound_;
  HitRegion* region_ = nullptr;
  int32_t current_ = -1;
  bool shown_ = false;
};

// The choice list, null when none exists.
CTextBrunch* GetTextBrunch();
// Deletes an existing list and makes a new one with both styles of the settings (no
// lookup: no graphics and no sounds).
CTextBrunch* NewTextBrunch(FileNameLookup fileName = nullptr);
void DeleteTextBrunch();

}  // namespace kirto
