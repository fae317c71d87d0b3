// Conversion of compressed WAV data to 16-bit PCM, where the player's platform used its
// audio compression manager: IMA ADPCM, Microsoft ADPCM, A-law and mu-law by our own
// decoders, MPEG layer 3 through the platform's decoder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/dsound.h"

namespace kirto {

// Converts `data` in `format` (with the fmt chunk's extra bytes) to 16-bit PCM of the same
// channels, whole blocks only: a trailing partial block is dropped. *out_format receives
// the PCM format. False for a tag it does not know or a format it cannot decode.
bool ConvertToPcm16(const platform::WAVEFORMATEX& format, std::span<const uint8_t> extra,
                    std::span<const uint8_t> data, std::vector<uint8_t>* out, platform::WAVEFORMATEX* out_format);

}  // namespace kirto
