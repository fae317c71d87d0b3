// The least a program does to put a first picture on the screen: opens a 1024 x 640
// window, fills its window surface, shows it and quits. The start-up script times it
// beside the player's start to its first scene.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int, char**) {
  // The player shows its frames through the window surface without OpenGL; so does this.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* window =
      SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1024, 640, SDL_WINDOW_SHOWN);
  SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr) return 1;
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0x20, 0x30, 0x40));
  const int shown = SDL_UpdateWindowSurface(window);
  // The player's own hook of the same name: when the first fill reached the window.
  const char* times = std::getenv("KIRTO_TEST_SHOW_TIMES");
  if (shown == 0 && times != nullptr && *times != '\0') {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    if (FILE* file = std::fopen(times, "a")) {
      std::fprintf(file, "1 %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      std::fclose(file);
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return shown == 0 ? 0 : 1;
}
