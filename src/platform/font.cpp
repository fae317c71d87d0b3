/*
 * Opens Japanese faces with FreeType and renders their glyphs as grey bitmaps for callers that use
 * GDI-style handles. A process-wide layer, built once on first use, holds the FreeType library,
 * the resolved font files and a CP932 to Unicode table. CreateFont opens a face from it,
 * SelectObject puts the font into a context, and GetGlyphOutline renders through that context. One
 * mutex covers opening and closing faces and the selection counts that delay a delete; each font
 * has a second one for its face and its last rendered glyph.
 */
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <iconv.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/test_hooks.h"

namespace kirto::platform {

// Owns its FT_Face, which is closed together with the font in DestroyFontLocked. The size and
// metrics are set in CreateFont and not changed afterwards, so GetTextMetrics reads them without a
// lock.
struct FontObject {
  FT_Face face = nullptr;
  int size = 0;
  // Set when the style was asked for and the face itself lacks it; RenderInto then makes it from
  // the outline.
  bool embolden = false;
  bool italic = false;
  LONG ascent = 0;
  // Measured downwards from the baseline, so normally positive, unlike FreeType's descender.
  LONG descent = 0;
  // Guarded by the library mutex: contexts holding the font, and a delete put off until
  // the last of them lets go.
  int selected = 0;
  bool deleted = false;
  // One glyph at a time per face; the last one is kept, since callers ask for the size
  // first and the pixels right after.
  std::mutex use;
  UINT last_code = 0;
  // Needed beside last_code, whose starting value 0 would otherwise match a first request for code
  // 0.
  bool has_last = false;
  // Bytes in last_bits, 0 for a glyph without pixels, or GDI_ERROR. Failures are kept too, so
  // asking again for the same missing glyph does not render again.
  DWORD last_result = GDI_ERROR;
  GLYPHMETRICS last_metrics;
  std::vector<uint8_t> last_bits;
};

struct DeviceContext {
  HFONT font = nullptr;
};

namespace {

// An empty path means the face is unavailable, and CreateFont then returns null.
struct FaceFile {
  std::string path;
  int index = 0;
};

struct FontLayer {
  FT_Library library = nullptr;
  // Indexed directly by face index; slot 0 is never filled.
  std::array<FaceFile, kLastFontFace + 1> faces;
  // CP932 code (lead << 8 | trail, or one byte) to a BMP code point; 0 for none.
  std::vector<uint16_t> cp932;
};

// Face creation and destruction on the shared library, and the selection counts.
std::mutex g_library_mutex;

struct FaceWanted {
  const char* family;
  bool bold;
};
// Faces 1 and 3 are the fixed-pitch gothic and mincho, 2 and 4 the proportional ones;
// 5 and 6 are always bold.
constexpr FaceWanted kFaceTable[kLastFontFace + 1] = {
    {nullptr, false},      {"IPAGothic", false},    {"IPAPGothic", false},   {"IPAMincho", false},
    {"IPAPMincho", false}, {"BIZ UDPGothic", true}, {"BIZ UDPGothic", true},
};

// The largest em height a font is made for; the player's text stays far below it.
constexpr int kMaxFontSize = 2048;

// Asks fontconfig for the family with Japanese as the language, and returns an empty path when the
// answer cannot be used.
FaceFile MatchFace(FcConfig* config, const FaceWanted& want) {
  FaceFile result;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return result;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(want.family));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddInteger(pattern, FC_WEIGHT, want.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  // Both substitutions must come before FcFontMatch, which expects a pattern already completed by
  // the configuration's rules and the defaults.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult r = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &r);
  FcPatternDestroy(pattern);
  if (match == nullptr) return result;
  // fontconfig always answers with something; a face without kana would draw nothing.
  FcCharSet* charset = nullptr;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch && FcCharSetHasChar(charset, 0x3042) &&
      FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // The string belongs to match, so it is copied before match is destroyed.
    result.path = reinterpret_cast<const char*>(file);
    result.index = index;
  }
  FcPatternDestroy(match);
  return result;
}

// "<face index>=<file>;..." pins the whole table; faces it does not name have no file.
bool FacesFromHook(std::array<FaceFile, kLastFontFace + 1>* faces) {
  std::optional<std::string> hook = GetTestHook(kHookFontFaces);
  if (!hook) return false;
  size_t pos = 0;
  while (pos <= hook->size()) {
    size_t end = hook->find(';', pos);
    if (end == std::string::npos) end = hook->size();
    std::string item = hook->substr(pos, end - pos);
    size_t eq = item.find('=');
    // The item "3=/a/b.ttf" has its equals sign at 1, so face 3 gets "/a/b.ttf". Items of any
    // other shape are skipped, and the index inside the file stays 0.
    if (eq == 1 && item[0] >= '1' && item[0] <= '0' + kLastFontFace) (*faces)[item[0] - '0'].path = item.substr(2);
    pos = end + 1;
  }
  return true;
}

std::vector<uint16_t> BuildCp932Table() {
  // One entry for each 16-bit code, so RenderInto can index it without a search. Without a
  // converter all entries stay 0 and no code has a glyph.
  std::vector<uint16_t> table(0x10000, 0);
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;
  auto convert = [&](const char* bytes, size_t n) -> uint32_t {
    char* in = const_cast<char*>(bytes);
    size_t in_left = n;
    uint8_t out[8];
    char* dst = reinterpret_cast<char*>(out);
    size_t out_left = sizeof(out);
    // Puts the descriptor back in its initial state, so a failed sequence cannot affect the next
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Accepts one code point only: all input used and 4 of the 8 output bytes filled. A pair that
    // decodes as two characters fills all 8 and is refused.
    if (iconv(cd, &in, &in_left, &dst, &out_left) == static_cast<size_t>(-1) || in_left != 0 ||
        out_left != sizeof(out) - 4) {
      return 0;
    }
    return out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24;
  };
  for (int b = 1; b < 0x100; ++b) {
    char c = static_cast<char>(b);
    uint32_t u = convert(&c, 1);
    if (u <= 0xFFFF) table[static_cast<size_t>(b)] = static_cast<uint16_t>(u);
  }
  // Japanese faces draw the backslash byte as the yen sign.
  table[0x5C] = 0x00A5;
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    // These values are not lead bytes in CP932; those that are characters stand alone and were
    // converted in the loop above.
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    if (lead >= 0xF0 && lead <= 0xF9) continue;  // user-defined characters: nothing to draw
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      uint32_t u = convert(pair, 2);
      if (u <= 0xFFFF) table[static_cast<size_t>(lead << 8 | trail)] = static_cast<uint16_t>(u);
    }
  }
  iconv_close(cd);
  return table;
}

