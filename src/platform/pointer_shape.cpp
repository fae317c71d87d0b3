// The pointer shapes: the system arrow and an arrow image of the player's own, drawn here
// so that no cursor file has to ship with the game.
#include <SDL.h>

#include "platform/window.h"

namespace kirto::platform {

namespace {

SDL_Cursor* arrow = nullptr;
SDL_Cursor* own = nullptr;

// A 16 x 24 arrow: white with a black outline, its hot spot at the tip.
SDL_Cursor* MakeOwnCursor() {
  static const char* const kRows[] = {
      "X               ", "XX              ", "X.X             ", "X..X            ", "X...X           ",
      "X....X          ", "X.....X         ", "X......X        ", "X.......X       ", "X........X      ",
      "X.........X     ", "X..........X    ", "X......XXXXX    ", "X...X..X        ", "X..XX..X        ",
      "X.X  X..X       ", "XX   X..X       ", "X     X..X      ", "      X..X      ", "       XX       ",
  };
  const int w = 16, h = static_cast<int>(sizeof(kRows) / sizeof(kRows[0]));
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (s == nullptr) return nullptr;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < w; ++x) {
      const char c = kRows[y][x];
      row[x] = c == 'X' ? 0xFF000000u : c == '.' ? 0xFFFFFFFFu : 0u;
    }
  }
  SDL_Cursor* cursor = SDL_CreateColorCursor(s, 0, 0);
  SDL_FreeSurface(s);
  return cursor;
}

}  // namespace

BOOL SetPointerShape(int shape) {
  if (shape != 0 && shape != 1) return FALSE;
  SDL_Cursor*& cursor = shape == 0 ? arrow : own;
  if (cursor == nullptr) cursor = shape == 0 ? SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW) : MakeOwnCursor();
  // Without a mouse (headless runs) there is nothing to shape; the choice still stands.
  if (cursor != nullptr) SDL_SetCursor(cursor);
  return TRUE;
}

}  // namespace kirto::platform
