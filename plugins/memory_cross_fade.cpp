// A cross-fade in memory: the old and the new scene as 1024 x 640 pixels, mixed into the
// work memory by the elapsed share of the duration. Built twice: once leaving the player free
// to unload it, once (KIRTO_SAMPLE_STAY_LOADED) asking to stay loaded.
#include <cstring>

#include "sample_log.h"

namespace {

const uint32_t* old_scene = nullptr;
const uint32_t* new_scene = nullptr;
int32_t duration = 0;

uint32_t Mix(uint32_t a, uint32_t b, uint32_t level) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    out |= ((ca * (255 - level) + cb * level) / 255) << shift;
  }
  return out;
}

}  // namespace

SAMPLE_EXPORT uint32_t GetDllVersion() { return kirto::kEffectPluginVersion; }

SAMPLE_EXPORT uint32_t GetCaps() {
  uint32_t caps = kirto::kPluginSourceMemory | kirto::kPluginSecondMemory | kirto::kPluginWorkMemory;
#ifdef KIRTO_SAMPLE_STAY_LOADED
  caps |= kirto::kPluginStayLoaded;
#endif
  return caps;
}

SAMPLE_EXPORT uint32_t SetMode(uint32_t source, uint32_t second, uint32_t work) {
  sample::Note("SetMode(%u,%u,%u)", source, second, work);
  return 0;
}

SAMPLE_EXPORT uint32_t Start(void* source, void* second, int32_t parameter) {
  sample::Note("Start(%u)", static_cast<uint32_t>(parameter));
  old_scene = static_cast<const uint32_t*>(source);
  new_scene = static_cast<const uint32_t*>(second);
  duration = parameter;
  return 0;
}

SAMPLE_EXPORT uint32_t DrawFrame(void* work, int32_t elapsed) {
  if (elapsed > duration || old_scene == nullptr) return 1;
  const uint32_t level = duration <= 0 ? 255 : static_cast<uint32_t>(elapsed * 255 / duration);
  auto* out = static_cast<uint32_t*>(work);
  for (int32_t i = 0; i < kirto::kPluginScreenWidth * kirto::kPluginScreenHeight; ++i) {
    out[i] = Mix(old_scene[i], new_scene[i], level);
  }
  return 0;
}

SAMPLE_EXPORT void End() {
  sample::Note("End");
  old_scene = new_scene = nullptr;
}
