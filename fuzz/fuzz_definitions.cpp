// Any bytes as a definition text (the graphic-definition reader and the ".ini" readers)
// and as a "graphic.bin" image.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "files/definition_text.h"
#include "graphics/scene/graphic_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    kirto::InitGraphicDefinitions();
    return true;
  }();
  (void)started;
  std::string text(reinterpret_cast<const char*>(data), size);
  kirto::GraphicDefinition d;
  kirto::ParseGraphicDefinition(text.c_str(), &d);
  std::vector<std::string> files;
  kirto::ParseArchiveIni(text.c_str(), &files);
  std::string body;
  kirto::FindIniSection(text.c_str(), "title", &body);
  kirto::LoadGraphicDefinitionFile(std::span<const uint8_t>(data, size));
  return 0;
}
