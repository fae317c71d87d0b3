// Any bytes as a movie clip, handed to the movie library as a pack entry between two other
// bytes of the file (so that a read past the entry would be seen as garbage), then played
// for a few seconds of a fake clock, rewound and played again. No graphics device: the
// library decodes and converts without a texture. A manual sound device takes the clip's
// sound, so the sound decoding, conversion and buffer top-ups run too.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "platform/audio_test.h"
#include "platform/dsound.h"
#include "platform/movie_texture_api.h"

extern "C" {
void MovieTexture_SetClock(uint32_t (*)());
void* MovieTexture_CreateByHandle(kirto::platform::IDirect3DDevice9*, const char16_t*, void*, unsigned long, int);
void MovieTexture_Destroy(void*);
void MovieTexture_Play(void*);
void MovieTexture_Stop(void*);
double MovieTexture_GetPosition(void*);
void MovieTexture_SetPosition(void*, double);
void MovieTexture_SetSound(kirto::platform::IDirectSound8*);
}

namespace {

uint32_t fake_now = 0;
uint32_t FakeClock() { return fake_now; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = memfd_create("clip", 0);
  if (fd < 0 || size > (1u << 20)) return 0;
  MovieTexture_SetClock(FakeClock);
  static kirto::platform::IDirectSound8* sound = [] {
    kirto::platform::audiotest::UseManualDevice(true);
    kirto::platform::IDirectSound8* d = nullptr;
    kirto::platform::DirectSoundCreate8(nullptr, &d, nullptr);
    MovieTexture_SetSound(d);
    return d;
  }();
  (void)sound;
  if (ftruncate(fd, 0) != 0) return 0;
  const uint8_t guard = 0xA5;
  if (pwrite(fd, &guard, 1, 0) != 1) return 0;
  if (size > 0 && pwrite(fd, data, size, 1) != static_cast<ssize_t>(size)) return 0;
  if (pwrite(fd, &guard, 1, static_cast<off_t>(size) + 1) != 1) return 0;
  kirto::platform::MovieTextureFileView view{fd, static_cast<int64_t>(size)};
  void* clip = MovieTexture_CreateByHandle(nullptr, u"movie.dat", &view, 1, 0);
  if (clip == nullptr) return 0;
  MovieTexture_Play(clip);
  for (int i = 0; i < 40; ++i) {
    fake_now += 100;
    kirto::platform::audiotest::Render(4410);
    MovieTexture_GetPosition(clip);
    if (i == 20) {
      MovieTexture_Stop(clip);
      MovieTexture_SetPosition(clip, 0.0);
      MovieTexture_Play(clip);
    }
  }
  MovieTexture_Destroy(clip);
  return 0;
}
