#include "platform/gfx/present.h"

#include <SDL.h>

#include "platform/gfx/resources.h"
#include "platform/test_hooks.h"
#include "platform/window_internal.h"

namespace kirto::platform::gfx {

struct Presenter::State {
  SDL_Window* window = nullptr;
  Uint32 window_id = 0;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_width = 0;
  int texture_height = 0;
  uint64_t exposures = 0;  // the window's count when last shown
  int window_width = 0;
  int window_height = 0;

  // The renderer dies with its window; when the window is already gone there is nothing
  // left that may be touched.
  void Drop() {
    if (window != nullptr && SDL_GetWindowFromID(window_id) == window) {
      if (texture != nullptr) SDL_DestroyTexture(texture);
      if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    }
    window = nullptr;
    window_id = 0;
    renderer = nullptr;
    texture = nullptr;
    texture_width = texture_height = 0;
  }
};

Presenter::Presenter() : state_(std::make_unique<State>()) {}

Presenter::~Presenter() { state_->Drop(); }

bool Presenter::NeedsShow(HWND hwnd) const {
  const State& s = *state_;
  SDL_Window* window = internal::GetSdlWindow(hwnd);
  if (window == nullptr) return false;
  if (window != s.window || internal::WindowExposures(hwnd) != s.exposures) return true;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  return w != s.window_width || h != s.window_height;
}

bool Presenter::Show(HWND hwnd, const Surface& bb) {
  State& s = *state_;
  SDL_Window* window = internal::GetSdlWindow(hwnd);
  if (window == nullptr) return false;
  if (window != s.window) {
    s.Drop();
    // Headless there is no accelerated device to ask for; the software renderer draws into
    // the window surface. Vertical sync is not waited for: the frame clock paces the loop.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    bool headless = IsHeadless();
    // The window surface would otherwise be backed by a GL renderer, whose driver is
    // slow to start and leaks on the offscreen driver.
    if (headless) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    Uint32 flags = headless ? SDL_RENDERER_SOFTWARE : 0;
    s.renderer = SDL_CreateRenderer(window, -1, flags);
    if (s.renderer == nullptr && flags == 0) s.renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (s.renderer == nullptr) return false;
    s.window = window;
    s.window_id = SDL_GetWindowID(window);
  }
  if (s.texture == nullptr || s.texture_width != bb.width || s.texture_height != bb.height) {
    if (s.texture != nullptr) SDL_DestroyTexture(s.texture);
    s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, bb.width, bb.height);
    if (s.texture == nullptr) return false;
    SDL_SetTextureScaleMode(s.texture, SDL_ScaleModeLinear);
    s.texture_width = bb.width;
    s.texture_height = bb.height;
    // The logical size letterboxes a back buffer of another size than the window and maps
    // mouse positions back through the same fit.
    SDL_RenderSetLogicalSize(s.renderer, bb.width, bb.height);
  }
  SDL_UpdateTexture(s.texture, nullptr, bb.argb.data(), bb.width * 4);
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  SDL_RenderClear(s.renderer);
  SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
  SDL_RenderPresent(s.renderer);
  s.exposures = internal::WindowExposures(hwnd);
  SDL_GetWindowSize(window, &s.window_width, &s.window_height);
  return true;
}

}  // namespace kirto::platform::gfx
