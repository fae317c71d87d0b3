// Image buffers: the graphics worker's canvases.
#pragma once

namespace kirto {

// Every listed buffer freed (after its jobs); the list is empty.
void FreeAllImageBuffers();

}  // namespace kirto
