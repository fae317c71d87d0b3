// Screen transitions: the picture of the old scene (the frame copy of the object list)
// replaced by the new scene (the live list) over a given number of milliseconds, drawn
// from the screen tiles, three pixel buffers or the star objects. Every operation returns
// its not-started value (0, or 1 for UpdateTransition) before the graphics start. Main
// thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kirto {

struct GraphicObject;
struct GraphicCacheEntry;

constexpr uint32_t kTransitionRule = 1000;
constexpr uint32_t kTransitionStarWipe = 1001;
constexpr uint32_t kTransitionColourCrossFade = 1002;
constexpr uint32_t kTransitionPlugin = 0x10000;
constexpr uint32_t kTransitionIn = 0x10000000;
constexpr uint32_t kTransitionOut = 0x20000000;
constexpr int kStarObjects = 22;

struct TransitionState {
  uint32_t kind = 0;  // TransitionKind: 0 while none runs
  int32_t duration = 0;
  int32_t extent = 0;
  GraphicObject* colourObject = nullptr;
  std::array<GraphicObject*, kStarObjects> stars{};
  float starSpeed = 0;
  std::array<float, kStarObjects> starX{}, starY{};
  GraphicCacheEntry* ruleGraphic = nullptr;
  // The old, new and work pictures of a rule transition and the rule image, 1024 x 640 each.
  std::vector<uint32_t> oldPixels, newPixels, workPixels, rulePixels;
  uint32_t colour = 0xFFFFFF;
};

TransitionState& GetTransitionState();

// Per UiLevel: the next background or character command deletes the layer first.
extern int32_t ReplaceBackgroundFlags[5];
extern int32_t ReplaceCharacterFlags[5];

// The state cleared (nothing held); the transition colour white.
void ResetTransitionState();
// At shutdown: the star and colour objects, the buffers and the rule graphic.
void ReleaseTransitionObjects();

// The start time, 0 when not initialised.
int32_t BeginTransition(int32_t type, int32_t duration, int32_t level, int32_t flags);
int32_t BeginTransitionIn(int32_t type, int32_t duration, uint32_t colour);
int32_t BeginTransitionOut(int32_t type, int32_t duration, uint32_t colour);
// 0 when the rule image cannot be loaded under any of its names.
int32_t BeginRuleTransition(const char* rule, int32_t duration, int32_t flags);
// Draws one frame of the running transition; 1 when it is over.
int UpdateTransition(int32_t start, int32_t now);
// Frees what the running transition holds and redraws the live scene.
void EndTransition();
void SetTransitionColour(uint32_t colour);

// The progress at elapsed of duration: level 0-255 and position 0-extent. A duration of 0
// or less is complete at once.
uint32_t TransitionLevel(int32_t elapsed, int32_t duration);
int32_t TransitionPosition(int32_t extent, int32_t elapsed, int32_t duration);

}  // namespace kirto
