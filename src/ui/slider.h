// Sliders: a bar with a knob whose value drives a script variable, a graphic or a volume;
// the scenario makes up to 16 of them by index.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/geometry.h"
#include "platform/types.h"

namespace kirto {

struct HitRegion;

constexpr int32_t kSliderSlotCount = 16;
constexpr int32_t kScrollBarItemSlots = 253;
constexpr int32_t kScrollBarNameSize = 32;

// Orientation: the direction the value grows in.
constexpr int32_t kScrollBarDown = 0;
constexpr int32_t kScrollBarRight = 1;
constexpr int32_t kScrollBarUp = 2;
constexpr int32_t kScrollBarLeft = 3;

// Setup flags.
constexpr uint32_t kScrollBarBarPlaced = 0x1;   // bar position and rectangle given
constexpr uint32_t kScrollBarKnobPlaced = 0x2;  // knob origin and rectangle given
constexpr uint32_t kScrollBarRangeGiven = 0x4;
constexpr uint32_t kScrollBarStepsGiven = 0x8;
constexpr uint32_t kScrollBarTakesWheel = 0x10;
constexpr uint32_t kScrollBarKept = 0x20;  // stored and saved, acted on by nothing

enum ScrollBarTarget : int32_t {
  kScrollTargetNone = 0,
  kScrollTargetVariable = 1,     // target id: an operand word of type 1 to 3
  kScrollTargetGraphicScroll = 2,
  kScrollTargetGraphicAlpha = 3,
  kScrollTargetMusicVolume = 4,
  kScrollTargetVoiceVolume = 5,
  kScrollTargetEffectVolume0 = 6,
  kScrollTargetVoiceMinus2Volume = 7,
  kScrollTargetEffectVolume1 = 8,
};

// Item actions; kScrollItemNoMove is reported to the caller instead of moving the value.
constexpr int32_t kScrollItemLineUp = 1;
constexpr int32_t kScrollItemLineDown = 2;
constexpr int32_t kScrollItemPageUp = 3;
constexpr int32_t kScrollItemPageDown = 4;
constexpr int32_t kScrollItemToStart = 5;
constexpr int32_t kScrollItemToEnd = 6;
constexpr int32_t kScrollItemNoMove = 0x800000;

// Item flags.
constexpr uint32_t kScrollItemPlaced = 0x1;        // position and absolute rectangle given
constexpr uint32_t kScrollItemDefinition = 0x100;  // the graphic is a definition

// Item states.
constexpr int32_t kScrollItemDisabled = 0;
constexpr int32_t kScrollItemNormal = 1;
constexpr int32_t kScrollItemHover = 2;
constexpr int32_t kScrollItemLeaving = 3;
constexpr int32_t kScrollItemPressed = 4;
constexpr int32_t kScrollItemAppearing = 5;

// The creation record. Graphic objects are held by id: the scenario may delete them under
// the slider, and an id that no longer resolves is simply skipped.
struct ScrollBarSetup {
  uint32_t flags = 0;
  int32_t orientation = 0;
  char barName[kScrollBarNameSize] = {};
  Rect barRect{};  // relative to the bar position
  char knobName[kScrollBarNameSize] = {};
  Rect knobRect{};  // relative to the knob position
  int32_t barX = 0, barY = 0;
  int32_t knobX = 0, knobY = 0;  // the knob at value 0
  int32_t trackLength = 0;
  int32_t lineStep = 0, pageStep = 0;
  int32_t rangeEnd = 0, rangeBase = 0;
  int32_t targetKind = 0;
  uint32_t targetId = 0;
  uint32_t barGraphic = 0, knobGraphic = 0;
  Rect barScreenRect{}, knobScreenRect{};
};

// An arrow or page button.
struct ScrollBarItem {
  uint32_t flags = 0;
  int32_t action = 0;
  char graphicName[kScrollBarNameSize] = {};
  Rect rect{};  // absolute when placed, else relative to (x, y)
  int32_t x = 0, y = 0;
  uint32_t graphic = 0;
  Rect screenRect{};
  int32_t state = 0;
};

// The save form's sizes: n items make n x 92 + 196 bytes.
constexpr size_t kScrollBarSetupBytes = 188;
constexpr size_t kScrollBarItemBytes = 88;

// What a slider asks of the interpreter, which sits above it.
struct ScrollBarHooks {
  // variable := value for an operand word of type 1 to 3.
  void (*setVariable)(uint32_t operand, int32_t value) = nullptr;
};
void SetScrollBarHooks(const ScrollBarHooks& hooks);

class CScrollBar {
 public:
  explicit CScrollBar(int32_t id = 0, int32_t level = 0);
  virtual ~CScrollBar();
  CScrollBar(const CScrollBar&) = delete;
  CScrollBar& operator=(const CScrollBar&) = delete;

  // 1 when set up (also when no graphic names are given); 0 when disabled or a graphic is
  // missing, which leaves the slider without a setup.
  int SetupBar(const ScrollBarSetup& setup);
  // 1 when the item took a free slot, else 0.
  int AddItem(const ScrollBarItem& item);

