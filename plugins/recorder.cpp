// A plug-in that logs every call and answers as the test set it: the caps word ("caps"),
// SetMode answers from a table ("mode:<source>,<second>,<work>" -> the answer; any offer not
// in it is answered "mode-default", 0 when unset), and the answer AdvInfo gives to every code
// ("adv"). It draws nothing and is over after the duration.
#include <string>

#include "sample_log.h"

namespace {
int32_t duration = 0;
}

SAMPLE_EXPORT uint32_t GetDllVersion() { return kirto::kEffectPluginVersion; }

SAMPLE_EXPORT uint32_t GetCaps() {
  sample::Note("GetCaps");
  return sample::Setting("caps", kirto::kPluginSourceMemory | kirto::kPluginSecondMemory | kirto::kPluginWorkMemory);
}

SAMPLE_EXPORT uint32_t SetMode(uint32_t source, uint32_t second, uint32_t work) {
  sample::Note("SetMode(%u,%u,%u)", source, second, work);
  const std::string key = "mode:" + std::to_string(source) + "," + std::to_string(second) + "," + std::to_string(work);
  return sample::Setting(key, sample::Setting("mode-default", 0));
}

SAMPLE_EXPORT uint32_t AdvInfo(uint32_t code, void* data) {
  sample::Note(data != nullptr ? "AdvInfo(%u)" : "AdvInfo(%u,null)", code);
  if (code == kirto::kAdvInfoScreen && data != nullptr) {
    const auto* info = static_cast<const kirto::PluginScreenInfo*>(data);
    sample::Note("screen(%u,%u)", static_cast<uint32_t>(info->width), static_cast<uint32_t>(info->height));
  }
  return sample::Setting("adv", 0);
}

SAMPLE_EXPORT uint32_t Start(void*, void*, int32_t parameter) {
  sample::Note("Start(%u)", static_cast<uint32_t>(parameter));
  duration = parameter;
  return sample::Setting("start", 0);
}

SAMPLE_EXPORT uint32_t DrawFrame(void*, int32_t elapsed) {
  sample::Note("DrawFrame(%u)", static_cast<uint32_t>(elapsed));
  return elapsed > duration ? 1 : 0;
}

SAMPLE_EXPORT void End() { sample::Note("End"); }
