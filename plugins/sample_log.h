// What every sample plug-in shares: a log of the calls the player made, and settings the
// tests give before the player calls in. Both are read and written through exports of their
// own, which the player never looks up.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "graphics/effects/effect_plugin_api.h"

namespace sample {

inline std::string& Log() {
  static std::string log;
  return log;
}

inline std::map<std::string, uint32_t>& Settings() {
  static std::map<std::string, uint32_t> settings;
  return settings;
}

inline uint32_t Setting(const std::string& key, uint32_t fallback) {
  auto it = Settings().find(key);
  return it == Settings().end() ? fallback : it->second;
}

inline void Note(const char* format, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
  char line[96];
  std::snprintf(line, sizeof(line), format, a, b, c);
  Log() += line;
  Log() += ' ';
}

}  // namespace sample

// The tests' side (defined here: each sample is one source file).
extern "C" __attribute__((visibility("default"))) const char* SampleLog() { return sample::Log().c_str(); }
extern "C" __attribute__((visibility("default"))) void SampleReset() {
  sample::Log().clear();
  sample::Settings().clear();
}
extern "C" __attribute__((visibility("default"))) void SampleSet(const char* key, uint32_t value) {
  sample::Settings()[key] = value;
}

#define SAMPLE_EXPORT extern "C" __attribute__((visibility("default")))
