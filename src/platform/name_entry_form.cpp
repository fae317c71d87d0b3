/*
 * Gets one line of text from the player, through a modal loop on its own SDL window or from a
 * script file, and hands it back in Shift-JIS. Both routes feed UTF-8 into EditLine, so a scripted
 * answer meets the same limit and character rules as a typed one. In the window, events change the
 * EditLine and set a dirty flag, and Paint then redraws the panel with glyphs blended into the
 * window surface. The script position outlives a call and is guarded by a lock, so successive
 * forms take successive lines.
 */
#include "platform/name_entry_form.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/font.h"
#include "platform/test_hooks.h"
#include "platform/window.h"
#include "platform/window_internal.h"

namespace kirto::platform {
namespace {

// The edit line as characters, so that Backspace takes one whole character.
struct EditLine {
  // Each entry holds one accepted character in its CP932 bytes, and bytes is the sum of their
  // sizes; Accept and Backspace must change both together.
  std::vector<std::string> chars;
  size_t bytes = 0;
  size_t limit = 0;

  std::string Text() const {
    std::string s;
    for (const std::string& c : chars) s += c;
    return s;
  }
  // Types UTF-8 text one code point at a time, refusing what the edit control refuses.
  void Type(std::string_view utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
      const size_t n = CodePointLength(utf8.substr(i));
      if (n == 0) {  // a broken sequence: that byte is refused
        ++i;
        continue;
      }
      Accept(utf8.substr(i, n));
      i += n;
    }
  }
  void Backspace() {
    if (chars.empty()) return;
    bytes -= chars.back().size();
    chars.pop_back();
  }

 private:
  // Takes the length from the lead byte's high bits: 0xE3 & 0xF0 is 0xE0, so three bytes. The
  // result is 0 for a stray continuation byte, the overlong leads 0xC0 and 0xC1, a sequence cut
  // off by the end of s, or a follower that is not 10xxxxxx. s must not be empty, which the loop
  // in Type ensures.
  static size_t CodePointLength(std::string_view s) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t lead = b(0);
    size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || (n == 2 && lead < 0xC2) || n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k)
      if ((b(k) & 0xC0) != 0x80) return 0;
    return n;
  }
  void Accept(std::string_view one) {
    if (one.size() == 1 && (static_cast<uint8_t>(one[0]) < 0x20 || one[0] == 0x7F)) return;
    std::string sjis;
    if (!Utf8ToCp932(one, sjis) || sjis.empty() || sjis.find('\0') != std::string::npos) return;
    // The limit counts converted bytes, so the test has to follow the conversion: with limit 8 and
    // 7 bytes used, a two-byte kana is refused while an ASCII letter still fits.
    if (bytes + sjis.size() > limit) return;
    // The size is added before the move, after which sjis can no longer be relied on to hold it.
    bytes += sjis.size();
    chars.push_back(std::move(sjis));
  }
};

std::mutex script_lock;
std::string script_path;
// The number of lines already used from script_path; script_lock guards both.
size_t script_line = 0;

BOOL ScriptedAnswer(const NameEntryForm& form, std::string* text) {
  std::lock_guard<std::mutex> lock(script_lock);
  auto hook = GetTestHook(kHookNameEntry);
  if (!hook) return FALSE;
  if (*hook != script_path) {  // a new script starts from its first line
    script_path = *hook;
    script_line = 0;
  }
  std::ifstream in(script_path, std::ios::binary);
  std::string line;
  // The file is read from its top on each call: with script_line at 2, three lines are read and
  // the third stays in line. Running out cancels without advancing.
  for (size_t i = 0; i <= script_line; ++i) {
    if (!std::getline(in, line)) return FALSE;
  }
  // The line is used up before it is judged, so "cancel" or an unknown word also moves the script
  // on.
  ++script_line;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line != "ok" && line.rfind("ok ", 0) != 0) return FALSE;
  EditLine edit;
  edit.limit = form.limit;
  // Skips the three bytes of "ok "; a bare "ok" leaves nothing to type and confirms an empty text.
  edit.Type(line.size() > 3 ? std::string_view(line).substr(3) : std::string_view());
  *text = edit.Text();
  return TRUE;
}

// Drawing: a grey panel, the prompt, a white edit box with a caret, two buttons.
constexpr int kWidth = 352, kHeight = 138;
constexpr SDL_Rect kEditBox{36, 48, 254, 26};
constexpr SDL_Rect kOkButton{130, 96, 100, 28};
constexpr SDL_Rect kCancelButton{238, 96, 100, 28};

struct Painter {
  SDL_Surface* surface = nullptr;
  HDC dc = nullptr;
  LONG ascent = 0;

