// The message window: the graphic objects, text boxes, click-wait icon and button set of
// the five message windows, its fade-out and group motions, and the wait for a full-screen
// movie to start. The system menu it hides itself for is the interpreter's
// (script/system_menu.h).
#pragma once

#include <array>
#include <cstdint>

namespace kirto {

class CButton;
struct MotionController;
struct GraphicObject;

// The name and text boxes of the five message windows (-1 none).
extern int32_t MessageNameBox[5];
extern int32_t MessageTextBox[5];

// The window's button-set slot (0 none) and its 32 hover-area keys, kept in the save image.
struct MessageWindowBlockData {
  int32_t buttonSetSlot = 0;
  std::array<int32_t, 32> hoverKeys{};
};
extern MessageWindowBlockData MessageWindowBlock;
// Slots outside 1-31 (from a scenario or a save) mean no set.
void SetMessageWindowButtonSetSlot(int32_t slot);

// The interpreter's words the window reads and writes; they live above it, so the
// interpreter hands them over at start-up. Absent words read as 0 and are not written.
struct MessageWindowHooks {
  int32_t* uiLevel = nullptr;
  int32_t* effectFlags = nullptr;
  int32_t* waitState = nullptr;
  int32_t* lineFlags = nullptr;  // MessageLineFlags: bits 0x10 and 0x20 gate the faces
  void (*setClickWaitIcon)(int32_t show) = nullptr;
  bool (*hasClickWaitIcon)() = nullptr;
};
void SetMessageWindowHooks(const MessageWindowHooks& hooks);

// show 1 shows the window (with its texts when withTexts is set), 0 hides it; with query
// non-zero only whether it is shown. Otherwise whether it was hidden (show) or shown (hide).
int ShowMessageLayer(int32_t show, int32_t withTexts, int32_t query);
// mode 0 reset, 1 fade out over duration (into the script motion), 2 restore.
void StartMessageWindowFade(int32_t mode, int32_t duration);
// True when no object of the message-window layers plays a frame animation.
bool MessageWindowAnimsDone();
// A load: the next show with texts shows the window again.
void SetMessageWindowShownAtHide(bool shown);
// Start-up and reset: hidden, nothing saved, no fade.
void ResetMessageWindow();

// kind 1 the face commands, kind 2 the window; the faces show while both are on.
void SetFacePartVisible(int32_t kind, int32_t on);
// kind 0 chooses the plate, kind 1 shows (on non-zero) or hides the chosen one.
void SetNamePartVisible(int32_t kind, int32_t on);
// A face of kind 0 (layer 18), 1 (19) or 2 (17); the id, 0 on failure.
uint32_t AddFacePart(const char* name, int32_t id, int32_t kind, int32_t autoRelease, int32_t flags);

// Layers of one family move together in a group motion.
bool IsSameLayerFamily(int32_t a, int32_t b);
// mode 0 stops the group motion; the others start one of its kinds.
void StartGroupMotion(int32_t mode, int32_t direction, int32_t strength, int32_t duration, int32_t extra,
                      int32_t waitState, int32_t flags);
// The controller of the running group motion, null when none exists.
MotionController* GetGroupMotionController();
// A new object joins the running group motion.
void JoinGroupMotion(GraphicObject* object);
// The four stored parameters (mode word, direction, strength, extra), for the save image.
std::array<int32_t, 4> GetGroupMotionParameters();
void SetGroupMotionParameters(const std::array<int32_t, 4>& words);
// After a load: restarts the saved effects named by bits of what; flags with their bits added.
int32_t RestartEffectsAfterLoad(int32_t what, int32_t flags);

// Starts the full-screen movie and waits, in 10 ms sleeps, until it plays: 1 once its
// position leaves 0; 0 when there is no movie, or when it is still at 0 after the 501st
// sleep (it is then stopped).
int StartFullScreenMovieAndWait(const char* name);
// Where the full-screen movie comes from. Tests stand in for the player (not built yet);
// a null member uses the movie module's own.
struct FullScreenMovieCalls {
  int (*play)(const char* name) = nullptr;  // 1 when a movie started
  double (*position)() = nullptr;
  void (*stop)() = nullptr;
};
void SetFullScreenMovieCalls(const FullScreenMovieCalls& calls);

}  // namespace kirto
