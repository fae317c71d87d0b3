// A plug-in built for another version of the interface: the player refuses it.
#include "sample_log.h"

SAMPLE_EXPORT uint32_t GetDllVersion() { return 0x10000; }
SAMPLE_EXPORT uint32_t GetCaps() { return kirto::kPluginSourceMemory | kirto::kPluginSecondMemory | kirto::kPluginWorkMemory; }
SAMPLE_EXPORT uint32_t SetMode(uint32_t, uint32_t, uint32_t) { return 0; }
