#include "platform/gfx/present.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/gfx/resources.h"
#include "platform/test_hooks.h"
#include "platform/window_internal.h"

namespace kirto::platform::gfx {

namespace {

// A renderer whose OpenGL is drawn on the processor (Mesa's llvmpipe and softpipe, or a
// driver that says so) costs far more than scaling the frame ourselves would.
bool IsSoftwareOpenGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get == nullptr) return false;
  const auto* name = reinterpret_cast<const char*>(get(0x1F01));  // GL_RENDERER
  if (name == nullptr) return false;
  return std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
         std::strstr(name, "Software") != nullptr || std::strstr(name, "software") != nullptr;
}

// Rows [from, to) of the frame into the surface's pixels.
void CopyRows(const Surface& bb, uint8_t* out, int pitch, int from, int to) {
  const size_t row = static_cast<size_t>(bb.width) * 4u;
  for (int y = from; y < to; ++y) std::memcpy(out + static_cast<size_t>(y) * pitch, bb.Row(y), row);
}

// A window surface's pages are mapped in by its first frame: at 1024 x 640 that copy costs
// several times a later one, on the way to the first picture. Two threads share it.
constexpr int kSharedCopyRows = 256;

}  // namespace

struct Presenter::State {
  SDL_Window* window = nullptr;
  Uint32 window_id = 0;
  SDL_Renderer* renderer = nullptr;  // only while the frame is shown scaled
  SDL_Texture* texture = nullptr;
  int texture_width = 0;
  int texture_height = 0;
  uint64_t exposures = 0;  // the window's count when last shown
  const void* filled_pixels = nullptr;  // the surface storage a frame was last copied into
  int window_width = 0;
  int window_height = 0;
  bool surface_failed = false;  // this window's surface cannot take the frame: scale instead
  const char* path = "none";

  // The renderer dies with its window; when the window is already gone there is nothing
  // left that may be touched.
  void DropRenderer() {
    if (window != nullptr && SDL_GetWindowFromID(window_id) == window) {
      if (texture != nullptr) SDL_DestroyTexture(texture);
      if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    }
    renderer = nullptr;
    texture = nullptr;
    texture_width = texture_height = 0;
  }
  void Drop() {
    DropRenderer();
    window = nullptr;
    window_id = 0;
    filled_pixels = nullptr;
    surface_failed = false;
    path = "none";
  }

  // One to one: the frame copied into the window surface (shared-memory images on X11),
  // without any renderer or OpenGL.
  bool ShowInSurface(const Surface& bb, int top, int bottom) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->w != bb.width || surface->h != bb.height) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    const bool fresh = surface->pixels != filled_pixels;
    top = fresh ? 0 : std::clamp(top, 0, bb.height);
    bottom = fresh ? bb.height : std::clamp(bottom, top, bb.height);
    if (surface->format->format == SDL_PIXELFORMAT_ARGB8888 || surface->format->format == SDL_PIXELFORMAT_RGB888) {
      auto* out = static_cast<uint8_t*>(surface->pixels);
      bool shared = false;
      if (fresh && bb.height >= kSharedCopyRows) {
        const int half = bb.height / 2;
        try {
          std::thread helper(CopyRows, std::cref(bb), out, surface->pitch, half, bb.height);
          CopyRows(bb, out, surface->pitch, 0, half);
          helper.join();
          shared = true;
        } catch (const std::system_error&) {
          // No thread to be had: the copy below does it alone.
        }
      }
      if (!shared) CopyRows(bb, out, surface->pitch, top, bottom);
      filled_pixels = surface->pixels;
    } else {
      top = 0;
      bottom = bb.height;
      SDL_ConvertPixels(bb.width, bb.height, SDL_PIXELFORMAT_ARGB8888, bb.argb.data(), bb.width * 4,
                        surface->format->format, surface->pixels, surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (top == 0 && bottom == bb.height) return SDL_UpdateWindowSurface(window) == 0;
    // The rows that changed alone go to the window (on X11, a smaller shared-memory put).
    const SDL_Rect rows{0, top, bb.width, bottom - top};
    return top >= bottom || SDL_UpdateWindowSurfaceRects(window, &rows, 1) == 0;
  }

  // Scaled with the aspect kept (the emulated full-screen modes): a hardware renderer, else
  // SDL's own software renderer, never an OpenGL drawn on the processor.
  bool ShowScaled(const Surface& bb) {
    // The window surface is the renderer's now: what it held is not the last frame shown.
    filled_pixels = nullptr;
    if (renderer == nullptr) {
      SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
      if (!IsHeadless()) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
        if (renderer != nullptr && IsSoftwareOpenGl(renderer)) {
          SDL_DestroyRenderer(renderer);
          renderer = nullptr;
        }
      }
      if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
      if (renderer == nullptr) return false;
    }
    if (texture == nullptr || texture_width != bb.width || texture_height != bb.height) {
      if (texture != nullptr) SDL_DestroyTexture(texture);
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, bb.width, bb.height);
      if (texture == nullptr) return false;
      SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
      texture_width = bb.width;
      texture_height = bb.height;
      // The logical size letterboxes a back buffer of another size than the window and maps
      // mouse positions back through the same fit.
      SDL_RenderSetLogicalSize(renderer, bb.width, bb.height);
    }
    SDL_UpdateTexture(texture, nullptr, bb.argb.data(), bb.width * 4);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    return true;
  }
};

