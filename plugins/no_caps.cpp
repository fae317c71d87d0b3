// A plug-in without GetCaps: the player says so and, with no surface types, agrees on no
// mode.
#include "sample_log.h"

SAMPLE_EXPORT uint32_t GetDllVersion() { return kirto::kEffectPluginVersion; }
SAMPLE_EXPORT uint32_t SetMode(uint32_t source, uint32_t second, uint32_t work) {
  sample::Note("SetMode(%u,%u,%u)", source, second, work);
  return 0;
}
