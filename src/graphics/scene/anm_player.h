// Frame animations (ANM files): the players of objects' animation slots and the run list
// of their tracks. An ANM file holds up to ten images and up to ten command streams; a
// track interprets one stream, setting tweens on its owner object, drawing image
// rectangles into the owner's graphic, branching, waiting and making objects. Every
// running track has one node in the run list, which the frame end steps once per 17 ms
// frame. Offsets and indexes read from a file are checked: one out of range ends its track
// as the end-of-stream command does. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "graphics/scene/graphic_object.h"

namespace kirto {

constexpr int kAnmImages = 10;
constexpr int kAnmStreams = 10;
constexpr int kAnmSignals = 64;
constexpr int kAnmMaxTracks = 64;  // per player
constexpr size_t kAnmNameSize = 64;

// What the tweens have applied, as the amounts that undo it.
struct AnmRevert {
  float x = 0, y = 0;
  int32_t alpha = 0;
  float rotX = 0, rotY = 0, rotZ = 0;
  float scaleX = 0, scaleY = 0;
  int32_t red = 0, green = 0, blue = 0;
  float rasterAmplitude = 0, rasterStep = 0;
  int32_t rasterSpeed = 0;
};

struct AnmRunNode;
struct AnmPlayer;

struct AnmControlReport {
  int32_t kind = 0;  // 0 none
  struct AnmTrack* watched = nullptr;
  void* control = nullptr;
  int32_t index = 0;
};

struct AnmTrack {
  AnmTrack* older = nullptr;
  AnmTrack* newer = nullptr;
  GraphicObject* owner = nullptr;
  AnmPlayer* player = nullptr;
  AnmRunNode* node = nullptr;  // null while the track does not run
  uint32_t pc = 0;             // the current command, a file offset
  uint32_t streamStart = 0;
  uint32_t restart = 0;
  uint32_t mode = 0;  // 0 run; a tween or wait; kAnmModeIdle
  std::array<float, 8> tween{};
  int32_t frames = 0, counter = 0;
  std::array<float, 6> last{};  // the tween's values last applied
  int32_t signal = 0;
  int32_t frameTime = 0;  // the frame time stored by the next-frame wait
  AnmRevert revert;
  int32_t held = 0;
  AnmControlReport report;
};

struct AnmPlayer {
  AnmTrack* firstTrack = nullptr;
  char fileName[kAnmNameSize] = {};
  int32_t anmType = 0;                            // 0 none, 1-4
  std::array<uint32_t, kAnmStreams> streams{};    // file offsets; 0 none
  std::vector<uint8_t> file;
  char imageNames[kAnmImages][kAnmNameSize] = {};
  std::array<GraphicCacheEntry*, kAnmImages> images{};  // one reference each
  GraphicObject* owner = nullptr;
  int32_t playType = 0;
  int32_t stopMode = 0;  // 0 keep the animated state when stopped, 2 revert it
  int32_t shareable = 1;
  AnmRevert revert;
};

// A track that stays in its player's chain without running (types 2-4 before a play).
constexpr uint32_t kAnmModeIdle = 0x10008;

// What animations reach above their floor: sounds and voices by name, and the controls
// that play state streams. Absent: silent, and no control is told.
struct AnmHooks {
  void (*playSoundEffect)(const char* name, int32_t group) = nullptr;
  // Opcode 40: the name as voice id -2 at that voice's volume.
  void (*playVoice)(const char* name) = nullptr;
  // A state stream's watched track has finished: the control records state 1 or 2.
  void (*reportControlState)(int32_t kind, void* control, int32_t index) = nullptr;
};
void SetAnmHooks(const AnmHooks& hooks);

void InitAnmPlayer(AnmPlayer* player);
// The shareable flag; with no name only the owner is set. A missing or damaged file
// leaves the player empty (type 0) and shareable.
int32_t LoadAnmPlayer(AnmPlayer* player, GraphicObject* owner, const char* name, int32_t colourType,
                      const ObjectPartDescriptor* templateDescriptor);
// Loads from bytes already read (the tests and the fuzz target); as LoadAnmPlayer.
int32_t LoadAnmPlayerFromBytes(AnmPlayer* player, GraphicObject* owner, std::vector<uint8_t> bytes,
                               int32_t colourType, const ObjectPartDescriptor* templateDescriptor);
void FreeAnmPlayer(AnmPlayer* player);
AnmPlayer* CloneAnmPlayer(const AnmPlayer* player, GraphicObject* newOwner);
int ConvertAnmPlayerColor(AnmPlayer* player, int32_t colourType);
void StartAnim(AnmPlayer* player, int32_t stopMode);
bool PlayAnimByType(AnmPlayer* player, int32_t playType);
void StartAnmStateStream(AnmPlayer* player, int32_t kind, void* control, int32_t index);
void StopAnimation(AnmPlayer* player);
// One step of every track.
void AdvanceAnimations();
// Frees the run list's nodes (graphics shutdown, after the objects are gone).
void FreeAnimationRunList();
// The number of running tracks.
int32_t CountRunningAnmTracks();
// 1 unless a stream holds a command that writes into the owner's graphic.
int32_t IsAnmGraphicShareable(const std::vector<uint8_t>& file);

// Expands a name template with the descriptor; false when it fails. out holds at most
// 63 characters.
bool ExpandAnmNameTemplate(const char* text, const ObjectPartDescriptor& descriptor, char (&out)[kAnmNameSize]);

// The animation signal words read by opcode 0x10000003.
int32_t* AnmSignalWords();

// Object-level operations on the ten slots of one object.
void LoadObjectAnim(GraphicObject* object, int32_t slot, const char* name);
void PlayObjectAnim(GraphicObject* object, int32_t slot, int recurse, int32_t mode);
void RestartObjectAnims(GraphicObject* object, int32_t mode);
void StopObjectAnim(GraphicObject* object, int32_t slot);
void StopObjectAnims(GraphicObject* object);
void HoldObjectAnims(GraphicObject* object, int held, int recurse);
void PlayObjectAnimByType(GraphicObject* object, int32_t type);
void StartObjectStateAnim(GraphicObject* object, int32_t kind, void* control, int32_t index);
bool ObjectHasAnims(const GraphicObject* object);
// True while one of the object's players runs a track (a stream still playing).
bool ObjectPlaysAnims(const GraphicObject* object);

// The animation hooks into the object records (create, start, clone, rebind, recolour, free).
void InstallAnmObjectHooks(ObjectHooks& hooks);

}  // namespace kirto
