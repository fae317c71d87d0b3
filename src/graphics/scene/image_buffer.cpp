// A placeholder until the image buffers are built: there are none to free.
#include "graphics/scene/image_buffer.h"

namespace kirto {

void FreeAllImageBuffers() {}

}  // namespace kirto
