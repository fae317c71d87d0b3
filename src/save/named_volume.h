// The named volume table of the system file: voice file-name prefixes (a speaker's) with a
// volume and a voice id, and a default entry. Names are kept and compared within 31 bytes.
#pragma once

#include <cstdint>

#include "save/system_settings.h"

namespace kirto {

// The longest name an entry holds; longer names are cut to it when stored and compared.
constexpr int kNamedVolumeNameBytes = 31;

// No name (null or empty): the default entry, which is then set. Else the entry of that
// name, found without regard to case, or the first free entry. 0 when all 63 name
// entries are taken, else 1.
int SetNamedVolume(const char* name, int32_t volume, int32_t voice_id);
// No name: the default entry's volume and id, set or not. Else the volume of the entry
// of that name without regard to case, -1 when there is none (*voice_id not written).
int32_t GetNamedVolume(const char* name, int32_t* voice_id);
// The first entry whose whole name begins the file name, compared exactly; else the
// default entry when it is set; else 10000 and id -1.
int32_t LookupNamedVolumeByPrefix(const char* file_name, int32_t* voice_id);

}  // namespace kirto
