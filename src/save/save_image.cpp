// A placeholder until the save image is built: no snapshot is taken.
#include "save/save_image.h"

namespace kirto {

void BuildSaveImage(int32_t) {}

}  // namespace kirto
