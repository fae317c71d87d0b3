// The SDL audio device: its callback thread pulls every frame from the mixer.
#include <SDL.h>

#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "platform/audio_mixer.h"

namespace kirto::platform::internal {
namespace {

// Devices let go of but not closed yet, each holding a reference to the audio subsystem.
// Closing one makes SDL sleep twice its buffer (about 50 ms) for a drain, and the last one
// goes as the player quits, where that would be the better part of its exit: a paused
// device makes no sound, so it is left to the process's end, or closed when the next one
// opens (a test, or the sound restarted).
std::mutex parked_lock;
std::vector<SDL_AudioDeviceID> parked;

void CloseParked() {
  std::vector<SDL_AudioDeviceID> closing;
  {
    std::lock_guard<std::mutex> lock(parked_lock);
    closing.swap(parked);
  }
  for (SDL_AudioDeviceID id : closing) {
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

class SdlOutput : public AudioOutput {
 public:
  explicit SdlOutput(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}
  ~SdlOutput() override {
    if (device_ != 0) {
      // Once the pause returns the callback has finished and is not called again, so the
      // mixer (and this) may go while SDL's thread goes on writing silence.
      SDL_PauseAudioDevice(device_, 1);
      try {
        std::lock_guard<std::mutex> lock(parked_lock);
        parked.push_back(device_);
        return;
      } catch (const std::bad_alloc&) {
        SDL_CloseAudioDevice(device_);
      }
    }
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open() {
    // First, so that the subsystem starts again with the driver asked for now.
    CloseParked();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "kirto: no audio: %s\n", SDL_GetError());
      return false;
    }
    subsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kMixRate);
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      std::fprintf(stderr, "kirto: cannot open the audio device: %s\n", SDL_GetError());
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

 private:
  static void Callback(void* self, Uint8* stream, int len) {
    auto* out = static_cast<SdlOutput*>(self);
    out->mixer_->Render(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
  }

  std::shared_ptr<Mixer> mixer_;
  SDL_AudioDeviceID device_ = 0;
  bool subsystem_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenSdlOutput(std::shared_ptr<Mixer> mixer) {
  auto out = std::make_unique<SdlOutput>(std::move(mixer));
  if (!out->Open()) return nullptr;
  return out;
}

}  // namespace kirto::platform::internal
