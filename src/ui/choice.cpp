/*
 * Builds and runs one on-screen list of text choices, each line made of glyph sprites over
 * optional frame graphics. NewTextBrunch reads two looks from the shared style words; AddItem then
 * creates an item's graphics, and Layout places the items and writes their rectangles into one hit
 * region under the item index. Pointer scans and keys both go through Select, which moves the
 * single highlight, and Confirm, which returns the item's value. Show and Hide switch the graphics
 * together with the hit region.
 */
#include "ui/choice.h"

#include <memory>

#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "platform/keys.h"
#include "platform/sjis.h"
#include "save/system_file.h"
#include "sound/sound_thread.h"
#include "text/fonts.h"
#include "text/glyph_atlas.h"
#include "ui/cursor.h"
#include "ui/hit_regions.h"

namespace kirto {

namespace {

std::unique_ptr<CTextBrunch> the_list;
std::array<int32_t, kChoiceStyleWordCount> style_words{};

constexpr uint32_t kChoiceOutlineColour = 0x513974;
constexpr uint32_t kShowBit = 0x4;

FileNameLookup file_name_lookup = nullptr;

// An index of 0 or less, a missing lookup and a null result come out alike as an empty string,
// which AddFrame and PlayChoiceSound take as nothing to load.
const char* FileName(int32_t index) {
  const char* name = index > 0 && file_name_lookup != nullptr ? file_name_lookup(index) : nullptr;
  return name != nullptr ? name : "";
}

void PlayChoiceSound(const std::string& name) {
  if (name.empty()) return;
  // Automatic id, centre pan, group 1, not looped.
  const int32_t id = LoadSoundEffect(name.c_str(), -1, 3, 1);
  if (id >= 0) PlaySoundEffect(id, 0);
}

GraphicObject* AddFrame(const std::string& name) {
  if (name.empty()) return nullptr;
  const uint32_t id = AddObjectWithDefinition(name.c_str(), 0, kChoiceFrameLayer, 0, nullptr);
  GraphicObject* o = id != 0 ? FindObjectById(id) : nullptr;
  // The frame starts hidden; ShowItem or Highlight sets the bit later, so an item added to a
  // hidden list does not flash up.
  if (o != nullptr) SetObjectShowBits(o, 0, kShowBit);
  return o;
}

}  // namespace

std::array<int32_t, kChoiceStyleWordCount>& ChoiceStyleWords() { return style_words; }

// A record is an offset into the style words: for record 10, w[0] is word 10 and w[7] is word 17,
// so record must stay at 24 or below. Width and height remain 0 until AddItem measures a frame.
ChoiceStyle ChoiceStyleFromWords(int32_t record, std::string* openSound, FileNameLookup fileName) {
  file_name_lookup = fileName;
  const int32_t* w = style_words.data() + record;
  ChoiceStyle s;
  s.present = true;
  s.hoverFrame = FileName(w[0]);
  s.normalFrame = FileName(w[1]);
  s.normalColour = static_cast<uint32_t>(w[2]);
  s.hoverColour = static_cast<uint32_t>(w[3]);
  s.pressedColour = static_cast<uint32_t>(w[4]);
  // The open sound belongs to the list and not to an item's look, so it leaves through its own
  // pointer; null skips it.
  if (openSound != nullptr) *openSound = FileName(w[5]);
  s.hoverSound = FileName(w[6]);
  s.chooseSound = FileName(w[7]);
  return s;
}

// Up to five items use fixed tops and ignore height and area: three stand at 134, 213 and 292.
// Larger lists are centred with the widest gap from 4 down to 0 that fits. Ten items of height 62
// in 640 need 660 at gap 4 and 650 at gap 3, so gap 2 gives first top 0 and step 64.
bool LayoutChoiceItems(int32_t c, int32_t height, const Rect& area, int32_t* firstTop, int32_t* step) {
  static constexpr int32_t kFirst[6] = {0, 204, 172, 134, 95, 25};
  if (c <= 0) return false;
  if (c <= 5) {
    *firstTop = kFirst[c];
    *step = c == 1 ? 0 : 79;
    return true;
  }
  const int32_t areaHeight = area.bottom - area.top;
  int32_t gap = 4;
  while (gap >= 0 && c * (height + gap) > areaHeight) --gap;
  // The outputs stay unwritten on failure, so a caller must set them beforehand or check the
  // result.
  if (gap < 0) return false;
  *firstTop = area.top + (areaHeight - c * (height + gap)) / 2;
  *step = height + gap;
  return true;
}

// The region stays disabled until Show, so a hidden list takes no pointer hits. If its allocation
// failed, region_ is null, which the SetHitRegion calls accept.
CTextBrunch::CTextBrunch() {
  region_ = CreateHitRegion(kHitPriorityChoice, 0);
  SetHitRegionOwner(region_, kHitOwnerChoice, this);
  SetHitRegionKind(region_, 0, nullptr);
  if (region_ != nullptr) region_->disabled = 1;
}

// Hide runs while the items still have graphics. The regions and queued events that name this
// object go last, before its memory does, so that no scan can call a deleted owner.
CTextBrunch::~CTextBrunch() {
  Hide();
  FreeItems();
  RemoveHitRegionsOf(this, -1);
}

// Items point at normal_ and chosen_ instead of copying them, so a call made while items exist
// changes their colours, sounds and measured size too.
void CTextBrunch::SetItemStyles(const ChoiceStyle& normal, const ChoiceStyle& chosen, const std::string& openSound) {
  normal_ = normal;
  chosen_ = chosen;
  normal_.present = chosen_.present = true;
  openSound_ = openSound;
}

void CTextBrunch::SetTextColour(Item& item, uint32_t colour) {
  const uint32_t colours[4] = {colour, colour, colour, colour};
  for (GlyphSprite* g : item.glyphs) SetGlyphSpriteColors(g, colours);
}

// Hiding clears both frames, but showing brings back the normal one alone, because the hover frame
// belongs to Highlight.
void CTextBrunch::ShowItem(Item& item, bool shown) {
  if (item.normalFrame) SetObjectShowBits(item.normalFrame, shown ? 1 : 0, kShowBit);
  if (!shown && item.hoverFrame) SetObjectShowBits(item.hoverFrame, 0, kShowBit);
  for (GlyphSprite* g : item.glyphs) SetGlyphSpriteVisible(g, shown ? 1 : 0);
}

int32_t CTextBrunch::AddItem(const char* text, int32_t value, int32_t choiceFlag) {
  // FreeItems clears active_, so a list that was freed takes no more items.
  if (!active_ || count_ >= kChoiceItemLimit || text == nullptr) return 0;
  const int32_t n = count_;
  Item& item = items_[static_cast<size_t>(n)];
  // A game that never set the already-chosen look leaves that style without a frame; its
  // items would have no size and could never be clicked, so they keep the normal look.
  const bool taken = choiceFlag != 0 && normal_.present && !chosen_.normalFrame.empty() && IsChoiceTaken(choiceFlag);
  ChoiceStyle& style = taken ? chosen_ : normal_;
  item.text = text;
  item.value = value;
  item.choiceFlag = choiceFlag;
  item.style = &style;
  item.hoverFrame = AddFrame(style.hoverFrame);
  item.normalFrame = AddFrame(style.normalFrame);
  // A frame that failed to load leaves the item usable, only without a picture.
  if ((style.width == 0 || style.height == 0) && item.normalFrame != nullptr) {
    // The size is stored in the style, so later items of the same look reuse the first
    // measurement.
    GetObjectSize(item.normalFrame, &style.width, &style.height);
  }

  const uint32_t colours[4] = {style.normalColour, style.normalColour, style.normalColour, style.normalColour};
  const uint32_t outline[4] = {kChoiceOutlineColour, kChoiceOutlineColour, kChoiceOutlineColour, kChoiceOutlineColour};
  int32_t x = 0;
  for (const char* p = item.text.c_str(); *p != '\0';) {
    // The text is read as Shift-JIS, where a lead byte and its follower form one glyph code. The
    // test of p[1] keeps a lone lead byte at the end from stepping over the terminator.
    const bool pair = p[1] != '\0' && IsSjisLeadByte(SjisPair(p));
    const uint32_t code = pair ? SjisPair(p) : static_cast<uint8_t>(*p);
    p += pair ? 2 : 1;
    GlyphSprite* g = CreateGlyphSprite(code, colours, outline, nullptr, DefaultFontSize(), 1, 0);
    if (g == nullptr) break;  // the line stays incomplete
    SetGlyphSpritePos(g, x, 0);
    SetGlyphSpriteVisible(g, 0);
    x += g->width;
    item.glyphs.push_back(g);
  }
  for (GlyphSprite* g : item.glyphs) MoveGlyphSprite(g, (1024 - x) / 2, 0);

  // The count goes up first so that the fit is tested with the new item included; on refusal it
  // goes back and the earlier items have not moved.
  count_ = n + 1;
  int32_t first = 0, step = 0;
  if (!LayoutChoiceItems(count_, style.height, area_, &first, &step)) {
    FreeItem(item);
    count_ = n;
    return 0;
  }
  Layout();
  if (shown_) ShowItem(item, true);
  return count_ - 1;
}

// Runs again over the whole list after each added item, since the tops depend on the count. Item
// 0's height sets the spacing, while each rectangle takes the size of its own style.
void CTextBrunch::Layout() {
  const int32_t height = items_[0].style != nullptr ? items_[0].style->height : 0;
  int32_t y = 0, step = 0;
  LayoutChoiceItems(count_, height, area_, &y, &step);
  for (int32_t i = 0; i < count_; ++i) {
    Item& item = items_[static_cast<size_t>(i)];
    const int32_t w = item.style->width, h = item.style->height;
    const int32_t x = (area_.right - area_.left - w) >> 1;
    item.rect = Rect{x, y, x + w, y + h};
    // The rectangle index equals the item index, so a hit test result can go straight to Select.
    SetHitRegionRect(region_, item.rect, i);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (item.hoverFrame) SetObjectPosition(item.hoverFrame, fx, fy, 0);
    if (item.normalFrame) SetObjectPosition(item.normalFrame, fx, fy, 0);
    const int32_t textY = y + (h - DefaultFontSize()) / 2;
    // Glyph moves are relative, and textY remembers the offset already applied. When a second item
    // moves the first one's top from 204 to 172, its glyphs move by -32.
    for (GlyphSprite* g : item.glyphs) MoveGlyphSprite(g, 0, textY - item.textY);
    item.textY = textY;
    y += step;
  }
}

void CTextBrunch::FreeItem(Item& item) {
  for (GlyphSprite* g : item.glyphs) DestroyGlyphSprite(g);
  if (item.hoverFrame) DeleteObject(item.hoverFrame);
  if (item.normalFrame) DeleteObject(item.normalFrame);
  // Resetting the slot drops the deleted pointers, so freeing it again does nothing.
  item = Item{};
}

void CTextBrunch::Show() {
  if (shown_) return;
  for (int32_t i = 0; i < count_; ++i) ShowItem(items_[static_cast<size_t>(i)], true);
  PlayChoiceSound(openSound_);
  // The pointer must not vanish from idleness while the player has to choose; Hide lifts this
  // again.
  SetCursorNoAutoHide(1);
  if (count_ > 0) {
    const Rect& r = items_[0].rect;
    StartCursorGlide((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  if (region_) region_->disabled = 0;
  shown_ = true;
}

// Items and current_ are kept, so Show can bring the same list back.
void CTextBrunch::Hide() {
  if (!shown_) return;
  for (int32_t i = 0; i < count_; ++i) ShowItem(items_[static_cast<size_t>(i)], false);
  SetCursorNoAutoHide(0);
  if (region_) region_->disabled = 1;
  shown_ = false;
}

// No method sets active_ again, so new items need a new list from NewTextBrunch. A second call
// returns 0.
int32_t CTextBrunch::FreeItems() {
  if (!active_) return 0;
  for (Item& item : items_) FreeItem(item);
  count_ = 0;
  current_ = -1;
  active_ = false;
  return 1;
}

bool CTextBrunch::IsShown() const { return shown_; }
bool CTextBrunch::HasSelection() const { return current_ != -1; }
int32_t CTextBrunch::GetCurrentItem() const { return current_; }

Rect CTextBrunch::GetItemRect(int32_t item) const {
  return item >= 0 && item < count_ ? items_[static_cast<size_t>(item)].rect : Rect{};
}

bool CTextBrunch::UsesChosenStyle(int32_t item) const {
  return item >= 0 && item < count_ && items_[static_cast<size_t>(item)].style == &chosen_;
}

void CTextBrunch::Highlight(int32_t index, bool on) {
  Item& item = items_[static_cast<size_t>(index)];
  // Without a hover frame the normal frame stays visible, and the highlight shows in the text
  // colour alone.
  if (item.hoverFrame) {
    SetObjectShowBits(item.hoverFrame, on ? 1 : 0, kShowBit);
    if (item.normalFrame) SetObjectShowBits(item.normalFrame, on ? 0 : 1, kShowBit);
  }
  SetTextColour(item, on ? item.style->hoverColour : item.style->normalColour);
  if (on) PlayChoiceSound(item.style->hoverSound);
}

void CTextBrunch::Select(int32_t item) {
  if (item == -2) {
    // The hit-region code passes -2 to give focus, which must not move an existing highlight.
    if (current_ != -1) return;
    item = 0;
  }
  // With no items there is nothing to name: item 0 of an empty list is an empty slot.
  if (item >= count_ || item < -1) return;
  // Pointer moves within one item end here, so the hover sound does not play again.
  if (item == current_) return;
  if (current_ != -1) Highlight(current_, false);
  current_ = item;
  if (item != -1) Highlight(item, true);
}

// An index that Select refuses leaves the highlight alone, and the highlighted item is then
// confirmed. Passing -1 clears the highlight and returns -1.
int32_t CTextBrunch::Confirm(int32_t item) {
  if (item != -2 && item != current_) Select(item);
  if (current_ == -1) return -1;
  Item& it = items_[static_cast<size_t>(current_)];
  SetTextColour(it, it.style->pressedColour);
  PlayChoiceSound(it.style->chooseSound);
  // AddItem checks the same flag through IsChoiceTaken to pick the already-chosen look; 0 means
  // the item is not tracked.
  if (it.choiceFlag != 0) MarkChoiceTaken(it.choiceFlag);
  return it.value;
}

int32_t CTextBrunch::OnKey(int32_t key, int32_t) {
  if (count_ == 0) return -1;
  // With nothing highlighted, the first key, even Enter, just highlights item 0, so no item is
  // confirmed before the player sees it marked.
  if (current_ == -1) {
    Select(0);
    return -1;
  }
  using namespace platform;
  switch (key) {
    case VK_RETURN:
    case VK_SPACE: return Confirm(-2);
    case VK_LEFT:
    case VK_UP: Select(current_ == 0 ? count_ - 1 : current_ - 1); return -1;
    case VK_RIGHT:
    case VK_DOWN: Select(current_ + 1 >= count_ ? 0 : current_ + 1); return -1;
    default: return -1;
  }
}

CTextBrunch* GetTextBrunch() { return the_list.get(); }

CTextBrunch* NewTextBrunch(FileNameLookup fileName) {
  // The old list goes before the new one is built; a single reset would construct the new list
  // while the old regions were still linked.
  the_list.reset();
  the_list.reset(new CTextBrunch);
  std::string open;
  ChoiceStyle normal = ChoiceStyleFromWords(kChoiceNormalRecord, &open, fileName);
  ChoiceStyle chosen = ChoiceStyleFromWords(kChoiceChosenRecord, nullptr, fileName);
  the_list->SetItemStyles(normal, chosen, open);
  return the_list.get();
}

void DeleteTextBrunch() { the_list.reset(); }

}  // namespace kirto
