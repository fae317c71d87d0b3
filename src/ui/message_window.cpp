// The message window as objects in layers 11-28 with its text boxes and button set, its
// fade-out, the face and name-plate parts, and the group motions that shake the scene.
#include "ui/message_window.h"

#include <algorithm>
#include <vector>

#include "common/frame_clock.h"
#include "graphics/effects/movie.h"
#include "graphics/effects/weather.h"
#include "graphics/scene/anm_player.h"
#include "graphics/scene/motion.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_list.h"
#include "graphics/scene/object_properties.h"
#include "platform/clock.h"
#include "save/system_settings.h"
#include "text/text_box.h"
#include "ui/button_set.h"
#include "ui/choice.h"

namespace kirto {

// Slot i here and slot i of MessageTextBox are saved and restored together; a negative id is an
// empty slot.
int32_t MessageNameBox[5] = {-1, -1, -1, -1, -1};
int32_t MessageTextBox[5] = {-1, -1, -1, -1, -1};
MessageWindowBlockData MessageWindowBlock;

namespace {

MessageWindowHooks hooks;

// Set only by ShowLayer, HideLayer and the reset; showing or hiding the objects by other means
// does not change it.
bool layer_shown = false;
// The last hide with texts.
struct HiddenState {
  std::array<int32_t, 5> nameVisible{};
  std::array<int32_t, 5> textVisible{};
  int32_t clickIcon = 0;
  bool windowShown = false;
};
HiddenState hidden;

// One saved alpha per object of layers 11-20, in list order: a window may have any number
// of parts, and a fixed handful would be written past.
std::vector<int32_t> saved_alphas;
bool faded = false;

uint8_t name_plate_choice = 0;

MotionController* group_motion = nullptr;
// Words of the last looping motion, kept so that mode -1 and a load can start it again. One-off
// shakes overwrite only the strength.
std::array<int32_t, 4> group_params{};  // mode word, direction, strength, extra

// An absent word reads as 0, and writes to it are dropped, so callers need no null tests.
int32_t Word(const int32_t* word) { return word != nullptr ? *word : 0; }
void SetWord(int32_t* word, int32_t value) {
  if (word != nullptr) *word = value;
}

bool TransitionsOn() { return (GetSystemSettings().configFlags & kConfigEffectsOn) != 0; }

CButton* WindowButtonSet() {
  const int32_t slot = MessageWindowBlock.buttonSetSlot;
  return slot > 0 ? GetButtonSet(slot) : nullptr;
}

void SetClickIcon(int32_t show) {
  if (hooks.setClickWaitIcon != nullptr) hooks.setClickWaitIcon(show);
}

bool AnyNameBoxVisible() {
  for (int32_t id : MessageNameBox) {
    if (id < 0) continue;
    if (TextBox* box = FindTextBox(id); box != nullptr && IsTextBoxVisible(box)) return true;
  }
  return false;
}

void ShowChoice(bool on) {
  if (CTextBrunch* choice = GetTextBrunch()) {
    if (on) {
      choice->Show();
    } else {
      choice->Hide();
    }
  }
}

// The result is 1 when the layer was hidden before the call. With texts, a window that was not
// shown at the last hide stays hidden: only the choice returns, and layer_shown is left as it was.
int ShowLayer(int32_t withTexts) {
  const int result = layer_shown ? 0 : 1;
  if (withTexts) {
    if (!hidden.windowShown) {
      ShowChoice(true);
      return result;
    }
    for (int i = 0; i < 5; ++i) {
      // Boxes that were invisible or missing at the hide were saved as 0 and are left alone, so a
      // show does not reveal them.
      if (hidden.nameVisible[i] != 0) SetTextBoxVisible(FindTextBox(MessageNameBox[i]), hidden.nameVisible[i]);
      if (hidden.textVisible[i] != 0) SetTextBoxVisible(FindTextBox(MessageTextBox[i]), hidden.textVisible[i]);
    }
    SetClickIcon(hidden.clickIcon);
  }
  ShowObjectsInLayerRange(11, 14, 1);
  ShowObjectsInLayer(20, 1);
  // Layers 15 and 16 appear only with a visible name box, so this must follow the loop that brings
  // the boxes back.
  ShowObjectsInLayerRange(15, 16, AnyNameBoxVisible() ? 1 : 0);
  if (CButton* set = WindowButtonSet()) set->Activate(1);
  SetFacePartVisible(2, 1);
  SetNamePartVisible(1, 1);
  ShowChoice(true);
  layer_shown = true;
  return result;
}

// Each box is saved and hidden on its own, so a window whose name box is missing still
// gets its text box back.
void SaveAndHide(int32_t id, int32_t& saved) {
  TextBox* box = id >= 0 ? FindTextBox(id) : nullptr;
  saved = box != nullptr ? IsTextBoxVisible(box) : 0;
  if (box != nullptr) SetTextBoxVisible(box, 0);
}

int HideLayer(int32_t withTexts) {
  const int result = layer_shown ? 1 : 0;
  if (withTexts) {
    // The saving must come before the hiding below: the icon state is read before SetClickIcon(0),
    // and layer_shown is copied before it is cleared. A second hide with texts saves the already
    // hidden state over the first one.
    for (int i = 0; i < 5; ++i) {
      SaveAndHide(MessageNameBox[i], hidden.nameVisible[i]);
      SaveAndHide(MessageTextBox[i], hidden.textVisible[i]);
    }
    hidden.clickIcon = hooks.hasClickWaitIcon != nullptr && hooks.hasClickWaitIcon() ? 1 : 0;
    hidden.windowShown = layer_shown;
  }
  if (CButton* set = WindowButtonSet()) set->Deactivate();
  SetClickIcon(0);
  ShowObjectsInLayerRange(11, 16, 0);
  ShowObjectsInLayer(20, 0);
  SetFacePartVisible(2, 0);
  SetNamePartVisible(1, 0);
  ShowChoice(false);
  layer_shown = false;
  return result;
}


}  // namespace

void SetMessageWindowHooks(const MessageWindowHooks& h) { hooks = h; }

void SetMessageWindowButtonSetSlot(int32_t slot) {
  // Slots outside 1 to 31 are stored as 0, which WindowButtonSet takes as no button set.
  MessageWindowBlock.buttonSetSlot = slot >= 1 && slot <= 31 ? slot : 0;
}

int ShowMessageLayer(int32_t show, int32_t withTexts, int32_t query) {
  // A query changes nothing. Otherwise the result is 1 when the layer was in the opposite state
  // before the call, and 0 when it was already as asked.
  if (query != 0) return layer_shown ? 1 : 0;
  return show != 0 ? ShowLayer(withTexts) : HideLayer(withTexts);
}

void StartMessageWindowFade(int32_t mode, int32_t duration) {
  // Mode 0 forgets a fade without restoring any alpha, mode 1 starts one, and mode 2 puts the
  // alphas back. Mode 2 does nothing unless a fade was started since the last reset or restore.
  if (mode == 0) {
    saved_alphas.clear();
    faded = false;
    return;
  }
  if (mode == 1) {
    if (CButton* set = WindowButtonSet()) set->Deactivate();
    SetClickIcon(0);
    MotionController* motion = GetScriptMotion();
    // By now the button set and the icon are already off. Without a duration or a script motion no
    // alpha is touched and faded keeps its value.
    if (duration == 0 || motion == nullptr) return;
    saved_alphas.clear();
    int32_t position = 0;
    uint32_t channel = 0;
    while (GraphicObject* o = FindNextObjectInLayerRange(11, 20, &position)) {
      // The motion takes a change, not a target: an object at alpha 200 gets -200 and ends at 0. A
      // negative alpha counts as 0, so the change cannot turn into a brightening.
      const int32_t alpha = std::max(0, GetObjectAlpha(o));
      saved_alphas.push_back(alpha);
      AddMotionAlpha(motion, channel++, o, -alpha, duration, 0);
    }
    // A box named in both lists fades once; text boxes take any free channel.
    std::vector<TextBox*> boxes;
    for (const int32_t* list : {MessageNameBox, MessageTextBox}) {
      for (int i = 0; i < 5; ++i) {
        TextBox* box = list[i] >= 0 ? FindTextBox(list[i]) : nullptr;
        if (box == nullptr || std::find(boxes.begin(), boxes.end(), box) != boxes.end()) continue;
        boxes.push_back(box);
        AddMotionTextBoxAlpha(motion, kMotionChannels, box, -255, 0, 0, 0);
      }
    }
    faded = true;
    return;
  }
  if (mode == 2 && faded) {
    int32_t position = 0;
    size_t i = 0;
    while (GraphicObject* o = FindNextObjectInLayerRange(11, 20, &position)) {
      // Alphas are matched by position in the walk, not by object, so they fit only while the
      // objects of layers 11 to 20 keep their order. With three saved alphas and four objects, the
      // fourth gets 255.
      SetObjectAlpha(o, i < saved_alphas.size() ? saved_alphas[i] : 255, 0);
      ++i;
    }
    for (const int32_t* list : {MessageNameBox, MessageTextBox}) {
      for (int j = 0; j < 5; ++j) {
        // Text boxes have no saved alpha and return to full opacity.
        if (TextBox* box = list[j] >= 0 ? FindTextBox(list[j]) : nullptr) SetTextBoxAlpha(box, 255);
      }
    }
    faded = false;
  }
}

bool MessageWindowAnimsDone() {
  int32_t position = 0;
  // Layers without objects count as done.
  while (GraphicObject* o = FindNextObjectInLayerRange(11, 20, &position)) {
    if (ObjectPlaysAnims(o)) return false;
  }
  return true;
}

// Overrides what the last hide recorded, and so decides whether the next show with texts brings
// back the window or only the choice.
void SetMessageWindowShownAtHide(bool shown) { hidden.windowShown = shown; }

// The box ids, the hooks and any group motion are left as they are.
void ResetMessageWindow() {
  layer_shown = false;
  hidden = HiddenState{};
  saved_alphas.clear();
  faded = false;
  name_plate_choice = 0;
  MessageWindowBlock = MessageWindowBlockData{};
}

void SetFacePartVisible(int32_t kind, int32_t on) {
  // Kinds 1 and 2 each switch one bit, and layers 17 to 19 show only when both are set: with 0x20
  // present, turning kind 1 on gives 0x30 and shows them. Any other kind leaves the bits alone and
  // just applies them again. Without the lineFlags word, one call can set only one bit, so the
  // layers stay hidden.
  int32_t flags = Word(hooks.lineFlags);
  if (kind == 1) flags = on ? (flags | 0x10) : (flags & ~0x10);
  if (kind == 2) flags = on ? (flags | 0x20) : (flags & ~0x20);
  SetWord(hooks.lineFlags, flags);
  ShowObjectsInLayerRange(17, 19, (flags & 0x30) == 0x30 ? 1 : 0);
}

void SetNamePartVisible(int32_t kind, int32_t on) {
  // Kind 0 only stores the choice; nothing on screen changes until kind 1 is next turned on. Then
  // 0 shows layer 26 and hides 27, and any other value does the reverse.
  if (kind == 0) {
    name_plate_choice = static_cast<uint8_t>(on);
    return;
  }
  if (kind != 1) return;
  if (on == 0) {
    ShowObjectsInLayerRange(26, 27, 0);
    return;
  }
  ShowObjectsInLayer(26, name_plate_choice == 0 ? 1 : 0);
  ShowObjectsInLayer(27, name_plate_choice == 0 ? 0 : 1);
}

uint32_t AddFacePart(const char* name, int32_t id, int32_t kind, int32_t /*autoRelease*/, int32_t flags) {
  int32_t layer = 0;
  switch (kind) {
    case 0: layer = 18; break;
    case 1: layer = 19; break;
    case 2: layer = 17; break;
    default: return 0;
  }
  const uint32_t made = AddObjectWithDefinition(name, 3, layer, static_cast<uint32_t>(id), 0);
  if (made == 0) return 0;
  // Kind 0 changes no bit but applies the present state, so a part added while the face is hidden
  // is hidden too.
  SetFacePartVisible(0, 1);
  if ((flags & 1) && group_motion != nullptr) JoinGroupMotion(FindObjectById(made));
  return made;
}

// ---- Group motions --------------------------------------------------------------------

bool IsSameLayerFamily(int32_t a, int32_t b) {
  // Maps a layer to its family number, 0 for none. Layers 12 and 18 are both in family 5. Layers
  // such as 0, 15, 16 and 23 have no family and do not match even themselves.
  auto family = [](int32_t l) -> int32_t {
    if (l >= 1 && l <= 3) return 1;
    if (l == 4) return 2;
    if (l >= 5 && l <= 7) return 3;
    if (l >= 8 && l <= 10) return 4;
    if ((l >= 11 && l <= 14) || (l >= 17 && l <= 20)) return 5;
    if (l == 21 || l == 22) return 6;
    if (l == 24 || l == 25) return 7;
    if (l == 28) return 8;
    if (l >= 29 && l <= 31) return 9;
    if (l == 32) return 10;
    if (l == 33 || l == 34) return 11;
    if (l >= 35 && l <= 39) return 12;
    return 0;
  };
  const int32_t f = family(a);
  return f != 0 && f == family(b);
}

namespace {

constexpr uint32_t kGroupShake = 0x8001, kGroupDecay = 0x8002, kGroupLoop = 0x8003, kGroupLoopBack = 0x8004;

// The mode word holds the kind in its upper 16 bits and the grouping in its lower 16: 0x80010002
// is kGroupShake with grouping 2. The cast keeps the sign bit from filling the upper half of the
// result.
uint32_t KindOf(int32_t mode) { return static_cast<uint32_t>(mode) >> 16; }
// Each kind has its own exemption bit, from bit 0 for kGroupShake to bit 3 for kGroupLoopBack.
bool Exempt(const GraphicObject* o, uint32_t kind) { return (o->functionPass >> (kind - kGroupShake)) & 1u; }

// The shake of one object; false when the direction adds none.
bool AddGroupMotionItem(MotionController* c, uint32_t channel, GraphicObject* o, int32_t direction, float rate) {
  float angle = 0, last = 0;
  switch (direction) {
    case 0: case 4: angle = 90; break;
    case 1: angle = -90; break;
    case 2: angle = 180; break;
    case 3: case 5: break;
    case 6: last = 150.0f; break;
    case 7: last = -1.0f; break;
    default: return false;
  }
  // The strength is read from group_params, so StartGroupMotion must store it before any item is
  // added.
  AddMotionShake(c, channel, o, static_cast<float>(group_params[2]), 100.0f, rate, angle, last, 1, 0, 0);
  return true;
}

void AddGroupItems(MotionController* c, uint32_t kind, int32_t grouping, int32_t direction, float rate) {
  if (grouping < 0 || grouping > 2) return;
  // kGroupLoopBack covers layers 0 to 10. The other kinds reach to the end of the current UI
  // level's 40 layers: 0 to 39 at level 0, 0 to 79 at level 1.
  const int32_t limit = kind == kGroupLoopBack ? 11 : Word(hooks.uiLevel) * 40 + 40;
  int32_t position = 0;
  uint32_t taken = 0, added = 0;
  int32_t groupLayer = 0;
  GraphicObject* last = nullptr;
  while (GraphicObject* o = FindNextObjectInLayerRange(0, limit - 1, &position)) {
    // Without grouping the channel is the object's place in the walk, exempt ones included: if the
    // second of three is exempt, channels 0 and 2 are used. With grouping only the group leaders
    // are numbered.
    const uint32_t number = taken++;
    if (Exempt(o, kind)) continue;
    if (grouping == 0) {
      AddGroupMotionItem(c, number, o, direction, rate);
      continue;
    }
    // The first object of a run gets the shake and the following ones are chained to it, so the
    // run moves as one. With grouping 2, layers 11, 12, 15 and 18 give three items: 12 is chained
    // to 11, while 15 has no family and so starts a run of its own, as does 18 after it.
    const bool same = grouping == 1 ? o->layer == groupLayer : IsSameLayerFamily(o->layer, groupLayer);
    if (last != nullptr && same) {
      LinkObjectChain(last, o);
    } else {
      AddGroupMotionItem(c, added++, o, direction, rate);
      groupLayer = o->layer;
    }
    last = o;
  }
}

void DestroyGroupMotion() {
  if (group_motion == nullptr) return;
  FreeMotionController(group_motion);
  group_motion = nullptr;
  // The chains were made for this motion's groups, so they end with it.
  ClearObjectChains(nullptr);
}

// Joins the moving group of `found` when the controller has shaken it; false otherwise.
bool JoinFound(GraphicObject* found, GraphicObject* object, bool* joined) {
  // The result tells only that a target exists; whether the object was chained to it is reported
  // through joined.
  if (found == nullptr) return false;
  ObjectReferrer* entry = found->referrers ? FindObjectReferrer(found->referrers, 1, group_motion) : nullptr;
  if (entry != nullptr) {
    // The new object first takes on the displacement the shake has given the group at this moment,
    // so that it moves in step from there.
    OffsetObjectPosition(object, entry->offsetX, entry->offsetY, 0);
    LinkObjectChain(found, object);
    *joined = true;
  }
  return true;
}

}  // namespace

void StartGroupMotion(int32_t mode, int32_t direction, int32_t strength, int32_t duration, int32_t extra,
                      int32_t /*waitState*/, int32_t /*flags*/) {
  // Restarts the remembered loop, or does nothing when none is stored.
  if (mode == -1) {
    if (group_params[0] == 0) return;
    mode = group_params[0];
    direction = group_params[1];
    strength = group_params[2];
    extra = group_params[3];
  }
  if (mode == 0) {
    DestroyGroupMotion();
    group_params = {};
    SetWord(hooks.effectFlags, Word(hooks.effectFlags) & ~0x11);
    return;
  }
  const uint32_t kind = KindOf(mode);
  const int32_t grouping = mode & 0xFFFF;
  const int32_t now = GetFrameTime();
  if (kind == kGroupShake || kind == kGroupDecay) {
    group_params[2] = strength;
    // The running script motion ends even when effects are switched off; in that case no shake
    // follows and the wait state is not set.
    ReplaceScriptMotion(nullptr);
    if (!TransitionsOn()) return;
    MotionController* c = NewMotionController(1);
    if (c == nullptr) return;
    ReplaceScriptMotion(c);
    float rate = 0;
    if (kind == kGroupDecay) {
      // A zero duration has no time to decay over: the slowest decay, not a division by 0.
      const uint32_t per = duration != 0 ? static_cast<uint32_t>(strength) * 1000u / static_cast<uint32_t>(duration)
                                         : 1u;
      rate = std::max(1.0f, static_cast<float>(per));
    }
    AddGroupItems(c, kind, grouping, direction, rate);
    StartMotion(c, now, now + duration);
    SetWord(hooks.waitState, 21);
    return;
  }
  if (kind != kGroupLoop && kind != kGroupLoopBack) return;
  // Stored before the effects test, so a loop asked for while effects are off is still remembered
  // and mode -1 can start it later.
  group_params = {mode, direction, strength, extra};
  // The earlier loop and its chains must go before AddGroupItems links new ones.
  DestroyGroupMotion();
  if (!TransitionsOn()) return;
  group_motion = NewMotionController(1);
  if (group_motion == nullptr) return;
  AddGroupItems(group_motion, kind, grouping, direction, 0);
  StartMotion(group_motion, now, now - 1);
  // Mode 0 clears both bits again.
  SetWord(hooks.effectFlags, Word(hooks.effectFlags) | (kind == kGroupLoop ? 0x1 : 0x11));
}

MotionController* GetGroupMotionController() { return group_motion; }

void JoinGroupMotion(GraphicObject* object) {
  if (object == nullptr || group_motion == nullptr || !TransitionsOn()) return;
  const uint32_t kind = KindOf(group_params[0]);
  if (kind != kGroupLoop && kind != kGroupLoopBack) return;
  // The same upper bound as in AddGroupItems, so a late object joins only where the start would
  // have included it.
  if (kind == kGroupLoopBack && object->layer > 10) return;
  if (Exempt(object, kind)) return;
  const int32_t grouping = group_params[0] & 0xFFFF;
  const int32_t direction = group_params[1];
  bool joined = false;
  if (grouping == 0) {
    AddGroupMotionItem(group_motion, kMotionChannels, object, direction, 0);
  } else if (grouping == 1) {
    if (!JoinFound(FindMotionTargetByLayer(group_motion, object->layer), object, &joined)) {
      AddGroupMotionItem(group_motion, kMotionChannels, object, direction, 0);
    }
  } else if (grouping == 2) {
    // The search runs over layers that may hold a member of the object's family. A layer without a
    // family matches none, so such an object gets a shake of its own.
    const int32_t top = kind == kGroupLoopBack ? 10 : 39;
    for (int32_t l = 1; l <= top && !joined; ++l) {
      if (!IsSameLayerFamily(l, object->layer)) continue;
      JoinFound(FindMotionTargetByLayer(group_motion, l), object, &joined);
    }
    if (!joined) AddGroupMotionItem(group_motion, kMotionChannels, object, direction, 0);
  }
}

std::array<int32_t, 4> GetGroupMotionParameters() { return group_params; }
// Only stores the words; the motion starts with RestartEffectsAfterLoad or mode -1.
void SetGroupMotionParameters(const std::array<int32_t, 4>& words) { group_params = words; }

int32_t RestartEffectsAfterLoad(int32_t what, int32_t flags) {
  if (!TransitionsOn()) return flags;
  if ((what & 1) && group_params[0] != 0) {
    StartGroupMotion(-1, 0, 0, 0, 0, 0, flags);
    // The result replaces the interpreter's effect word, so the restarted motion's own bits
    // go into it too: without them nothing would join it or drive it.
    if (group_motion != nullptr) flags |= KindOf(group_params[0]) == kGroupLoop ? 0x1 : 0x11;
  }
  return flags | RestartWeatherAfterLoad(what);
}

// ---- The full-screen movie ----------------------------------------------------------------

namespace {

FullScreenMovieCalls movie_calls;

// The movie player's own full-screen movie.
int PlayMovie(const char* name) { return PlayFullScreenMovie(name, 0) != nullptr ? 1 : 0; }

// The movie has 501 sleeps of 10 ms (about 5 s) to leave position 0; the position is
// tested once more after the last one.
constexpr int kMovieStartSleeps = 501;
constexpr platform::DWORD kMovieStartPoll = 10;

}  // namespace

void SetFullScreenMovieCalls(const FullScreenMovieCalls& calls) { movie_calls = calls; }

int StartFullScreenMovieAndWait(const char* name) {
  auto play = movie_calls.play != nullptr ? movie_calls.play : PlayMovie;
  auto position = movie_calls.position != nullptr ? movie_calls.position : GetMoviePosition;
  auto stop = movie_calls.stop != nullptr ? movie_calls.stop : StopFullScreenMovie;
  if (!play(name)) return 0;
  // A position of exactly 0 means that the movie has not started. The call blocks meanwhile, and
  // on running out of sleeps it stops the movie and reports failure, as it does when play fails.
  for (int sleeps = 0; position() == 0.0; ++sleeps) {
    if (sleeps == kMovieStartSleeps) {
      stop();
      return 0;
    }
    platform::Sleep(kMovieStartPoll);
  }
  return 1;
}

}  // namespace kirto
