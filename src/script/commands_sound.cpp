// The sound commands (families 0x0500 to 0x0506). The music commands (family 0x0500) are
// here; the effect and voice commands wait for their channels and voice streams and move
// on past their operands.
#include "save/system_file.h"
#include "script/commands.h"
#include "script/scenario.h"
#include "script/system_values.h"
#include "sound/sound_thread.h"

namespace kirto {

// The music the scenario started: its file index, bit 31 when it loops, bit 30 while it
// is paused; 0 for none. Saves keep it so a load can restart the music.
int32_t BgmStateWord = 0;

namespace {

constexpr uint32_t kBgmLoops = 0x80000000u;
constexpr uint32_t kBgmPaused = 0x40000000u;

void StartMusic(int32_t index, int32_t loop, int32_t cross_fade_ms, bool cross_fade) {
  const char* name = GetFileNameEntry(index);
  if (name == nullptr) return;
  LoadBgm(name, loop);
  if (cross_fade) {
    CrossFadeBgm(cross_fade_ms);
  } else {
    PlayBgm();
  }
  MarkFileUsed(index);
  BgmStateWord = static_cast<int32_t>(static_cast<uint32_t>(index) | (loop != 0 ? kBgmLoops : 0));
}

uint32_t MusicCommand(Command& c) {
  uint32_t state = static_cast<uint32_t>(BgmStateWord);
  switch (c.opcode) {
    case 0x05000003:
      if ((state & ~kBgmLoops) == static_cast<uint32_t>(c.args[0])) break;
      StartMusic(c.args[0], c.args[1], 0, false);
      break;
    case 0x05000102:
      if (c.args[0] != 0) {
        FadeOutBgm(c.args[0]);
      } else {
        StopBgm();
      }
      BgmStateWord = 0;
      break;
    case 0x05000201:
      if (BgmStateWord != 0) {
        PauseBgm(0, 0);
        BgmStateWord = static_cast<int32_t>(state ^ kBgmPaused);
      }
      break;
    case 0x05000302:
      BgmDuckRatio1 = c.args[0];
      ApplyBgmDuckRatio();
      break;
    case 0x05000402:
      BgmDuckRatio1 = 0;
      ApplyBgmDuckRatio();
      break;
    case 0x05000504:
      if ((state & 0x0FFFFFFFu) == static_cast<uint32_t>(c.args[0])) break;
      StartMusic(c.args[0], c.args[2], c.args[1], true);
      break;
    default:
      break;
  }
  return c.next;
}

}  // namespace

uint32_t SoundCommand(Command& c) {
  if ((c.opcode >> 16) == 0x0500) return MusicCommand(c);
  return c.next;
}

}  // namespace kirto
