// Any bytes as an ANM file: the loader, the shareable scan, then every play type and the
// state streams stepped on an owner with an unshared graphic and a 4 x 4 slot image, so
// that rectangle copies, jumps, parallel tracks and owner deletion all run.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/scene/anm_player.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"

namespace {

bool Setup() {
  kirto::InitGraphicManager();
  kirto::InitObjectList();
  kirto::ObjectHooks hooks = kirto::GetObjectHooks();
  kirto::InstallAnmObjectHooks(hooks);
  kirto::SetObjectHooks(hooks);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  std::vector<uint32_t> pixels(16 * 16, 0xFF808080u);
  uint32_t id = kirto::AddObjectFromPixels(pixels.data(), 16, 16, kirto::kLayerNormal, 0);
  kirto::GraphicObject* owner = kirto::FindObjectById(id);
  if (owner == nullptr) return 0;
  if (owner->graphic) owner->graphic->flags &= ~kirto::kGraphicShared;
  auto* player = new kirto::AnmPlayer;
  kirto::LoadAnmPlayerFromBytes(player, owner, std::vector<uint8_t>(data, data + size), 0, nullptr);
  std::vector<uint32_t> red(16, 0xFFFF0000u);
  void* textures = nullptr;
  int32_t tiles = 0, tw = 0, th = 0;
  player->images[0] = kirto::CreateGraphicFromPixels(kirto::kGraphicNoBorder, red.data(), &textures, 4, 4, &tiles,
                                                     &tw, &th);
  owner->players[0] = player;
  for (int32_t type = 0; type <= 17 && kirto::FindObjectById(id) == owner; type++) {
    if (type == 0) kirto::StartAnim(player, 2);
    else kirto::PlayAnimByType(player, type);
    if (type == 5) kirto::StartAnmStateStream(player, 1, nullptr, 0);
    for (int i = 0; i < 40; i++) kirto::AdvanceAnimations();
    kirto::PurgeDeletedObjects();
    kirto::PurgeDeletedObjects();
  }
  kirto::DestroyAllObjects();
  kirto::FreeAnimationRunList();
  return 0;
}