FontLayer& Layer() {
  // Initialised once even when threads race here. The object is never deleted, so references to it
  // and the path pointers from FontFacePath stay valid until the process ends.
  static FontLayer* layer = [] {
    auto* l = new FontLayer();
    if (FT_Init_FreeType(&l->library) != 0) l->library = nullptr;
    l->cp932 = BuildCp932Table();
    if (!FacesFromHook(&l->faces)) {
      FcConfig* config = FcInitLoadConfigAndFonts();
      if (config != nullptr) {
        for (int i = kFirstFontFace; i <= kLastFontFace; ++i) l->faces[i] = MatchFace(config, kFaceTable[i]);
        FcConfigDestroy(config);
      }
    }
    return l;
  }();
  return *layer;
}

// Scales font units to pixels, rounding halves away from zero: 1802 units at size 20 and 2048 per
// em give (36040 + 1024) / 2048 = 18.
LONG ScaleRounded(long units, int size, int units_per_em) {
  if (units_per_em <= 0) return 0;
  long long num = static_cast<long long>(units) * size;
  long long half = units_per_em / 2;
  return static_cast<LONG>(num >= 0 ? (num + half) / units_per_em : -((-num + half) / units_per_em));
}

// The caller holds the library mutex, since closing a face changes the shared library's list of
// faces.
void DestroyFontLocked(HFONT font) {
  if (font->face != nullptr) FT_Done_Face(font->face);
  delete font;
}

// Called with the library mutex held.
void ReleaseSelectionLocked(HFONT font) {
  if (font == nullptr) return;
  --font->selected;
  if (font->deleted && font->selected == 0) DestroyFontLocked(font);
}

bool IsIdentity(const MAT2* m) {
  if (m == nullptr) return true;
  auto is = [](const FIXED& f, int16_t v) { return f.fract == 0 && f.value == v; };
  return is(m->eM11, 1) && is(m->eM12, 0) && is(m->eM21, 0) && is(m->eM22, 1);
}

