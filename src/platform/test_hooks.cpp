/*
 * Reads the environment afresh on each call, treating an empty hook like an unset one.
 */
#include "platform/test_hooks.h"

#include <cstdlib>
#include <string_view>

namespace kirto::platform {

std::optional<std::string> GetTestHook(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

bool IsHeadless() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // A string_view must not be built from null, hence this test first.
  if (driver != nullptr) {
    std::string_view d(driver);
    if (d == "offscreen" || d == "dummy") return true;
  }
  return GetTestHook(kHookMessageBox).has_value();
}

}  // namespace kirto::platform
