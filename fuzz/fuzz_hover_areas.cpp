// Any bytes as the hover areas' block of a save image: a block is taken whole or refused
// with the areas kept, and a block taken writes the same records back (keys given twice
// merge into the first area, as defining them again does).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/byte_io.h"
#include "ui/hit_regions.h"
#include "ui/hover_area.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kirto;
  static const bool ready = (ResetHitRegionList(), ResetHoverAreaList(), true);
  (void)ready;
  DefineHoverArea(-7, 0, 0, 10, 10, 1, 2, 0);
  const size_t read = LoadHoverAreas(data, size);
  if (read == 0) {
    if (FindHoverArea(-7) == nullptr) __builtin_trap();
  } else {
    const uint64_t count = LoadLe32(data);
    if (read != 4 + 32 * count || read > size) __builtin_trap();
    size_t areas = 0;
    for (const HoverArea* a = FirstHoverArea(); a != nullptr; a = a->next) ++areas;
    if (areas > count) __builtin_trap();
    std::vector<uint8_t> again(SaveHoverAreas(nullptr, 0));
    if (SaveHoverAreas(again.data(), again.size()) != again.size()) __builtin_trap();
    // The first record of each area's key is the area's place; its values are the last.
    if (count > 0 && LoadLe32(again.data() + 4 + 24) != LoadLe32(data + 4 + 24)) __builtin_trap();
  }
  // Pointer moves over whatever was loaded: every region belongs to a live area.
  for (int32_t p : {-1, 0, 100, 1023, 5000}) {
    DispatchPointerMove(p, p, 0);
    int32_t value = 0;
    while (PopInputEvent(&value) != 0) {
    }
  }
  DeleteAllHoverAreas();
  if (FirstHitRegion() != nullptr) __builtin_trap();
  return 0;
}
