/*
 * Runs buttons as small state machines: a state change picks a row of kStateRows, plays that
 * animation on the button's graphic and, for some states, starts a stream whose end comes back
 * through ReportButtonStateAnim. AddButton leaves a button hidden and disabled, Activate shows the
 * set, and Select, OnKey and Confirm then work on one shared hovered index. Each set owns its
 * records as raw pointers, and FreeButton is the one place that deletes them and clears every
 * index and hit rectangle tied to them. The save form names graphics by object id, so those
 * objects must exist before RestoreButtonSet runs.
 */
#include "ui/button_set.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/byte_io.h"
#include "graphics/scene/anm_player.h"
#include "graphics/scene/graphic_file.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "platform/keys.h"
#include "text/text_box.h"
#include "ui/backlog_screen.h"
#include "ui/hit_regions.h"

namespace kirto {

namespace {

// The show bit a set clears to hide its buttons, apart from what the scenario sets.
constexpr uint32_t kShowBit = 0x4;
// The kind under which a set enters itself in a graphic's referrers; AddButton and FreeButton must
// pass the same kind and pointer, or the entry is not matched on release.
constexpr int32_t kReferrerButtonSet = 2;
// Spaces out the graphics that AddButton creates by name: a set at level 3 passes 3 * 40 = 120.
constexpr int32_t kLayersPerLevel = 40;

// Both pointers are null until SetButtonSetHooks is called, so each use tests its pointer first.
ButtonSetHooks hooks;
// Owns the sets: resetting an entry runs the destructor, so a CButton pointer taken from here is
// dead once its slot is deleted or recreated.
std::array<std::unique_ptr<CButton>, kButtonSetSlotCount> sets;

// One row for each ButtonState, indexed by the state's number: state 5 (appearing) plays animation
// type 1 and starts stream kind 1. A new state needs a row here and a wider range check in
// SetButtonState.
struct StateRow {
  int32_t animType;
  int32_t streamKind;  // 0 none
};
// By ButtonState: the animation type played and the state stream started.
constexpr StateRow kStateRows[11] = {
    {11, 0}, {2, 0}, {3, 0}, {4, 1}, {5, 0}, {1, 1}, {6, 6}, {7, 0}, {8, 0}, {9, 6}, {10, 1},
};

// The commands are negative as int32_t, yet the range test holds because the order is kept:
// 0xFFFF0001 is -65535 and 0xFFFF0004 is -65532.
bool IsSystemCommand(int32_t command) {
  return (command >= kButtonSkipFirst && command <= kButtonSkipLast) || command == kButtonAuto;
}

// Cuts the name at 31 bytes so that a NUL remains, and clears the whole buffer first because
// SaveButtonSet writes all 32 bytes of a set's name, tail included.
void CopyName(char (&to)[kButtonNameSize], const char* from) {
  std::memset(to, 0, sizeof to);
  if (from == nullptr) return;
  std::memcpy(to, from, strnlen(from, kButtonNameSize - 1));
}

bool IsToggled(const ButtonRecord& b) { return (b.flags & kButtonFlagToggled) != 0; }


}  // namespace

void SetButtonSetHooks(const ButtonSetHooks& h) { hooks = h; }

// A name switches the region to kind 1 with that name; without one it is kind 0 and relies on the
// rectangles AddButton registers. The region may be null, so later uses check it.
CButton::CButton(int32_t id, int32_t level, const char* name) : id_(id), level_(level) {
  CopyName(name_, name);
  region_ = CreateHitRegion(kHitPriorityButtonSet, level);
  if (region_ != nullptr) {
    SetHitRegionOwner(region_, kHitOwnerButtonSet, this);
    SetHitRegionKind(region_, name_[0] != '\0' ? 1 : 0, name_[0] != '\0' ? name_ : nullptr);
    // No hits until Activate, since the buttons start hidden.
    region_->disabled = 1;
  }
}

// The regions go first and region_ is nulled, so that FreeButton does not try to clear rectangles
// in a region already removed.
CButton::~CButton() {
  RemoveHitRegionsOf(this, -1);
  region_ = nullptr;
  for (int32_t i = 0; i < kButtonSlotCount; ++i) {
    if (buttons_[static_cast<size_t>(i)] != nullptr) FreeButton(i, true);
  }
}

// Maps any index outside 0 to 254 to null, which lets callers pass hover_ or pressed_ while they
// are -1.
ButtonRecord* CButton::Slot(int32_t index) const {
  if (index < 0 || index >= kButtonSlotCount) return nullptr;
  return buttons_[static_cast<size_t>(index)];
}

const ButtonRecord* CButton::GetButton(int32_t index) const { return Slot(index); }

// Decides where the keys can land. Appearing, leaving, pressed and toggling states are excluded,
// so a button in the middle of such a change is passed over.
bool CButton::IsSelectable(int32_t index) const {
  const ButtonRecord* b = Slot(index);
  if (b == nullptr) return false;
  return b->state == kButtonNormal || b->state == kButtonHover || b->state == kButtonToggledNormal ||
         b->state == kButtonToggledHover || b->state == -1;
}

// A slot of 255 or more asks for the first free one: with slots 0 and 1 taken it gives 2. A slot
// in range is replaced, and its old button is removed before the new graphic is looked up, so a
// failed add leaves that slot empty.
int32_t CButton::AddButton(int32_t slot, const ButtonDescriptor& d) {
  if (slot < 0) return -1;
  if (slot >= kButtonSlotCount) {
    slot = -1;
    for (int32_t i = 0; i < kButtonSlotCount; ++i) {
      if (buttons_[static_cast<size_t>(i)] == nullptr) {
        slot = i;
        break;
      }
    }
    if (slot < 0) return -1;
  }
  if (buttons_[static_cast<size_t>(slot)] != nullptr) RemoveButton(slot);

  auto b = std::make_unique<ButtonRecord>();
  GraphicObject* g = nullptr;
  // The id wins over the name; RestoreButtonSet depends on this, as a blob carries no graphic
  // names.
  if (d.objectId != 0) {
    g = FindObjectById(d.objectId);
  } else if (d.graphicName != nullptr && d.graphicName[0] != '\0') {
    g = AddObjectPtr(d.graphicName, -1, 0, level_ * kLayersPerLevel);
  }
  if (g == nullptr) return -1;
  CopyName(b->graphicName, d.objectId != 0 ? g->name : d.graphicName);
  b->graphic = g;
  if (g->referrers != nullptr) AddObjectReferrer(g->referrers, kReferrerButtonSet, this);
  // Hidden until Activate sets this bit again.
  SetObjectShowBits(g, 0, kShowBit);
  b->state = kButtonDisabled;
  b->type = d.type;
  // The rectangle is registered under the slot number, so a hit there yields the button index.
  // Other types register none, and MoveButton ignores them.
  if (d.type == 0) {
    b->rect = Rect{d.x1, d.y1, d.x2, d.y2};
    if (region_ != nullptr) SetHitRegionRect(region_, b->rect, slot);
  }
  b->value = d.value;
  b->command = d.command;
  if (IsSystemCommand(d.command)) {
    b->flags = kButtonFlagSystem;
    b->param = d.param;
  }
  // From here the set owns the raw pointer; FreeButton deletes it.
  buttons_[static_cast<size_t>(slot)] = b.release();
  return slot;
}

// The slot must be occupied, as the record is used unchecked. It is emptied before the graphic is
// deleted, so a lookup made during that deletion does not find a record about to be freed.
void CButton::FreeButton(int32_t index, bool releaseReferrer) {
  ButtonRecord* b = buttons_[static_cast<size_t>(index)];
  buttons_[static_cast<size_t>(index)] = nullptr;
  if (b->graphic != nullptr) {
    if (releaseReferrer) {
      if (b->graphic->referrers != nullptr) ReleaseObjectReferrer(b->graphic->referrers, kReferrerButtonSet, this);
      // A state stream still running would report to this set after it is gone: the
      // deletion itself waits for the animations to be purged.
      StopObjectAnims(b->graphic);
      DeleteObject(b->graphic);
    }
  }
  if ((b->flags & kButtonFlagSystem) != 0 && hooks.forgetModeButton != nullptr) hooks.forgetModeButton(b->command);
  if (region_ != nullptr) ClearHitRegionRect(region_, index);
  // The slot can be reused, so a kept index would make a later button look hovered or pressed.
  if (hover_ == index) hover_ = -1;
  if (pressed_ == index) pressed_ = -1;
  delete b;
}

void CButton::RemoveButton(int32_t index) {
  if (Slot(index) != nullptr) FreeButton(index, true);
}

// Clears the graphic pointer and passes false, which keeps FreeButton from deleting an object
// already on its way out. The loop does not stop at a match, as several slots may share one
// graphic.
void CButton::RemoveButtonBySprite(const GraphicObject* object) {
  for (int32_t i = 0; i < kButtonSlotCount; ++i) {
    ButtonRecord* b = buttons_[static_cast<size_t>(i)];
    if (b != nullptr && b->graphic == object) {
      b->graphic = nullptr;
      FreeButton(i, false);
    }
  }
}

// Acts by mode: a set not shown gets the full showing (0 or 2 becomes 1), a shown and locked one
// is just unlocked (3 becomes 1), and an active one only takes the new resultKind. Unlocking
// replays no appearing animations.
void CButton::Activate(int32_t resultKind) {
  if ((mode_ & 1) == 0) {
    for (int32_t i = 0; i < kButtonSlotCount; ++i) {
      ButtonRecord* b = buttons_[static_cast<size_t>(i)];
      if (b == nullptr || b->graphic == nullptr) continue;
      SetObjectShowBits(b->graphic, 1, kShowBit);
      const bool system = (b->flags & kButtonFlagSystem) != 0;
      // A system button whose animation is still there keeps it instead of starting over; the hold
      // that Deactivate placed on it is lifted just below.
      if (!(system && ObjectPlaysAnims(b->graphic))) SetButtonState(i, kButtonAppearing, 1);
      if (system) {
        HoldObjectAnims(b->graphic, 0, 1);
        if (hooks.registerModeButton != nullptr) hooks.registerModeButton(this, i, b->command);
      }
    }
    if (region_ != nullptr) region_->disabled = 0;
    hover_ = -1;
    mode_ = 1;
  } else if ((mode_ & 2) != 0) {
    mode_ &= ~2;
    if (region_ != nullptr) region_->disabled = 0;
    hover_ = -1;
  }
  resultKind_ = resultKind;
}

// System buttons have their animations held so that Activate can resume them, while plain ones are
// stopped. Setting mode_ to 0 also drops a lock.
void CButton::Deactivate() {
  if ((mode_ & 1) != 0) {
    if (region_ != nullptr) region_->disabled = 1;
    for (ButtonRecord* b : buttons_) {
      if (b == nullptr || b->graphic == nullptr) continue;
      SetObjectShowBits(b->graphic, 0, kShowBit);
      if ((b->flags & kButtonFlagSystem) != 0) {
        HoldObjectAnims(b->graphic, 1, 1);
      } else {
        StopObjectAnims(b->graphic);
      }
    }
  }
  mode_ = 0;
  hover_ = -1;
}

// The graphics stay visible and hover_ is kept, but IsActive turns false because the mode is no
// longer exactly 1. Activate lifts the lock and resets the hover.
void CButton::Lock() {
  mode_ |= 2;
  if (region_ != nullptr) region_->disabled = 1;
}

bool CButton::IsActive() const { return mode_ == 1; }
int32_t CButton::GetLevel() const { return level_; }
int32_t CButton::GetResultKind() const { return resultKind_; }
int32_t CButton::GetHoverIndex() const { return hover_; }
int32_t CButton::GetSetId() const { return id_; }
bool CButton::HasSelection() const { return hover_ != -1; }

// With apply 0 only the field is written, with no animation. Otherwise asking for the current
// state returns -1 and does not restart its animation.
int32_t CButton::SetButtonState(int32_t index, int32_t state, int apply) {
  ButtonRecord* b = Slot(index);
  if (b == nullptr || state < 0 || state > kButtonTogglingOff) return -1;
  if (apply == 0) {
    b->state = state;
    return index;
  }
  if (b->state == state) return -1;
  // Must be stored before the stream part below, which may end the state at once: appearing (5) on
  // a graphic without animations becomes normal (1) before this call returns.
  b->state = state;
  const StateRow& row = kStateRows[state];
  if (b->graphic != nullptr) {
    PlayObjectAnimByType(b->graphic, row.animType);
    if (row.streamKind != 0) StartObjectStateAnim(b->graphic, row.streamKind, this, index);
  }
  // A graphic without a state stream ends its state at once: otherwise a button without
  // animations would stay leaving its hover, out of reach of the keys, for good.
  if (row.streamKind != 0 && !ObjectPlaysAnims(b->graphic)) OnStateAnimEnd(row.streamKind, index);
  return index;
}

// Kind 1 belongs to leaving hover, appearing and toggling off, which all settle in normal. Kind 6
// changes nothing here.
void CButton::OnStateAnimEnd(int32_t kind, int32_t index) {
  ButtonRecord* b = Slot(index);
  if (b != nullptr && kind == 1) b->state = kButtonNormal;
}

void ReportButtonStateAnim(int32_t kind, void* control, int32_t index) {
  if (control == nullptr) return;
  // Only a set still in the table is told: a report for one that is gone goes nowhere.
  for (const auto& s : sets) {
    // control is compared as an address and not read through, since its set may already be
    // deleted.
    if (s.get() == control) {
      s->OnStateAnimEnd(kind, index);
      return;
    }
  }
}

// The toggled flag outlives the disabled state, so a button that was on returns in its toggled
// look.
void CButton::EnableButton(int32_t index) {
  ButtonRecord* b = Slot(index);
  if (b == nullptr || b->state != kButtonDisabled) return;
  SetButtonState(index, IsToggled(*b) ? kButtonToggledNormal : kButtonNormal, 1);
}

void CButton::DisableButton(int32_t index) {
  ButtonRecord* b = Slot(index);
  if (b == nullptr || b->state == kButtonDisabled) return;
  SetButtonState(index, IsToggled(*b) ? kButtonToggledNormal : kButtonDisabled, 1);
}

// Affects system buttons only. The flag, not the state, is the lasting record: MoveHover and
// EnableButton read it to choose between plain and toggled states.
void CButton::SetToggleOn(int32_t index) {
  ButtonRecord* b = Slot(index);
  if (b == nullptr || (b->flags & kButtonFlagSystem) == 0) return;
  b->flags |= kButtonFlagToggled;
  SetButtonState(index, kButtonTogglingOn, 1);
}

void CButton::SetToggleOff(int32_t index) {
  ButtonRecord* b = Slot(index);
  if (b == nullptr || (b->flags & kButtonFlagSystem) == 0) return;
  b->flags &= ~kButtonFlagToggled;
  SetButtonState(index, kButtonTogglingOff, 1);
}

void CButton::FlipToggle(int32_t index) {
  ButtonRecord* b = Slot(index);
  if (b == nullptr) return;
  if (IsToggled(*b)) {
    SetToggleOff(index);
  } else {
    SetToggleOn(index);
  }
}

// A system button flips its toggle and gives -1, which tells Confirm not to record it in pressed_.
int32_t CButton::PressButton(int32_t index) {
  ButtonRecord* b = Slot(index);
  if (b == nullptr) return -1;
  if ((b->flags & kButtonFlagSystem) != 0) {
    FlipToggle(index);
    return -1;
  }
  SetButtonState(index, kButtonPressed, 1);
  return index;
}

// Colours 0 and 1 are the normal and hover pair of the first run, 2 and 3 those of the rest. A
// hovered backlog line thus gets 1 and 3; a text box uses just 0 or 1, repeated for its four
// colours.
void CButton::ApplyHighlight(const ButtonRecord& b, bool hover) {
  if (b.highlightKind == 2) {
    SetBacklogLineColours(b.highlightTarget, b.highlightColours[hover ? 1 : 0], b.highlightColours[hover ? 3 : 2]);
    return;
  }
  if (b.highlightKind != 1) return;
  TextBox* box = FindTextBox(b.highlightTarget);
  if (box == nullptr) return;
  const uint32_t c = b.highlightColours[hover ? 1 : 0];
  const uint32_t colours[4] = {c, c, c, c};
  SetTextBoxColors(box, colours);
}

// Either end may be -1. The old button is reset before the new one is lit, so if both highlight
// the same target the hover colour wins. Whether the target may be hovered is for the caller to
// check.
void CButton::MoveHover(int32_t from, int32_t to) {
  if (ButtonRecord* old = Slot(from)) {
    SetButtonState(from, IsToggled(*old) ? kButtonToggledLeaving : kButtonLeavingHover, 1);
    ApplyHighlight(*old, false);
  }
  if (ButtonRecord* now = Slot(to)) {
    SetButtonState(to, IsToggled(*now) ? kButtonToggledHover : kButtonHover, 1);
    ApplyHighlight(*now, true);
  }
  hover_ = Slot(to) != nullptr ? to : -1;
}

// Only stores the colours; they show at the button's next hover change.
void CButton::SetButtonHighlight(int32_t index, int32_t kind, int32_t target, const uint32_t colours[4]) {
  ButtonRecord* b = Slot(index);
  if (b == nullptr) return;
  b->highlightKind = kind;
  b->highlightTarget = target;
  std::copy(colours, colours + 4, b->highlightColours);
}

void CButton::Select(int32_t index) {
  if (index == -2) {
    if (!IsActive() || hover_ != -1) return;
    for (int32_t i = 0; i < kButtonSlotCount; ++i) {
      if (IsSelectable(i)) {
        MoveHover(-1, i);
        return;
      }
    }
    return;
  }
  if (index == -1) {
    if (hover_ != -1) MoveHover(hover_, -1);
    return;
  }
  // A disabled button keeps its rectangle in the region (it may be enabled again), so the
  // pointer still finds it there: hovering it would bring it back to life, and a click would
  // press a button the scenario disabled or has not shown yet.
  const ButtonRecord* b = Slot(index);
  if (b == nullptr || b->state == kButtonDisabled || index == hover_) return;
  MoveHover(hover_, index);
}

// A system button's command is returned too, although its press leaves pressed_ as it was. An
// index that cannot be hovered gives -1.
int32_t CButton::Confirm(int32_t index) {
  if (index != -2 && index != hover_) {
    Select(index);
    // Naming a button that cannot be hovered must not press the one hovered before.
    if (hover_ != index) return -1;
  }
  if (hover_ == -1) return -1;
  ButtonRecord* b = Slot(hover_);
  if (b == nullptr || b->state == kButtonDisabled) return -1;
  const int32_t command = b->command;
  const int32_t at = hover_;
  if (PressButton(at) >= 0) pressed_ = at;
  return command;
}

int32_t CButton::OnKey(int32_t key, int32_t* pressed) {
  using namespace platform;
  if (pressed != nullptr) *pressed = 0;
  if (!IsActive()) return -1;
  const bool confirm = key == VK_RETURN || key == VK_SPACE;
  // The first key only places the hover on the first selectable button; the arrow's step is not
  // applied, and Enter or Space does nothing yet.
  if (hover_ == -1) {
    if (!confirm) Select(-2);
    return -1;
  }
  if (confirm) {
    // Confirm refuses only a disabled button, so this test is what makes a repeated Enter on an
    // already pressed one do nothing.
    if (!IsSelectable(hover_)) return -1;
    const ButtonRecord* b = Slot(hover_);
    const bool plain = (b->flags & kButtonFlagSystem) == 0;
    const int32_t r = Confirm(-2);
    if (pressed != nullptr) *pressed = plain ? 1 : 0;
    return r;
  }
  // Going back is a step of 254 modulo 255, which avoids a negative remainder: from 3, (3 + 254) %
  // 255 = 2, and from 0 it wraps to 254. The loop tries the 254 other slots once and leaves the
  // hover alone if none fits.
  int32_t step = 0;
  if (key == VK_LEFT || key == VK_UP) step = kButtonSlotCount - 1;
  if (key == VK_RIGHT || key == VK_DOWN) step = 1;
  if (step == 0) return -1;
  for (int32_t n = 1, i = (hover_ + step) % kButtonSlotCount; n < kButtonSlotCount;
       ++n, i = (i + step) % kButtonSlotCount) {
    if (IsSelectable(i)) {
      MoveHover(hover_, i);
      break;
    }
  }
  return -1;
}

void CButton::ClearHoverChildren() {
  if (ButtonRecord* b = Slot(hover_)) {
    if (b->graphic != nullptr) DeleteObjectChildren(b->graphic);
  }
}

// With nothing pressed, or the pressed button removed since, this is true, so a wait on it ends.
bool CButton::IsPressFinished() const {
  const ButtonRecord* b = Slot(pressed_);
  return b == nullptr || !ObjectPlaysAnims(b->graphic);
}

GraphicObject* CButton::GetButtonSprite(int32_t index) const {
  const ButtonRecord* b = Slot(index);
  return b != nullptr ? b->graphic : nullptr;
}

// The outputs are written only when the result is true. Halves are dropped: edges 100 and 201 give
// 150.
bool CButton::GetButtonCenter(int32_t index, int32_t* x, int32_t* y) const {
  const ButtonRecord* b = Slot(index);
  if (b == nullptr) return false;
  *x = (b->rect.left + b->rect.right) / 2;
  *y = (b->rect.top + b->rect.bottom) / 2;
  return true;
}

int32_t CButton::GetButtonParam(int32_t index) const {
  const ButtonRecord* b = Slot(index);
  return b != nullptr ? b->param : 0;
}

int32_t CButton::FindParamByCommand(int32_t command) const {
  for (const ButtonRecord* b : buttons_) {
    if (b != nullptr && b->command == command) return b->param;
  }
  return 0;
}

// Keeps the full rectangle in the record and gives the region only the part inside clip_, so a
// button scrolled out regains its whole area on return. With the default clip, top 600 and bottom
// 700 hit from 600 to 640; 50 lower, the top is 650 and the hit rectangle is cleared. SetClipRect
// only stores, so a new clip counts from the next move, even one by 0.
void CButton::MoveButton(int32_t index, int32_t dx, int32_t dy) {
  ButtonRecord* b = Slot(index);
  if (b == nullptr || b->type != 0) return;
  b->rect = Rect{b->rect.left + dx, b->rect.top + dy, b->rect.right + dx, b->rect.bottom + dy};
  // Passes the offset, not the new position.
  if (b->graphic != nullptr) SetObjectPosition(b->graphic, static_cast<float>(dx), static_cast<float>(dy), 1);
  if (region_ == nullptr) return;
  const Rect c{std::max(b->rect.left, clip_.left), std::max(b->rect.top, clip_.top),
               std::min(b->rect.right, clip_.right), std::min(b->rect.bottom, clip_.bottom)};
  if (c.left < c.right && c.top < c.bottom) {
    SetHitRegionRect(region_, c, index);
  } else {
    ClearHitRegionRect(region_, index);
  }
}

// Turns a target into an offset from the unclipped corner: left 40 moved to x 100 gives dx 60.
void CButton::MoveButtonTo(int32_t index, int32_t x, int32_t y) {
  const ButtonRecord* b = Slot(index);
  if (b == nullptr) return;
  MoveButton(index, x - b->rect.left, y - b->rect.top);
}

void CButton::MoveButtonBy(int32_t index, int32_t dx, int32_t dy) {
  if (index < 0) return;
  if (index >= kButtonSlotCount) {
    for (int32_t i = 0; i < kButtonSlotCount; ++i) MoveButton(i, dx, dy);
  } else {
    MoveButton(index, dx, dy);
  }
}

CButton* GetButtonSet(int32_t slot) {
  if (slot < 0 || slot >= kButtonSetSlotCount) return nullptr;
  return sets[static_cast<size_t>(slot)].get();
}

CButton* CreateButtonSet(int32_t slot, int32_t level, const char* name) {
  if (slot < 0 || slot >= kButtonSetSlotCount) return nullptr;
  // The old set is destroyed before the new one is built; a plain assignment would construct the
  // new set while the old one still held its region and graphics.
  sets[static_cast<size_t>(slot)].reset();
  sets[static_cast<size_t>(slot)] = std::make_unique<CButton>(slot, level, name);
  return sets[static_cast<size_t>(slot)].get();
}

void DeleteButtonSet(int32_t slot) {
  if (slot < 0 || slot >= kButtonSetSlotCount) return;
  sets[static_cast<size_t>(slot)].reset();
}

// ---- The save form ---------------------------------------------------------------------------

size_t SaveButtonSet(const CButton& set, uint8_t* out) {
  // A null out asks for the size alone. The layout is 8 bytes of header, 32 of name, 255 records
  // of 40 and 8 for mode and result kind: 10248.
  if (out == nullptr) return kButtonSetBlobSize;
  ByteWriter w(out, kButtonSetBlobSize);
  w.U32(static_cast<uint32_t>(kButtonSetBlobSize));
  w.U32(static_cast<uint32_t>(kButtonSlotCount));
  w.Bytes(reinterpret_cast<const uint8_t*>(set.GetName()), kButtonNameSize);
  for (int32_t i = 0; i < kButtonSlotCount; ++i) {
    const ButtonRecord* b = set.GetButton(i);
    if (b == nullptr) {
      // An empty slot still takes its 40 bytes, so record i starts at 40 + 40 * i, and its first
      // word 0 marks it absent.
      w.Zeros(kButtonSlotRecordSize);
      continue;
    }
    w.U32(1);
    w.U32(static_cast<uint32_t>(b->type));
    w.U32(b->graphic != nullptr ? b->graphic->id : 0);
    w.U32(static_cast<uint32_t>(b->rect.left));
    w.U32(static_cast<uint32_t>(b->rect.top));
    w.U32(static_cast<uint32_t>(b->rect.right));
    w.U32(static_cast<uint32_t>(b->rect.bottom));
    w.U32(b->state != kButtonDisabled ? 1 : 0);
    w.U32(static_cast<uint32_t>(b->command));
    w.U32(static_cast<uint32_t>(b->param));
  }
  w.U32(static_cast<uint32_t>(set.GetMode()));
  w.U32(static_cast<uint32_t>(set.GetResultKind()));
  return kButtonSetBlobSize;
}

namespace {

// The size is tested first, so the two header words are not read from a short buffer. Extra bytes
// after the blob are accepted.
bool IsWholeBlob(const uint8_t* blob, size_t size) {
  return blob != nullptr && size >= kButtonSetBlobSize && LoadLe32(blob) == kButtonSetBlobSize &&
         LoadLe32(blob + 4) == static_cast<uint32_t>(kButtonSlotCount);
}

}  // namespace

// On failure the name is left empty. An empty name can also come with true: that is a set without
// a mask image.
bool GetSavedButtonSetName(const uint8_t* blob, size_t size, char (&name)[kButtonNameSize]) {
  std::memset(name, 0, sizeof name);
  if (!IsWholeBlob(blob, size)) return false;
  // The field need not hold a NUL: the name is cut one byte short of it.
  std::memcpy(name, blob + 8, kButtonNameSize - 1);
  const std::string_view text(name);
  if (!text.empty() && !IsSafeDataName(text)) {
    std::memset(name, 0, sizeof name);
    return false;
  }
  return true;
}

// The name is not applied here; the set must already have been created with it. Slots absent from
// the blob are left as they are in the set.
bool RestoreButtonSet(CButton& set, const uint8_t* blob, size_t size) {
  if (!IsWholeBlob(blob, size)) return false;
  // Starts after the header and name at byte 40 and covers 10200 + 8 bytes, the exact rest of the
  // blob.
  ByteReader r(blob + 8 + kButtonNameSize, kButtonSlotCount * kButtonSlotRecordSize + 8);
  for (int32_t i = 0; i < kButtonSlotCount; ++i) {
    const uint32_t present = r.U32();
    ButtonDescriptor d;
    d.type = static_cast<int32_t>(r.U32());
    d.objectId = r.U32();
    d.x1 = static_cast<int32_t>(r.U32());
    d.y1 = static_cast<int32_t>(r.U32());
    d.x2 = static_cast<int32_t>(r.U32());
    d.y2 = static_cast<int32_t>(r.U32());
    d.value = static_cast<int32_t>(r.U32());
    d.command = static_cast<int32_t>(r.U32());
    d.param = static_cast<int32_t>(r.U32());
    // All ten words are read before this test, which keeps the reader aligned past empty slots. A
    // button whose graphic is not found is dropped and the rest still load.
    if (present == 1) set.AddButton(i, d);
  }
  const uint32_t mode = r.U32();
  const int32_t resultKind = static_cast<int32_t>(r.U32());
  if (!r.ok()) return false;
  // Runs after the adds, because it shows only buttons already present, and before Lock, because
  // it sets the mode to 1 and would drop the lock. A saved 3 goes to 1 and then back to 3.
  if ((mode & 1) != 0) set.Activate(resultKind);
  if ((mode & 2) != 0) set.Lock();
  return true;
}

}  // namespace kirto