  void Fill(const SDL_Rect& r, uint32_t rgb) {
    SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
  }
  void Frame(const SDL_Rect& r, uint32_t rgb) {
    Fill(SDL_Rect{r.x, r.y, r.w, 1}, rgb);
    Fill(SDL_Rect{r.x, r.y + r.h - 1, r.w, 1}, rgb);
    Fill(SDL_Rect{r.x, r.y, 1, r.h}, rgb);
    Fill(SDL_Rect{r.x + r.w - 1, r.y, 1, r.h}, rgb);
  }
  // Draws Shift-JIS text in black from the pen position; returns the pen's end.
  int Text(const std::string& sjis, int x, int top) {
    // Pixels are written directly below, so the surface has to be locked. Without a font context,
    // or when locking fails, nothing is drawn and the pen stays at x.
    if (dc == nullptr || SDL_LockSurface(surface) != 0) return x;
    const int baseline = top + ascent;
    for (size_t i = 0; i < sjis.size();) {
      UINT code = static_cast<uint8_t>(sjis[i]);
      // A lead byte takes the next byte with it, so 0x83 0x4C becomes code 0x834C; half-width
      // katakana, 0xA1 to 0xDF, stay single. A lead byte at the very end is looked up alone.
      const bool pair = i + 1 < sjis.size() && ((code >= 0x81 && code <= 0x9F) || code >= 0xE0);
      if (pair) code = code << 8 | static_cast<uint8_t>(sjis[i + 1]);
      i += pair ? 2 : 1;
      GLYPHMETRICS gm;
      // Called without a buffer first to learn the bitmap's size and metrics. Size 0 is a glyph
      // without ink, such as a space: its drawing is skipped but the pen still advances. An error
      // skips the character with no advance.
      DWORD size = GetGlyphOutline(dc, code, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentityMat2);
      if (size == GDI_ERROR) continue;
      std::vector<uint8_t> cells(size);
      if (size != 0 && GetGlyphOutline(dc, code, GGO_GRAY8_BITMAP, &gm, size, cells.data(), &kIdentityMat2) == GDI_ERROR)
        continue;
      // Rows of this bitmap format are padded to four bytes, so a glyph 10 pixels wide has a pitch
      // of 12.
      const int pitch = static_cast<int>((gm.gmBlackBoxX + 3) & ~3u);
      for (UINT gy = 0; size != 0 && gy < gm.gmBlackBoxY; ++gy) {
        for (UINT gx = 0; gx < gm.gmBlackBoxX; ++gx) {
          const int px = x + gm.gmptGlyphOrigin.x + static_cast<int>(gx);
          // The glyph origin's y counts upwards from the baseline while surface rows count
          // downwards, hence the subtraction.
          const int py = baseline - gm.gmptGlyphOrigin.y + static_cast<int>(gy);
          if (px < 0 || py < 0 || px >= surface->w || py >= surface->h) continue;
          const int level = cells[static_cast<size_t>(gy) * pitch + gx];
          if (level == 0) continue;
          uint8_t* p = static_cast<uint8_t*>(surface->pixels) + py * surface->pitch + px * surface->format->BytesPerPixel;
          uint32_t old = 0;
          std::memcpy(&old, p, surface->format->BytesPerPixel);
          uint8_t r, g, b;
          SDL_GetRGB(old, surface->format, &r, &g, &b);
          // Coverage runs from 0 to 64: at 64 the pixel turns black, at 32 a background of 240
          // becomes 120.
          const auto ink = [&](uint8_t c) { return static_cast<uint8_t>(c * (64 - level) / 64); };
          const uint32_t v = SDL_MapRGB(surface->format, ink(r), ink(g), ink(b));
          std::memcpy(p, &v, surface->format->BytesPerPixel);
        }
      }
      x += gm.gmCellIncX;
    }
    SDL_UnlockSurface(surface);
    return x;
  }
};

// Redraws everything from the background up, so a deleted character leaves no trace. The surface
// is fetched anew each time because SDL may replace it, and the pen end returned for the edit text
// places the caret.
void Paint(SDL_Window* window, Painter& paint, const NameEntryForm& form, const EditLine& edit) {
  paint.surface = SDL_GetWindowSurface(window);
  if (paint.surface == nullptr) return;
  paint.Fill(SDL_Rect{0, 0, kWidth, kHeight}, 0xF0F0F0);
  paint.Text(form.prompt != nullptr ? form.prompt : "", 36, 20);
  paint.Fill(kEditBox, 0xFFFFFF);
  paint.Frame(kEditBox, 0x7A7A7A);
  const int caret = paint.Text(edit.Text(), kEditBox.x + 4, kEditBox.y + 4);
  paint.Fill(SDL_Rect{caret + 1, kEditBox.y + 4, 1, kEditBox.h - 8}, 0x000000);
  for (const SDL_Rect* r : {&kOkButton, &kCancelButton}) {
    paint.Fill(*r, 0xE1E1E1);
    paint.Frame(*r, r == &kOkButton ? 0x0078D7 : 0xADADAD);
  }
  paint.Text("OK", kOkButton.x + 40, kOkButton.y + 5);
  paint.Text("\x83\x4c\x83\x83\x83\x93\x83\x5a\x83\x8b", kCancelButton.x + 16, kCancelButton.y + 5);  // キャンセル
  SDL_UpdateWindowSurface(window);
}

