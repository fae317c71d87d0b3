/*
 * Runs sliders: a bar and a knob graphic, optional button items, and the hit region through which
 * the pointer reaches them. Keys, wheel, drags and items all change value_, an offset between 0
 * and maximum_ that decides where the knob stands; GetPosition adds base_ to it. Changing the
 * value does not touch what the slider controls: ApplyValue does that, as a separate call.
 * SetupBar has to come before any movement, since orientation, range and steps live in the setup.
 * The slots in bars own the scenario's sliders, while live lists every slider for animation
 * reports.
 */
#include "ui/slider.h"

#include <algorithm>
#include <vector>

#include "common/byte_io.h"
#include "graphics/scene/anm_player.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "platform/keys.h"
#include "save/system_settings.h"
#include "sound/sound_thread.h"
#include "ui/hit_regions.h"

namespace kirto {

namespace {

// The show bit a slider clears to hide its graphics, apart from what the scenario sets.
constexpr uint32_t kShowBit = 0x4;
// Each level owns a band of 40 layers. At level 2 the band starts at 80, so the bar is created on
// layer 109 and the knob on 111.
constexpr int32_t kLayersPerLevel = 40;
constexpr int32_t kBarLayer = 29;
constexpr int32_t kKnobLayer = 31;
constexpr int32_t kWheelNotch = 120;
// Only the part of a graphic beyond this width is scrolled: a width of 1500 gives a maximum of
// 476.
constexpr int32_t kGraphicScrollWidth = 1024;

// One row per item state, read with the state's number as the index, so the rows must stay in the
// order of the state constants.
struct StateRow {
  int32_t animType;
  int32_t streamKind;  // 0 none
};
// By item state: the animation type played and the state stream started.
constexpr StateRow kItemStates[6] = {{11, 0}, {2, 0}, {3, 0}, {4, 2}, {5, 8}, {1, 2}};

ScrollBarHooks hooks;
std::array<std::unique_ptr<CScrollBar>, kSliderSlotCount> bars;
// Every slider alive, the scenario's and the backlog screen's: animation reports are
// checked against it, as a report may outlive its slider.
std::vector<const CScrollBar*> live;

// Sliders keep ids, not pointers, because the object list owns the graphics. Callers test the
// result, as 0 and an id that is no longer found both give null.
GraphicObject* Obj(uint32_t id) { return id != 0 ? FindObjectById(id) : nullptr; }

Rect Offset(const Rect& r, int32_t dx, int32_t dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Sums are made in 64 bits and brought back here, so 3000000000 becomes 2147483647 instead of
// wrapping to a negative coordinate.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void DeleteGraphic(uint32_t id) {
  if (GraphicObject* g = Obj(id)) {
    // A state stream still running would report to a slider that is gone.
    StopObjectAnims(g);
    DeleteObject(g);
  }
}

void ShowGraphic(uint32_t id, bool on) {
  if (GraphicObject* g = Obj(id)) SetObjectShowBits(g, on ? 1 : 0, kShowBit);
}

void PlaceGraphic(uint32_t id, int32_t x, int32_t y) {
  if (GraphicObject* g = Obj(id)) SetObjectPosition(g, static_cast<float>(x), static_cast<float>(y), 0);
}


// The pointer comes back from the region's owner field, which MakeRegion fills with a CScrollBar
// pointer. The cast is valid only for that exact type.
CScrollBar* AsBar(void* s) { return static_cast<CScrollBar*>(s); }

// The hit regions reach sliders through these; installed by every slider, so that they
// stand whichever way a slider came to be.
void InstallHitHooks() {
  // The current hooks are read first and only the slider entries replaced, so the hooks of other
  // owners survive. Repeating this for every slider changes nothing.
  HitOwnerHooks h = GetHitOwnerHooks();
  h.sliderHasSelection = [](void* s) { return AsBar(s)->HasSelection(); };
  h.sliderSelect = [](void* s, int32_t item) { AsBar(s)->Select(item); };
  h.sliderActivateItem = [](void* s, int32_t item) { return AsBar(s)->ActivateItem(item); };
  h.sliderCurrentItem = [](void* s) { return AsBar(s)->GetCurrentItem(); };
  h.sliderSlot = [](void* s) { return AsBar(s)->GetId(); };
  h.sliderJumpKnobTo = [](void* s, int32_t x, int32_t y) { return AsBar(s)->JumpKnobTo(x, y); };
  h.sliderDragKnob = [](void* s, int32_t x, int32_t y) { return AsBar(s)->DragKnob(x, y); };
  h.sliderBeginDrag = [](void* s, int32_t x, int32_t y) { AsBar(s)->BeginDrag(x, y); };
  h.sliderEndDrag = [](void* s) { AsBar(s)->EndDrag(); };
  SetHitOwnerHooks(h);
}

void WriteRect(ByteWriter& w, const Rect& r) {
  w.I32(r.left);
  w.I32(r.top);
  w.I32(r.right);
  w.I32(r.bottom);
}

void WriteName(ByteWriter& w, const char (&name)[kScrollBarNameSize]) { w.Bytes(name, kScrollBarNameSize); }

}  // namespace

void SetScrollBarHooks(const ScrollBarHooks& h) { hooks = h; }

CScrollBar::CScrollBar(int32_t id, int32_t level) : id_(id), level_(level) {
  live.push_back(this);
  InstallHitHooks();
}

CScrollBar::~CScrollBar() {
  // The items' graphics go first, then the bar and knob, whose ids are in setup_ and would be lost
  // if it were reset earlier. The hit regions carry this pointer as their owner, so they have to
  // go before the slider does.
  for (auto& item : items_) {
    if (item != nullptr) DeleteGraphic(item->graphic);
    item.reset();
  }
  ClearGraphics();
  setup_.reset();
  RemoveHitRegionsOf(this, -1);
  region_ = nullptr;
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// The ids are zeroed after the delete, so a second call finds nothing to delete.
void CScrollBar::ClearGraphics() {
  if (setup_ == nullptr) return;
  DeleteGraphic(setup_->barGraphic);
  DeleteGraphic(setup_->knobGraphic);
  setup_->barGraphic = setup_->knobGraphic = 0;
}

// This and Reversed read setup_ without a test, so callers must have checked that a setup exists.
bool CScrollBar::Vertical() const { return setup_->orientation == kScrollBarDown || setup_->orientation == kScrollBarUp; }
bool CScrollBar::Reversed() const { return setup_->orientation == kScrollBarUp || setup_->orientation == kScrollBarLeft; }

// Called by both SetupBar and AddItem, whichever comes first; later calls keep the same region. If
// creation failed, the next call tries again, and until then UpdateEntry does nothing.
void CScrollBar::MakeRegion() {
  if (region_ != nullptr) return;
  region_ = CreateHitRegion(kHitPrioritySlider, level_);
  if (region_ == nullptr) return;
  SetHitRegionOwner(region_, kHitOwnerSlider, this);
  SetHitRegionKind(region_, 0, nullptr);
  region_->disabled = shown_ ? 0 : 1;
}

void CScrollBar::UpdateEntry(int32_t index, const Rect& rect) {
  if (region_ == nullptr) return;
  Rect c{};
  // Only the part inside clip_ can be pressed. A rectangle wholly outside it, or one without area,
  // loses its entry, so a scrolled-out button does not answer the pointer.
  if (IntersectRects(rect, clip_, c) == 0 || c.right <= c.left || c.bottom <= c.top) {
    ClearHitRegionRect(region_, index);
    return;
  }
  ClearHitRegionRect(region_, index);
  SetHitRegionRect(region_, c, index);
}

// Replaces the whole setup and puts the value back to 0. The new setup is built in a local and
// stored only once both graphics exist, so a failure on the way leaves the slider with no setup at
// all, not with the old one.
int CScrollBar::SetupBar(const ScrollBarSetup& in) {
  if (!enabled_) return 0;
  // Any other orientation would leave the knob without a direction to move in.
  if (in.orientation < kScrollBarDown || in.orientation > kScrollBarLeft) return 0;
  // The ids of the old graphics are in setup_, so they are deleted before it is dropped.
  ClearGraphics();
  setup_.reset();
  value_ = base_ = maximum_ = 0;
  auto s = std::make_unique<ScrollBarSetup>(in);
  s->barName[kScrollBarNameSize - 1] = '\0';
  s->knobName[kScrollBarNameSize - 1] = '\0';
  s->barGraphic = s->knobGraphic = 0;
  // With either name empty the setup is kept without graphics and the call still succeeds. The
  // maximum stays 0 here, so the value cannot leave 0 until SetRange gives a range.
  if (s->barName[0] == '\0' || s->knobName[0] == '\0') {
    setup_ = std::move(s);
    return 1;
  }

  const int32_t band = level_ * kLayersPerLevel;
  GraphicObject* bar = Obj(AddObjectWithDefinition(s->barName, -1, band + kBarLayer, 0, nullptr));
  if (bar == nullptr) return 0;
  SetObjectShowBits(bar, shown_ ? 1 : 0, kShowBit);
  int32_t bw = 0, bh = 0;
  GetObjectSize(bar, &bw, &bh);
  // A placed bar brings its own position and rectangle. Otherwise both are taken from the graphic,
  // with the rectangle relative to its position.
  if ((s->flags & kScrollBarBarPlaced) != 0) {
    SetObjectPosition(bar, static_cast<float>(s->barX), static_cast<float>(s->barY), 0);
  } else {
    GetObjectPositionInt(bar, &s->barX, &s->barY);
    s->barRect = Rect{0, 0, bw, bh};
  }
  s->barScreenRect = Offset(s->barRect, s->barX, s->barY);

  GraphicObject* knob = Obj(AddObjectWithDefinition(s->knobName, -1, band + kKnobLayer, 0, nullptr));
  if (knob == nullptr) {
    // The bar's id is not yet in any stored setup, so nothing else could find this graphic to
    // delete it.
    DeleteObject(bar);
    return 0;
  }
  SetObjectShowBits(knob, shown_ ? 1 : 0, kShowBit);
  int32_t kw = 0, kh = 0;
  GetObjectSize(knob, &kw, &kh);
  if ((s->flags & kScrollBarKnobPlaced) == 0) {
    // The knob starts at the end where the value is 0 and is centred across the bar. With a bar at
    // 100, 20 wide and 200 high, and a knob 10 wide and 20 high, knobX is 105 and the track is
    // 180. An upward bar starts the knob at the bottom, 180 below barY.
    switch (s->orientation) {
      case kScrollBarDown:
        s->knobX = s->barX + (bw - kw) / 2;
        s->knobY = s->barY;
        break;
      case kScrollBarRight:
        s->knobX = s->barX;
        s->knobY = s->barY + (bh - kh) / 2;
        break;
      case kScrollBarUp:
        s->knobX = s->barX + (bw - kw) / 2;
        s->knobY = s->barY + bh - kh;
        break;
      default:
        s->knobX = s->barX + bw - kw;
        s->knobY = s->barY + (bh - kh) / 2;
        break;
    }
    s->knobRect = Rect{0, 0, kw, kh};
    s->trackLength = (s->orientation == kScrollBarDown || s->orientation == kScrollBarUp) ? bh - kh : bw - kw;
  }
  // A knob as long as its bar (or a negative length given) has no track to travel.
  s->trackLength = std::max(s->trackLength, 0);
  SetObjectPosition(knob, static_cast<float>(s->knobX), static_cast<float>(s->knobY), 0);
  s->knobScreenRect = Offset(s->knobRect, s->knobX, s->knobY);
  // The setup's knobX and knobY stay the origin for value 0, while the members with an underscore
  // follow the knob as it moves.
  knobX_ = s->knobX;
  knobY_ = s->knobY;
  s->barGraphic = bar->id;
  s->knobGraphic = knob->id;

  int32_t maximum = 255, page = 5, line = 1;
  switch (s->targetKind) {
    // A variable has no natural range or step, so the slider stands still until the setup or a
    // later call supplies them.
    case kScrollTargetVariable: maximum = page = line = 0; break;
    case kScrollTargetGraphicScroll: {
      GraphicObject* g = Obj(s->targetId);
      int32_t w = 0;
      GetObjectSize(g, &w, nullptr);
      // A graphic 3024 wide gives a maximum of 2000, a page of 200 and a line of 20. At 1024 or
      // less the maximum is 0, and both steps stay at least 1.
      maximum = std::max(w - kGraphicScrollWidth, 0);
      page = std::max(maximum / 10, 1);
      line = std::max(maximum / 100, 1);
      // The slider starts at value 0, so the graphic is moved to 0 on the scrolled axis to agree
      // with it. When a range is given, its position is left alone.
      if (g != nullptr && (s->flags & kScrollBarRangeGiven) == 0) {
        float x = 0, y = 0;
        GetObjectPosition(g, &x, &y);
        if (s->orientation == kScrollBarDown) y = 0;
        else x = 0;
        SetObjectPosition(g, x, y, 0);
      }
      break;
    }
    case kScrollTargetGraphicAlpha: page = 32; break;
    case kScrollTargetMusicVolume:
    case kScrollTargetVoiceVolume:
    case kScrollTargetEffectVolume0:
    case kScrollTargetVoiceMinus2Volume:
    case kScrollTargetEffectVolume1:
      maximum = 10000;
      page = 2000;
      line = 100;
      break;
    default: break;
  }
  if ((s->flags & kScrollBarRangeGiven) != 0) {
    base_ = s->rangeBase;
    // The range is stored as base and length: 100 to 300 gives a base of 100 and a maximum of 200.
    // The subtraction is in 64 bits because a negative base could overflow it.
    maximum_ = Saturate(static_cast<int64_t>(s->rangeEnd) - s->rangeBase);
  } else {
    maximum_ = maximum;
  }
  // A range that ends below its base would clamp every value outside it.
  maximum_ = std::max(maximum_, 0);
  if ((s->flags & kScrollBarStepsGiven) == 0) {
    s->lineStep = line;
    s->pageStep = page;
  }
  setup_ = std::move(s);

  // From here on setup_ must be stored, since PlaceKnob reads it. ChangeValue(0) then sets the
  // knob at its origin without writing to the target.
  MakeRegion();
  UpdateEntry(kSliderBarItem, setup_->barScreenRect);
  UpdateEntry(kSliderKnobItem, setup_->knobScreenRect);
  ChangeValue(0);
  return 1;
}

int CScrollBar::AddItem(const ScrollBarItem& in) {
  int32_t slot = -1;
  for (int32_t i = 0; i < kScrollBarItemSlots; ++i) {
    if (items_[static_cast<size_t>(i)] == nullptr) {
      slot = i;
      break;
    }
  }
  // All slots taken: the item is refused before a graphic is created for it.
  if (slot < 0) return 0;
  auto item = std::make_unique<ScrollBarItem>(in);
  item->graphicName[kScrollBarNameSize - 1] = '\0';
  const int32_t band = level_ * kLayersPerLevel;
  GraphicObject* g = (item->flags & kScrollItemDefinition) != 0
                         ? AddObjectPtr(item->graphicName, -1, 0, band)
                         : Obj(AddObjectWithDefinition(item->graphicName, -1, band + kBarLayer, 0, nullptr));
  if (g == nullptr) return 0;
  // Starts hidden whatever the slider's state; the end of this method or a later Show reveals it.
  SetObjectShowBits(g, 0, kShowBit);
  item->graphic = g->id;
  item->state = kScrollItemDisabled;
  // A placed item's rectangle is already in screen coordinates. Otherwise it is relative to the
  // graphic and has to be offset by its position.
  if ((item->flags & kScrollItemPlaced) != 0) {
    SetObjectPosition(g, static_cast<float>(item->x), static_cast<float>(item->y), 0);
    item->screenRect = item->rect;
  } else {
    int32_t w = 0, h = 0;
    GetObjectPositionInt(g, &item->x, &item->y);
    GetObjectSize(g, &w, &h);
    item->rect = Rect{0, 0, w, h};
    item->screenRect = Offset(item->rect, item->x, item->y);
  }
  MakeRegion();
  UpdateEntry(slot, item->screenRect);
  items_[static_cast<size_t>(slot)] = std::move(item);
  // Show acts only on a hidden slider: an item added to a shown one would otherwise be
  // pressable but never seen.
  if (shown_) {
    // The item must already be in its slot, because SetItemState reads it from there.
    ShowGraphic(g->id, true);
    SetItemState(slot, kScrollItemAppearing);
  }
  return 1;
}

const ScrollBarItem* CScrollBar::GetItem(int32_t slot) const {
  if (slot < 0 || slot >= kScrollBarItemSlots) return nullptr;
  return items_[static_cast<size_t>(slot)].get();
}

bool CScrollBar::AcceptsWheel() const { return setup_ != nullptr && (setup_->flags & kScrollBarTakesWheel) != 0; }

// Writes the current position to the target. Code that moves the slider has to call this
// afterwards, as ChangeValue and the drag methods leave the target alone.
void CScrollBar::ApplyValue() {
  if (setup_ == nullptr) return;
  const int32_t v = GetPosition();
  SystemSettings& s = GetSystemSettings();
  switch (setup_->targetKind) {
    case kScrollTargetVariable:
      // Only the low 24 bits are passed on, so a position of -1 arrives as 16777215.
      if (hooks.setVariable != nullptr) hooks.setVariable(setup_->targetId, v & 0x00FFFFFF);
      break;
    case kScrollTargetGraphicScroll:
      if (GraphicObject* g = Obj(setup_->targetId)) {
        float x = 0, y = 0;
        GetObjectPosition(g, &x, &y);
        // The graphic moves against the value: position 300 puts it at -300. Negating in 64 bits
        // keeps the lowest int32 value from overflowing.
        if (setup_->orientation == kScrollBarDown) y = static_cast<float>(-static_cast<int64_t>(v));
        else x = static_cast<float>(-static_cast<int64_t>(v));
        SetObjectPosition(g, x, y, 0);
      }
      break;
    case kScrollTargetGraphicAlpha:
      if (GraphicObject* g = Obj(setup_->targetId)) SetObjectAlpha(g, v, 0);
      break;
    case kScrollTargetMusicVolume:
      // Each volume case sets both the stored setting and the playing sound, so that the two
      // agree.
      s.bgmVolume = v;
      SetBgmVolume(v);
      break;
    case kScrollTargetVoiceVolume:
      s.voiceVolume = v;
      SetVoiceVolume(v, -1);
      break;
    case kScrollTargetEffectVolume0:
      s.soundEffectVolume[0] = v;
      SetSoundEffectGroupVolume(v, 0);
      break;
    case kScrollTargetVoiceMinus2Volume:
      s.voiceMinus2Volume = v;
      SetVoiceVolume(v, -2);
      break;
    case kScrollTargetEffectVolume1:
      s.soundEffectVolume[1] = v;
      SetSoundEffectGroupVolume(v, 1);
      break;
    default: break;
  }
}

void CScrollBar::PlaceKnob() {
  if (setup_ == nullptr) return;
  const ScrollBarSetup& s = *setup_;
  // Value 63 of 255 on a track of 200 gives 12600 / 255, so 49 pixels from the origin. The product
  // is made in 64 bits, and a maximum of 0 would divide by zero, so the knob then stays at its
  // origin.
  const int64_t along = maximum_ > 0 ? static_cast<int64_t>(s.trackLength) * value_ / maximum_ : 0;
  knobX_ = s.knobX;
  knobY_ = s.knobY;
  switch (s.orientation) {
    case kScrollBarDown: knobY_ = Saturate(s.knobY + along); break;
    case kScrollBarRight: knobX_ = Saturate(s.knobX + along); break;
    case kScrollBarUp: knobY_ = Saturate(s.knobY - along); break;
    default: knobX_ = Saturate(s.knobX - along); break;
  }
  PlaceGraphic(s.knobGraphic, knobX_, knobY_);
  setup_->knobScreenRect = Offset(s.knobRect, knobX_, knobY_);
  UpdateEntry(kSliderKnobItem, setup_->knobScreenRect);
}

// Takes 64 bits so that callers can add a step to the value without wrapping. The clamp needs
// maximum_ to be 0 or more, which SetupBar and SetRange both ensure.
void CScrollBar::ChangeValue(int64_t v) {
  value_ = static_cast<int32_t>(std::clamp<int64_t>(v, 0, maximum_));
  PlaceKnob();
}

// The reverse of PlaceKnob: the coordinate is given and the value follows. The knob stays on the
// exact pixel asked for, even between two values, so a drag runs smoothly. Needs a setup; DragKnob
// and JumpKnobTo check for it.
void CScrollBar::SetKnobCoordinate(int32_t c) {
  const ScrollBarSetup& s = *setup_;
  const int32_t origin = Vertical() ? s.knobY : s.knobX;
  const int64_t distance = Reversed() ? static_cast<int64_t>(origin) - c : static_cast<int64_t>(c) - origin;
  int64_t at = c;
  // This test comes first, so a track of length 0 gives value 0 and never reaches the division
  // below.
  if (distance <= 0 || s.trackLength <= 0) {
    value_ = 0;
    at = origin;
  } else if (distance >= s.trackLength) {
    value_ = maximum_;
    at = Reversed() ? static_cast<int64_t>(origin) - s.trackLength : static_cast<int64_t>(origin) + s.trackLength;
  } else {
    // With origin 100, track 200 and maximum 255, a coordinate of 150 gives 50 * 255 / 200,
    // rounded down to 63.
    value_ = static_cast<int32_t>(distance * maximum_ / s.trackLength);
  }
  if (Vertical()) knobY_ = Saturate(at);
  else knobX_ = Saturate(at);
  PlaceGraphic(s.knobGraphic, knobX_, knobY_);
  setup_->knobScreenRect = Offset(s.knobRect, knobX_, knobY_);
  UpdateEntry(kSliderKnobItem, setup_->knobScreenRect);
}

int32_t CScrollBar::OnKey(int32_t key, int32_t) {
  if (setup_ == nullptr) {
    // Without a setup the movement keys still count as handled and return the unchanged position;
    // other keys give -1.
    switch (key) {
      case platform::VK_PRIOR:
      case platform::VK_NEXT:
      case platform::VK_END:
      case platform::VK_HOME:
      case platform::VK_LEFT:
      case platform::VK_RIGHT:
      case platform::VK_UP:
      case platform::VK_DOWN: return GetPosition();
      default: return -1;
    }
  }
  const int32_t o = setup_->orientation;
  // The keys follow the screen, not the value. On an upward bar value 0 is at the bottom, so page
  // up adds and home goes to the maximum.
  const bool rev = Reversed();
  const int64_t line = setup_->lineStep, page = setup_->pageStep;
  int64_t v = value_;
  switch (key) {
    case platform::VK_PRIOR: v += rev ? page : -page; break;
    case platform::VK_NEXT: v += rev ? -page : page; break;
    case platform::VK_END: v = rev ? 0 : maximum_; break;
    case platform::VK_HOME: v = rev ? maximum_ : 0; break;
    // An arrow across the bar's direction adds 0 but is still handled: it returns the position,
    // not -1.
    case platform::VK_LEFT: v += o == kScrollBarRight ? -line : o == kScrollBarLeft ? line : 0; break;
    case platform::VK_RIGHT: v += o == kScrollBarRight ? line : o == kScrollBarLeft ? -line : 0; break;
    case platform::VK_UP: v += o == kScrollBarDown ? -line : o == kScrollBarUp ? line : 0; break;
    case platform::VK_DOWN: v += o == kScrollBarDown ? line : o == kScrollBarUp ? -line : 0; break;
    default: return -1;
  }
  ChangeValue(v);
  return GetPosition();
}

int32_t CScrollBar::OnWheel(platform::WPARAM wparam) {
  const int32_t delta = static_cast<int16_t>(platform::HIWORD(static_cast<uintptr_t>(wparam)));
  // A delta of 120 gives -1 and one of -120 gives 1. Anything smaller than a notch rounds to 0 and
  // moves nothing.
  const int32_t n = delta / -kWheelNotch;
  if (n == 0) return 0;
  if (setup_ == nullptr) return GetPosition();
  const int64_t line = setup_->lineStep;
  const bool up = Reversed() ? n < 0 : n > 0;
  // Only the sign of n counts, so a fast turn of several notches in one message still moves a
  // single line.
  ChangeValue(static_cast<int64_t>(value_) + (up ? line : -line));
  return GetPosition();
}

// value_ is an offset from base_: with a base of 100 and a value of 30 the position is 130.
int32_t CScrollBar::GetPosition() const { return Saturate(static_cast<int64_t>(base_) + value_); }
int32_t CScrollBar::GetLineStep() const { return setup_ != nullptr ? setup_->lineStep : 0; }

void CScrollBar::SetValue(int32_t v) {
  // Kept within the range: the target never sees a value the slider cannot show, and a
  // step past the end leaves the position as it was (the backlog's line scroll relies on it).
  ChangeValue(static_cast<int64_t>(v) - base_);
}

void CScrollBar::SetLevel(int32_t level) {
  if (level == level_) return;
  level_ = std::max(level, 0);
  const int32_t layer = level_ * kLayersPerLevel + kBarLayer;
  auto relayer = [layer](uint32_t id) {
    if (GraphicObject* g = Obj(id)) SetObjectLayer(g, layer);
  };
  if (setup_ != nullptr) {
    relayer(setup_->barGraphic);
    relayer(setup_->knobGraphic);
  }
  for (const auto& item : items_) {
    if (item != nullptr) relayer(item->graphic);
  }
  if (region_ != nullptr) region_->level = level;
}

int32_t CScrollBar::SetRange(int32_t base, int32_t end) {
  if (setup_ == nullptr) return 0;
  base_ = base;
  // An end of 0 stands for the track length, one value per pixel: base 50 on a track of 180 gives
  // positions 50 to 230.
  maximum_ = end == 0 ? setup_->trackLength : Saturate(static_cast<int64_t>(end) - base);
  maximum_ = std::max(maximum_, 0);
  setup_->flags |= kScrollBarRangeGiven;
  // The offset is kept, not the position: with value_ at 30, moving the base from 0 to 100 turns
  // position 30 into 130. A shorter range pulls the value back to its new maximum.
  ChangeValue(value_);
  return maximum_;
}

void CScrollBar::SetSteps(int32_t line, int32_t page) {
  if (setup_ == nullptr) return;
  setup_->lineStep = line;
  setup_->pageStep = page;
  setup_->flags |= kScrollBarStepsGiven;
}

int CScrollBar::GetSteps(int32_t* line, int32_t* page) const {
  // Reports only steps that were given. Defaults chosen by SetupBar yield 0 and leave the outputs
  // untouched.
  if (setup_ == nullptr || (setup_->flags & kScrollBarStepsGiven) == 0) return 0;
  if (line != nullptr) *line = setup_->lineStep;
  if (page != nullptr) *page = setup_->pageStep;
  return 1;
}

void CScrollBar::Show(int32_t on) {
  if (on == 0) {
    Hide();
    return;
  }
  // Showing twice must not restart the items' appearing animations.
  if (shown_) return;
  if (setup_ != nullptr) {
    ShowGraphic(setup_->barGraphic, true);
    ShowGraphic(setup_->knobGraphic, true);
  }
  for (int32_t i = 0; i < kScrollBarItemSlots; ++i) {
    const ScrollBarItem* item = items_[static_cast<size_t>(i)].get();
    if (item == nullptr) continue;
    ShowGraphic(item->graphic, true);
    SetItemState(i, kScrollItemAppearing);
  }
  if (region_ != nullptr) region_->disabled = 0;
  shown_ = true;
}

void CScrollBar::Hide() {
  for (const auto& item : items_) {
    if (item == nullptr) continue;
    // Animations are stopped before hiding, and the ended flag is set below because no running
    // stream is left to wait for.
    if (GraphicObject* g = Obj(item->graphic)) StopObjectAnims(g);
    ShowGraphic(item->graphic, false);
  }
  if (setup_ != nullptr) {
    ShowGraphic(setup_->barGraphic, false);
    ShowGraphic(setup_->knobGraphic, false);
  }
  itemAnimEnded_ = true;
  if (region_ != nullptr) region_->disabled = 1;
  // The selection is dropped directly, not through Select, which would start a leaving animation
  // on a hidden item.
  current_ = -1;
  shown_ = false;
}

void CScrollBar::MoveBy(int32_t dx, int32_t dy) {
  if (setup_ != nullptr) {
    ScrollBarSetup& s = *setup_;
    s.barX += dx;
    s.barY += dy;
    // The origin and the current knob place shift together, so the value stays the same and the
    // next PlaceKnob agrees with what is on screen.
    s.knobX += dx;
    s.knobY += dy;
    knobX_ += dx;
    knobY_ += dy;
    s.barScreenRect = Offset(s.barScreenRect, dx, dy);
    s.knobScreenRect = Offset(s.knobScreenRect, dx, dy);
    PlaceGraphic(s.barGraphic, s.barX, s.barY);
    PlaceGraphic(s.knobGraphic, knobX_, knobY_);
    UpdateEntry(kSliderBarItem, s.barScreenRect);
    UpdateEntry(kSliderKnobItem, s.knobScreenRect);
  }
  for (int32_t i = 0; i < kScrollBarItemSlots; ++i) {
    ScrollBarItem* item = items_[static_cast<size_t>(i)].get();
    if (item == nullptr) continue;
    item->x += dx;
    item->y += dy;
    // Only a placed item's rectangle is in screen coordinates and has to move. The other kind is
    // relative to the graphic, which moves on its own.
    if ((item->flags & kScrollItemPlaced) != 0) item->rect = Offset(item->rect, dx, dy);
    item->screenRect = Offset(item->screenRect, dx, dy);
    PlaceGraphic(item->graphic, item->x, item->y);
    UpdateEntry(i, item->screenRect);
  }
}

// Entries already set keep their old clipping until UpdateEntry next runs for them, so the clip
// belongs before the setup and the items.
void CScrollBar::SetClipRect(const Rect& clip) { clip_ = clip; }

void CScrollBar::BeginDrag(int32_t x, int32_t y) {
  // A repeated call during a drag keeps the first anchor, from which every later distance is
  // measured.
  if (dragging_) return;
  dragging_ = true;
  dragPointerX_ = x;
  dragPointerY_ = y;
  dragKnobX_ = knobX_;
  dragKnobY_ = knobY_;
}

bool CScrollBar::DragKnob(int32_t x, int32_t y) {
  if (!dragging_ || setup_ == nullptr) return false;
  const int32_t before = value_;
  // Measured from the start of the drag, so the knob keeps its place under the pointer: grabbed at
  // 105 with the knob at 100, a move to 130 puts it at 125.
  const int64_t c = Vertical() ? static_cast<int64_t>(dragKnobY_) + y - dragPointerY_
                               : static_cast<int64_t>(dragKnobX_) + x - dragPointerX_;
  SetKnobCoordinate(Saturate(c));
  // False also when the knob moved but the value did not. With a track of 200 and a maximum of 10,
  // the value changes only every 20 pixels.
  return value_ != before;
}

void CScrollBar::EndDrag() {
  dragging_ = false;
  // Puts the knob back on the exact place of its value: one left at 150 for value 63 of 255, with
  // origin 100 and track 200, settles at 149.
  ChangeValue(value_);
}

bool CScrollBar::JumpKnobTo(int32_t x, int32_t y) {
  if (setup_ == nullptr || Obj(setup_->knobGraphic) == nullptr) return false;
  const Rect& k = setup_->knobRect;
  // Centres the knob on the pointer: for a knob 20 high, a press at y 150 asks for a top edge at
  // 140.
  const int64_t c = Vertical() ? static_cast<int64_t>(y) - (k.bottom - k.top) / 2
                               : static_cast<int64_t>(x) - (k.right - k.left) / 2;
  SetKnobCoordinate(Saturate(c));
  ChangeValue(value_);
  Rect clipped{};
  const Rect& r = setup_->knobScreenRect;
  // True when some part of the knob is inside the clip at its new place, so that it can be grabbed
  // there.
  return IntersectRects(r, clip_, clipped) != 0 && clipped.right > clipped.left && clipped.bottom > clipped.top;
}

bool CScrollBar::HasSelection() const { return current_ != -1; }

void CScrollBar::Select(int32_t item) {
  // -2 keeps the present selection, or takes item 0 when there is none.
  if (item == -2) item = current_ != -1 ? current_ : 0;
  if (item == current_) return;
  // Numbers without an item, -1 among them, can be selected too: they change current_ but play
  // nothing. The old item leaves before the new one turns to hover.
  if (GetItem(current_) != nullptr) SetItemState(current_, kScrollItemLeaving);
  current_ = item;
  if (GetItem(item) != nullptr) SetItemState(item, kScrollItemHover);
}

int32_t CScrollBar::ActivateItem(int32_t index) {
  if (!enabled_ || setup_ == nullptr) return -1;
  if (index == -2) index = current_;
  // An activation during a drag is only its release: the drag ends and no item is pressed.
  if (dragging_) {
    EndDrag();
    return -1;
  }
  const ScrollBarItem* item = GetItem(index);
  if (item == nullptr) return -1;
  if (current_ != index) Select(index);
  SetItemState(index, kScrollItemPressed);
  const int64_t line = setup_->lineStep, page = setup_->pageStep;
  const bool rev = Reversed();
  int64_t v = value_;
  // Line and page items count in values whichever way the bar runs, while start and end follow the
  // screen: the start of an upward bar is its top, where the value is the maximum.
  switch (item->action) {
    case kScrollItemLineUp: v += line; break;
    case kScrollItemLineDown: v -= line; break;
    case kScrollItemPageUp: v += page; break;
    case kScrollItemPageDown: v -= page; break;
    case kScrollItemToStart: v = rev ? maximum_ : 0; break;
    case kScrollItemToEnd: v = rev ? 0 : maximum_; break;
    case kScrollItemNoMove: return kScrollItemNoMove;
    default: break;
  }
  ChangeValue(v);
  return 0;
}

// The slot must hold an item and the state must be a row of kItemStates; neither is checked here.
void CScrollBar::SetItemState(int32_t slot, int32_t state) {
  ScrollBarItem* item = items_[static_cast<size_t>(slot)].get();
  item->state = state;
  const StateRow& row = kItemStates[state];
  GraphicObject* g = Obj(item->graphic);
  if (g != nullptr) {
    PlayObjectAnimByType(g, row.animType);
    if (row.streamKind != 0) StartObjectStateAnim(g, row.streamKind, this, slot);
  }
  // A graphic without a state stream ends its state at once rather than stay leaving or
  // pressed for good.
  if (row.streamKind != 0 && !ObjectPlaysAnims(g)) OnStateAnimEnd(row.streamKind, slot);
}

void CScrollBar::OnStateAnimEnd(int32_t kind, int32_t index) {
  ScrollBarItem* item = GetItem(index) != nullptr ? items_[static_cast<size_t>(index)].get() : nullptr;
  if (item == nullptr) return;
  // Kind 2 settles the item in its normal state and kind 8 returns it to hover. Other kinds leave
  // the state as it is and only set the flag.
  if (kind == 2) item->state = kScrollItemNormal;
  else if (kind == 8) item->state = kScrollItemHover;
  itemAnimEnded_ = true;
}

// With a null target this returns the size needed, so a caller can ask first and then allocate. No
// setup, or too little capacity, gives 0.
size_t CScrollBar::Save(uint8_t* target, size_t capacity) const {
  if (setup_ == nullptr) return 0;
  size_t n = 0;
  for (const auto& item : items_) n += item != nullptr ? 1 : 0;
  // Four bytes of slot number go before each item; the other two fours are the item count at the
  // front and the shown flag at the end.
  const size_t size = n * (4 + kScrollBarItemBytes) + 4 + kScrollBarSetupBytes + 4;
  if (target == nullptr) return size;
  if (capacity < size) return 0;
  ByteWriter w(target, size);
  const ScrollBarSetup& s = *setup_;
  w.U32(static_cast<uint32_t>(n));
  w.U32(s.flags);
  w.I32(s.orientation);
  WriteName(w, s.barName);
  WriteRect(w, s.barRect);
  WriteName(w, s.knobName);
  WriteRect(w, s.knobRect);
  // The order of these fields is the record's layout; note that rangeEnd goes before rangeBase.
  for (int32_t v : {s.barX, s.barY, s.knobX, s.knobY, s.trackLength, s.lineStep, s.pageStep, s.rangeEnd,
                    s.rangeBase, s.targetKind})
    w.I32(v);
  w.U32(s.targetId);
  // Object ids stand where the records held object addresses: an address means nothing to
  // another run.
  w.U32(s.barGraphic);
  w.U32(s.knobGraphic);
  WriteRect(w, s.barScreenRect);
  WriteRect(w, s.knobScreenRect);
  for (int32_t i = 0; i < kScrollBarItemSlots; ++i) {
    const ScrollBarItem* item = items_[static_cast<size_t>(i)].get();
    if (item == nullptr) continue;
    // Empty slots are skipped, so each item carries its slot number.
    w.I32(i);
    w.U32(item->flags);
    w.I32(item->action);
    WriteName(w, item->graphicName);
    WriteRect(w, item->rect);
    w.I32(item->x);
    w.I32(item->y);
    w.U32(item->graphic);
    WriteRect(w, item->screenRect);
    w.I32(item->state);
  }
  w.U32(shown_ ? 1 : 0);
  // The bytes written must match the size computed above. A field added without raising its byte
  // constant makes the save return 0.
  return w.ok() && w.position() == size ? size : 0;
}

CScrollBar* GetScrollBar(int32_t slot) {
  if (slot < 0 || slot >= kSliderSlotCount) return nullptr;
  return bars[static_cast<size_t>(slot)].get();
}

CScrollBar* CreateScrollBar(int32_t slot, int32_t level) {
  if (slot < 0 || slot >= kSliderSlotCount) return nullptr;
  auto& at = bars[static_cast<size_t>(slot)];
  // An occupied slot keeps its slider, and the level passed is then ignored.
  if (at == nullptr) at = std::make_unique<CScrollBar>(slot, level);
  return at.get();
}

void DeleteScrollBar(int32_t slot) {
  // Any slot number past the last one deletes every slider in the slots, while a negative one does
  // nothing.
  if (slot >= kSliderSlotCount) {
    DeleteAllScrollBars();
    return;
  }
  if (slot >= 0) bars[static_cast<size_t>(slot)].reset();
}

void DeleteAllScrollBars() {
  for (auto& bar : bars) bar.reset();
}

size_t SaveScrollBarState(const CScrollBar* slider, uint8_t* target, size_t capacity) {
  return slider != nullptr ? slider->Save(target, capacity) : 0;
}

void ReportScrollBarStateAnim(int32_t kind, void* control, int32_t index) {
  if (control == nullptr) return;
  for (const CScrollBar* bar : live) {
    // Only addresses are compared until a living slider matches; control is not dereferenced
    // before that.
    if (bar == control) {
      static_cast<CScrollBar*>(control)->OnStateAnimEnd(kind, index);
      return;
    }
  }
}

}  // namespace kirto
