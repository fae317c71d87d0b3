// The scene drawn small for image buffers, and the fonts the image-buffer text job draws
// with.
#pragma once

#include <cstdint>

namespace kirto {

// The listed objects of the layers below 40 drawn scaled to width x height into the back
// buffer, captured, and the width x height area at its top-left corner read into the pixels
// (rows rowBytes apart). 1 drawn; 0 without a device or for a bad size.
int RenderThumbnail(uint32_t* pixels, int32_t width, int32_t height, int32_t rowBytes);

// Gives the image-buffer text job the style fonts and the bitmap fonts of the text layer.
void InstallImageBufferTextHooks();

}  // namespace kirto