// Renders the glyph into the font's kept copy; the font's use mutex is held.
void RenderInto(HFONT font, UINT code) {
  font->has_last = true;
  font->last_code = code;
  // Every early return below leaves this failure in place as the kept result.
  font->last_result = GDI_ERROR;
  font->last_metrics = GLYPHMETRICS();
  font->last_bits.clear();
  const FontLayer& layer = Layer();
  if (code > 0xFFFF) return;
  uint16_t unicode = layer.cp932[code];
  if (unicode == 0) return;
  FT_UInt index = FT_Get_Char_Index(font->face, unicode);
  // Index 0 is the face's missing-glyph box, reported as an error and not drawn.
  if (index == 0) return;
  // Embedded bitmaps are refused because slant and added weight work on outlines.
  if (FT_Load_Glyph(font->face, index, FT_LOAD_NO_BITMAP) != 0) return;
  FT_GlyphSlot slot = font->face->glyph;
  FT_Pos strength = 0;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    if (font->italic) {
      FT_Matrix shear = {0x10000, 0x3333, 0, 0x10000};  // x += 0.2 y
      FT_Outline_Transform(&slot->outline, &shear);
    }
    if (font->embolden) {
      // The em height in 26.6 pixels over 24: at 24 pixels, 1536 / 24 = 64, which is one pixel of
      // extra weight.
      strength = FT_MulFix(font->face->units_per_EM, font->face->size->metrics.y_scale) / 24;
      FT_Outline_Embolden(&slot->outline, strength);
    }
  }
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
  const FT_Bitmap& bm = slot->bitmap;
  GLYPHMETRICS& gm = font->last_metrics;
  gm.gmBlackBoxX = bm.width;
  gm.gmBlackBoxY = bm.rows;
  gm.gmptGlyphOrigin.x = slot->bitmap_left;
  gm.gmptGlyphOrigin.y = slot->bitmap_top;
  // The added weight widens the advance too. With an advance of 640 and a strength of 64, (640 +
  // 64 + 32) >> 6 gives 11 pixels.
  gm.gmCellIncX = static_cast<int16_t>((slot->advance.x + strength + 32) >> 6);
  gm.gmCellIncY = 0;
  // A blank such as a space ends here, after the metrics are filled, so the caller can still
  // advance the pen.
  if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) {
    font->last_result = 0;
    return;
  }
  // Rows are padded to 4 bytes: a width of 13 gives a pitch of 16.
  size_t pitch = (bm.width + 3) & ~3u;
  font->last_bits.assign(pitch * bm.rows, 0);
  int levels = bm.num_grays > 1 ? bm.num_grays - 1 : 255;
  for (unsigned r = 0; r < bm.rows; ++r) {
    // A negative pitch means the bottom row is stored first, so rows are taken from the far end to
    // keep the output top-down.
    const uint8_t* src = bm.pitch >= 0 ? bm.buffer + static_cast<size_t>(r) * bm.pitch
                                       : bm.buffer + static_cast<size_t>(bm.rows - 1 - r) * -bm.pitch;
    uint8_t* dst = font->last_bits.data() + r * pitch;
    // Rescales to 0 to 64 with rounding: 255 gives 64 and 128 gives 32.
    for (unsigned c = 0; c < bm.width; ++c) dst[c] = static_cast<uint8_t>((src[c] * 64 + levels / 2) / levels);
  }
  font->last_result = static_cast<DWORD>(font->last_bits.size());
}

}  // namespace

HFONT CreateFont(const LOGFONT& lf) {
  if (lf.lfFaceIndex < kFirstFontFace || lf.lfFaceIndex > kLastFontFace) return nullptr;
  long size = lf.lfHeight < 0 ? -static_cast<long>(lf.lfHeight) : lf.lfHeight;
  if (size <= 0 || size > kMaxFontSize) return nullptr;
  FontLayer& layer = Layer();
  const FaceFile& file = layer.faces[static_cast<size_t>(lf.lfFaceIndex)];
  if (layer.library == nullptr || file.path.empty()) return nullptr;
  FT_Face face = nullptr;
  {
    // The lock covers only the change to the shared library; the calls after it work on this new
    // face alone.
    std::lock_guard<std::mutex> lock(g_library_mutex);
    if (FT_New_Face(layer.library, file.path.c_str(), file.index, &face) != 0) return nullptr;
  }
  // The Unicode charmap is required because RenderInto looks glyphs up by Unicode value. A width
  // of 0 means the same as the height.
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
    std::lock_guard<std::mutex> lock(g_library_mutex);
    FT_Done_Face(face);
    return nullptr;
  }
  auto* font = new FontObject();
  font->face = face;
  font->size = static_cast<int>(size);
  font->embolden = lf.lfWeight >= 600 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0;
  font->italic = lf.lfItalic != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // FreeType marks an absent OS/2 table with version 0xFFFF.
  if (os2 != nullptr && os2->version != 0xFFFF) {
    font->ascent = ScaleRounded(os2->usWinAscent, font->size, face->units_per_EM);
    font->descent = ScaleRounded(os2->usWinDescent, font->size, face->units_per_EM);
  } else {
    font->ascent = static_cast<LONG>((face->size->metrics.ascender + 32) >> 6);
    font->descent = static_cast<LONG>((-face->size->metrics.descender + 32) >> 6);
  }
  return font;
}