// The right and bottom edges are outside: OK covers x from 130 to 229.
bool Inside(const SDL_Rect& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

BOOL RunInteractive(HWND owner, const NameEntryForm& form, std::string* text) {
  const std::string title = Cp932ToUtf8(form.title != nullptr ? form.title : "");
  int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
  if (SDL_Window* parent = internal::GetSdlWindow(owner)) {
    int px = 0, py = 0, pw = 0, ph = 0;
    SDL_GetWindowPosition(parent, &px, &py);
    SDL_GetWindowSize(parent, &pw, &ph);
    // Centres the form over its owner: an owner at x 100 and 640 wide gives 100 + (640 - 352) / 2
    // = 244. Without an owner window SDL centres it on the display.
    x = px + (pw - kWidth) / 2;
    y = py + (ph - kHeight) / 2;
  }
  SDL_Window* window = SDL_CreateWindow(title.c_str(), x, y, kWidth, kHeight, SDL_WINDOW_SHOWN);
  if (window == nullptr) return FALSE;
  SDL_RaiseWindow(window);
  const Uint32 id = SDL_GetWindowID(window);

  Painter paint;
  LOGFONT lf;
  lf.lfHeight = -16;
  lf.lfFaceIndex = 6;
  HFONT font = CreateFont(lf);
  HFONT previous = nullptr;
  // Without a font the context stays null, and the form still opens and takes input, only with no
  // text drawn.
  if (font != nullptr) {
    paint.dc = CreateCompatibleDC(nullptr);
    previous = SelectObject(paint.dc, font);
    TEXTMETRIC tm;
    if (GetTextMetrics(paint.dc, &tm)) paint.ascent = tm.tmAscent;
  }

  EditLine edit;
  edit.limit = form.limit;
  SDL_StartTextInput();
  // -1 while the form is open, 0 for cancelled, 1 for confirmed.
  int result = -1;
  bool dirty = true;
  while (result < 0) {
    if (dirty) Paint(window, paint, form, edit);
    dirty = false;
    SDL_Event ev;
    // A timeout goes round again without painting, since dirty has just been cleared.
    if (!SDL_WaitEventTimeout(&ev, 100)) continue;
    switch (ev.type) {
      case SDL_QUIT: result = 0; break;
      case SDL_TEXTINPUT:
        if (ev.text.windowID == id) edit.Type(ev.text.text);
        dirty = true;
        break;
      case SDL_KEYDOWN:
        if (ev.key.windowID != id) break;
        if (ev.key.keysym.sym == SDLK_RETURN || ev.key.keysym.sym == SDLK_KP_ENTER) result = 1;
        if (ev.key.keysym.sym == SDLK_ESCAPE) result = 0;
        if (ev.key.keysym.sym == SDLK_BACKSPACE) edit.Backspace();
        dirty = true;
        break;
      case SDL_MOUSEBUTTONUP:
        if (ev.button.windowID != id || ev.button.button != SDL_BUTTON_LEFT) break;
        if (Inside(kOkButton, ev.button.x, ev.button.y)) result = 1;
        if (Inside(kCancelButton, ev.button.x, ev.button.y)) result = 0;
        break;
      case SDL_WINDOWEVENT:
        if (ev.window.windowID != id) break;
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) result = 0;
        dirty = true;
        break;
      default: break;  // the owner is disabled while the form is open
    }
  }
  SDL_StopTextInput();
  // The font is taken out of the context before it is deleted, as GDI requires of a selected
  // object.
  if (paint.dc != nullptr) {
    SelectObject(paint.dc, previous);
    DeleteDC(paint.dc);
  }
  if (font != nullptr) DeleteObject(font);
  SDL_DestroyWindow(window);
  // The owner's picture was covered and its input dropped meanwhile.
  InvalidateRect(owner, nullptr, FALSE);
  if (result == 1) *text = edit.Text();
  return result == 1 ? TRUE : FALSE;
}

}  // namespace

BOOL RunNameEntryForm(HWND owner, const NameEntryForm& form, std::string* text) {
  if (text == nullptr) return FALSE;
  // The video check comes last, so SDL video is not started here when a script answers. When no
  // hook is set, ScriptedAnswer returns FALSE and the form counts as cancelled.
  if (IsHeadless() || GetTestHook(kHookNameEntry) || !internal::EnsureSdlVideo()) return ScriptedAnswer(form, text);
  return RunInteractive(owner, form, text);
}

}  // namespace kirto::platform
