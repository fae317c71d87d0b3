// The least a program does for a moving scene: every frame, at 60 frames a second, the
// window surface is cleared to a full-screen background, a 256 x 256 opaque sprite is
// copied one pixel further along, and the surface is shown. The moving-scene script
// measures its CPU (and the X server's) beside the player's for the same scene.
// Usage: minimal_moving <seconds>
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  constexpr int kWidth = 1024, kHeight = 640, kSprite = 256;
  SDL_Window* window =
      SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight, SDL_WINDOW_SHOWN);
  if (window == nullptr) return 1;
  std::vector<uint32_t> background(kWidth * kHeight), sprite(kSprite * kSprite);
  uint32_t seed = 7;
  for (uint32_t& p : background) p = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
  for (uint32_t& p : sprite) p = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
  const Uint64 frequency = SDL_GetPerformanceFrequency(), start = SDL_GetPerformanceCounter();
  for (int frame = 0; frame < seconds * 60; ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) frame = seconds * 60;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->w != kWidth || surface->h != kHeight || surface->format->BytesPerPixel != 4)
      return 1;
    auto* out = static_cast<uint8_t*>(surface->pixels);
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(out + static_cast<size_t>(y) * surface->pitch, &background[static_cast<size_t>(y) * kWidth], kWidth * 4);
    const int x = frame % (kWidth - kSprite), top = (kHeight - kSprite) / 2;
    for (int y = 0; y < kSprite; ++y)
      std::memcpy(out + static_cast<size_t>(top + y) * surface->pitch + static_cast<size_t>(x) * 4,
                  &sprite[static_cast<size_t>(y) * kSprite], kSprite * 4);
    SDL_UpdateWindowSurface(window);
    // Sleep to the next frame's time.
    const Uint64 due = start + frequency * static_cast<Uint64>(frame + 1) / 60;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (due > now) SDL_Delay(static_cast<Uint32>((due - now) * 1000 / frequency));
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