BOOL DeleteObject(HFONT font) {
  if (font == nullptr) return FALSE;
  std::lock_guard<std::mutex> lock(g_library_mutex);
  if (font->deleted) return FALSE;
  // From here on SelectObject refuses the font, so its count can only fall.
  font->deleted = true;
  if (font->selected == 0) DestroyFontLocked(font);
  return TRUE;
}

HDC CreateCompatibleDC(HDC) { return new DeviceContext(); }

BOOL DeleteDC(HDC dc) {
  if (dc == nullptr) return FALSE;
  {
    std::lock_guard<std::mutex> lock(g_library_mutex);
    // May free the font, if it was deleted while selected and this was its last context.
    ReleaseSelectionLocked(dc->font);
  }
  delete dc;
  return TRUE;
}

HFONT SelectObject(HDC dc, HFONT font) {
  if (dc == nullptr || font == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(g_library_mutex);
  if (font->deleted) return nullptr;
  HFONT old = dc->font;
  // Counted before the old font is released: selecting the same font again goes from 1 to 2 and
  // back to 1, never through 0.
  ++font->selected;
  dc->font = font;
  // A deleted font freed by letting go of it is not handed back.
  bool freed = old != nullptr && old->deleted && old->selected == 1;
  // The old font may be gone after this call, so whether it is freed had to be worked out first.
  ReleaseSelectionLocked(old);
  return freed ? nullptr : old;
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  if (dc == nullptr || dc->font == nullptr || tm == nullptr) return FALSE;
  tm->tmAscent = dc->font->ascent;
  tm->tmDescent = dc->font->descent;
  tm->tmHeight = dc->font->ascent + dc->font->descent;
  return TRUE;
}

DWORD GetGlyphOutline(HDC dc, UINT code, UINT format, GLYPHMETRICS* gm, DWORD size, void* buffer, const MAT2* mat) {
  if (dc == nullptr || dc->font == nullptr || format != GGO_GRAY8_BITMAP || !IsIdentity(mat)) return GDI_ERROR;
  HFONT font = dc->font;
  // Held until the copy is done, since another context with the same font could replace the kept
  // glyph.
  std::lock_guard<std::mutex> lock(font->use);
  if (!font->has_last || font->last_code != code) RenderInto(font, code);
  if (font->last_result == GDI_ERROR) return GDI_ERROR;
  if (gm != nullptr) *gm = font->last_metrics;
  DWORD needed = font->last_result;
  // A size query: the metrics are already filled, and the kept bitmap serves the following call
  // for the pixels.
  if (needed == 0 || buffer == nullptr || size == 0) return needed;
  if (size < needed) return GDI_ERROR;
  std::memcpy(buffer, font->last_bits.data(), needed);
  return needed;
}

const char* FontFacePath(int face_index) {
  if (face_index < kFirstFontFace || face_index > kLastFontFace) return "";
  return Layer().faces[static_cast<size_t>(face_index)].path.c_str();
}

void PrepareFontFaces() {
  // The layer is a function-local static: a second caller waits for the first to finish.
  // The worker is joined at exit: a start-up that fails at once must not end the process
  // while fontconfig is still reading its configuration.
  static std::thread* worker = nullptr;
  // Stays null when the thread could not be started, so a later call tries again.
  if (worker != nullptr) return;
  try {
    worker = new std::thread([] { Layer(); });
  } catch (const std::system_error&) {
    // No thread: the first font resolves the table itself.
    return;
  }
  std::atexit([] {
    worker->join();
    delete worker;
  });
}

}  // namespace kirto::platform