  // Setup flag 0x10.
  bool AcceptsWheel() const;
  // Writes base + value to the slider's target.
  void ApplyValue();
  // The paging, Home, End and arrow keys; base + value afterwards, -1 for any other key.
  int32_t OnKey(int32_t key, int32_t flag);
  // One line step per wheel message; base + value afterwards, 0 below one notch.
  int32_t OnWheel(platform::WPARAM wparam);
  // base + value.
  int32_t GetPosition() const;
  int32_t GetLineStep() const;
  // value := v - base, kept within 0 .. maximum; the knob follows.
  void SetValue(int32_t v);
  // Bar, knob and items move to the level's slider layer; the region to the level.
  void SetLevel(int32_t level);
  // The maximum (end - base, or the track length for end 0); 0 without a setup.
  int32_t SetRange(int32_t base, int32_t end);
  void SetSteps(int32_t line, int32_t page);
  // 1 with the steps when they were given, else 0.
  int GetSteps(int32_t* line, int32_t* page) const;
  // on 0 hides.
  void Show(int32_t on);
  void Hide();
  void MoveBy(int32_t dx, int32_t dy);
  // The bound region entries are clipped to when they are next computed.
  void SetClipRect(const Rect& clip);
  const Rect& GetClipRect() const { return clip_; }

  void BeginDrag(int32_t x, int32_t y);
  // true when the value changed.
  bool DragKnob(int32_t x, int32_t y);
  void EndDrag();
  // The bar press: true when the knob's rectangle is left on the clip rectangle.
  bool JumpKnobTo(int32_t x, int32_t y);

  bool HasSelection() const;
  // -1 none, -2 keeps the current item (item 0 when none).
  void Select(int32_t item);
  // -2 the current item. 0 when the value moved, 0x800000 for such an item, -1 for nothing.
  int32_t ActivateItem(int32_t item);
  // The end of an item's state animation (kind 2 back to normal, 8 back to hover).
  void OnStateAnimEnd(int32_t kind, int32_t index);

  int32_t GetId() const { return id_; }
  int32_t GetLevel() const { return level_; }
  int32_t GetCurrentItem() const { return current_; }
  int32_t GetValue() const { return value_; }
  int32_t GetMaximum() const { return maximum_; }
  bool IsShown() const { return shown_; }
  bool HasSetup() const { return setup_ != nullptr; }
  bool IsDragging() const { return dragging_; }
  bool ItemAnimationEnded() const { return itemAnimEnded_; }
  const ScrollBarSetup* GetSetup() const { return setup_.get(); }
  const ScrollBarItem* GetItem(int32_t slot) const;
  int32_t GetKnobX() const { return knobX_; }
  int32_t GetKnobY() const { return knobY_; }
  const HitRegion* GetRegion() const { return region_; }

  // The save form into target (when it is not null and capacity holds it); its size, 0
  // without a setup.
  size_t Save(uint8_t* target, size_t capacity) const;

 private:
  void MakeRegion();
  void UpdateEntry(int32_t index, const Rect& rect);
  void ClearGraphics();
  void PlaceKnob();
  void ChangeValue(int64_t value);
  // The knob at coordinate c along the track: the value, with the knob placed exactly.
  void SetKnobCoordinate(int32_t c);
  void SetItemState(int32_t slot, int32_t state);
  bool Vertical() const;
  bool Reversed() const;

  bool enabled_ = true;
  int32_t current_ = -1;
  int32_t value_ = 0;
  int32_t base_ = 0;
  int32_t maximum_ = 0;
  int32_t knobX_ = 0, knobY_ = 0;
  bool dragging_ = false;
  int32_t dragPointerX_ = 0, dragPointerY_ = 0, dragKnobX_ = 0, dragKnobY_ = 0;
  bool itemAnimEnded_ = false;
  int32_t id_ = 0;
  HitRegion* region_ = nullptr;
  Rect clip_{0, 0, 1024, 640};
  bool shown_ = false;
  int32_t level_ = 0;
  std::unique_ptr<ScrollBarSetup> setup_;
  std::array<std::unique_ptr<ScrollBarItem>, kScrollBarItemSlots> items_;
};

// The slider in a slot, null for an empty slot or one outside the table.
CScrollBar* GetScrollBar(int32_t slot);
// The slider of the slot, made at the level when missing; null outside the table.
CScrollBar* CreateScrollBar(int32_t slot, int32_t level);
// kSliderSlotCount or more: every slider.
void DeleteScrollBar(int32_t slot);
void DeleteAllScrollBars();

// n x 92 + 196 for a slider with a setup (written when target is given and capacity holds
// it); 0 and nothing written for a missing slider or one without a setup.
size_t SaveScrollBarState(const CScrollBar* slider, uint8_t* target, size_t capacity);

// An item's state animation ended: only a slider still alive is told.
void ReportScrollBarStateAnim(int32_t kind, void* control, int32_t index);

}  // namespace kirto