Presenter::Presenter() : state_(std::make_unique<State>()) {}

Presenter::~Presenter() { state_->Drop(); }

const char* Presenter::Path() const { return state_->path; }

bool Presenter::ReadShown(std::vector<uint32_t>* argb, int* width, int* height) const {
  const State& s = *state_;
  if (argb == nullptr || s.window == nullptr || std::strcmp(s.path, "window surface") != 0) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(s.window);
  if (surface == nullptr || surface->format->BytesPerPixel != 4) return false;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  argb->resize(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h));
  const auto* in = static_cast<const uint8_t*>(surface->pixels);
  for (int y = 0; y < surface->h; ++y) {
    for (int x = 0; x < surface->w; ++x) {
      uint32_t p = 0;
      std::memcpy(&p, in + static_cast<size_t>(y) * surface->pitch + static_cast<size_t>(x) * 4u, 4);
      Uint8 r = 0, g = 0, b = 0;
      SDL_GetRGB(p, surface->format, &r, &g, &b);
      (*argb)[static_cast<size_t>(y) * surface->w + x] = 0xFF000000u | uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  *width = surface->w;
  *height = surface->h;
  return true;
}

bool Presenter::NeedsShow(HWND hwnd) const {
  const State& s = *state_;
  SDL_Window* window = internal::GetSdlWindow(hwnd);
  if (window == nullptr) return false;
  if (window != s.window || internal::WindowExposures(hwnd) != s.exposures) return true;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  return w != s.window_width || h != s.window_height;
}

bool Presenter::Show(HWND hwnd, const Surface& bb, int top, int bottom) {
  State& s = *state_;
  SDL_Window* window = internal::GetSdlWindow(hwnd);
  if (window == nullptr) return false;
  if (window != s.window) {
    s.Drop();
    // The window surface would otherwise be backed by an OpenGL renderer, slow to start
    // (a good part of the start-up under X11) and drawn on the processor without a GPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    s.window = window;
    s.window_id = SDL_GetWindowID(window);
  }
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window, &w, &h);
  bool shown = false;
  if (w == bb.width && h == bb.height && !s.surface_failed) {
    // A renderer made for a scaled frame owns the window surface until it goes.
    if (s.renderer != nullptr) s.DropRenderer();
    shown = s.ShowInSurface(bb, top, bottom);
    s.surface_failed = !shown;
    if (shown) s.path = "window surface";
  }
  if (!shown) {
    shown = s.ShowScaled(bb);
    if (shown) s.path = "renderer";
  }
  if (!shown) return false;
  s.exposures = internal::WindowExposures(hwnd);
  SDL_GetWindowSize(window, &s.window_width, &s.window_height);
  return true;
}

}  // namespace kirto::platform::gfx
