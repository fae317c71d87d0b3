// A plug-in on texture lists: it asks for the host's query function, takes the device from it
// and shows the old scene's textures for the first half of the duration and the new scene's
// for the second, copying them into the work list's textures on the device.
#include "sample_log.h"

namespace {

kirto::PluginHostQueryFn query = nullptr;
const kirto::PluginTextureList* old_list = nullptr;
const kirto::PluginTextureList* new_list = nullptr;
int32_t duration = 0;

void CopyList(kirto::platform::IDirect3DDevice9* device, const kirto::PluginTextureList* from,
              const kirto::PluginTextureList* to) {
  using kirto::platform::IDirect3DSurface9;
  for (int32_t i = 0; i < from->count && i < to->count; ++i) {
    IDirect3DSurface9* a = nullptr;
    IDirect3DSurface9* b = nullptr;
    if (from->entries[i].texture == nullptr || to->entries[i].texture == nullptr) continue;
    from->entries[i].texture->GetSurfaceLevel(0, &a);
    to->entries[i].texture->GetSurfaceLevel(0, &b);
    if (a != nullptr && b != nullptr) device->StretchRect(a, nullptr, b, nullptr, kirto::platform::D3DTEXF_NONE);
    if (a != nullptr) a->Release();
    if (b != nullptr) b->Release();
  }
}

}  // namespace

SAMPLE_EXPORT uint32_t GetDllVersion() { return kirto::kEffectPluginVersion; }
SAMPLE_EXPORT uint32_t GetCaps() {
  return kirto::kPluginSourceTextureList | kirto::kPluginSecondTextureList | kirto::kPluginWorkTextureList;
}
SAMPLE_EXPORT uint32_t SetMode(uint32_t, uint32_t, uint32_t) { return 0; }

SAMPLE_EXPORT uint32_t AdvInfo(uint32_t code, void* data) {
  if (code == kirto::kAdvInfoAsk) return kirto::kAdvInfoHostQuery;
  if (code == kirto::kAdvInfoHostQuery) query = reinterpret_cast<kirto::PluginHostQueryFn>(data);
  return 0;
}

SAMPLE_EXPORT uint32_t Start(void* source, void* second, int32_t parameter) {
  old_list = static_cast<const kirto::PluginTextureList*>(source);
  new_list = static_cast<const kirto::PluginTextureList*>(second);
  duration = parameter;
  if (old_list != nullptr) sample::Note("Start(%u,%u)", static_cast<uint32_t>(old_list->count),
                                        static_cast<uint32_t>(old_list->entries[11].screenBottom));
  return query != nullptr && old_list != nullptr && new_list != nullptr ? 0 : 1;
}

SAMPLE_EXPORT uint32_t DrawFrame(void* work, int32_t elapsed) {
  if (elapsed > duration) return 1;
  kirto::platform::IDirect3DDevice9* device = nullptr;
  if (query(kirto::kHostQueryDevice, &device) != 0 || device == nullptr) return 1;
  // Left bound: the host must mend whatever the plug-in changes on the device.
  device->SetRenderState(kirto::platform::D3DRS_ALPHABLENDENABLE, 0);
  CopyList(device, elapsed * 2 < duration ? old_list : new_list, static_cast<const kirto::PluginTextureList*>(work));
  return 0;
}

SAMPLE_EXPORT void End() { sample::Note("End"); }
