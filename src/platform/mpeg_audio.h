// MPEG audio layer 3, as WAV files carry it (format tag 0x0055), decoded by libavcodec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kirto::platform {

// Decodes the frames in `data` to interleaved 16-bit samples; *channels and *rate are the
// first frame's (frames of another shape are dropped). False when nothing decodes or the
// output would pass 256 MiB.
bool DecodeMpegLayer3(const uint8_t* data, size_t size, std::vector<int16_t>* out, int* channels, int* rate);

}  // namespace kirto::platform
