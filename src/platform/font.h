// Fonts on FreeType and fontconfig behind the GDI calls the player makes: fonts made from
// a LOGFONT, memory device contexts holding a current font, the ascent, and glyph
// outlines as 8-bit grey bitmaps. Faces come from our own table by face index, never from
// matching Windows face names: fontconfig answers those with a face that has no Japanese
// glyphs.
//
// Thread-safe: each font has its own FreeType face, so a font may be used on one thread
// while others are used on other threads; a device context belongs to one thread at a time.
#pragma once

#include "platform/types.h"

namespace kirto::platform {

struct FontObject;
struct DeviceContext;
using HFONT = FontObject*;
using HDC = DeviceContext*;

constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

// The face table's indexes (1 to 6); any other index gives no font.
constexpr int kFirstFontFace = 1;
constexpr int kLastFontFace = 6;

struct LOGFONT {
  LONG lfHeight = 0;  // negative: the em height in pixels
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = SHIFTJIS_CHARSET;
  BYTE lfOutPrecision = OUT_STROKE_PRECIS;
  BYTE lfClipPrecision = CLIP_STROKE_PRECIS;
  BYTE lfQuality = CLEARTYPE_QUALITY;
  BYTE lfPitchAndFamily = 0;
  // In place of the face name: the index into our face table.
  int lfFaceIndex = 0;
};

struct TEXTMETRIC {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
};

struct GLYPHMETRICS {
  UINT gmBlackBoxX = 0;
  UINT gmBlackBoxY = 0;
  POINT gmptGlyphOrigin;  // x from the pen position, y up from the baseline
  int16_t gmCellIncX = 0;
  int16_t gmCellIncY = 0;
};

struct FIXED {
  WORD fract = 0;
  int16_t value = 0;
};

struct MAT2 {
  FIXED eM11;
  FIXED eM12;
  FIXED eM21;
  FIXED eM22;
};

constexpr MAT2 kIdentityMat2 = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

constexpr UINT GGO_GRAY8_BITMAP = 6;
constexpr DWORD GDI_ERROR = 0xFFFFFFFF;

// A font for the LOGFONT: size from -lfHeight (a positive height is taken as the em
// height too), weight 600 and above bold, lfItalic italic; bold and italic are
// synthesised on a face that lacks them. Null for a face index outside 1 to 6, a face
// that could not be found or opened, or a height of 0.
HFONT CreateFont(const LOGFONT& lf);
// Frees the font. A font still selected into a device context is freed when the last
// context lets go of it (as GDI does), so a context never holds a freed font.
BOOL DeleteObject(HFONT font);

// A memory device context (the argument is ignored: there is one kind of screen).
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Makes the font current in the context; returns the previous font (null for none).
HFONT SelectObject(HDC dc, HFONT font);

// tmAscent = round(OS/2 usWinAscent x size / unitsPerEm), FreeType's ascender without an
// OS/2 table. FALSE without a current font.
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm);

// GGO_GRAY8_BITMAP with the identity matrix only. The code is lead << 8 | trail or one
// byte, converted through CP932 (0x5C renders as the yen sign, as Japanese faces do).
// Rows are top-down, padded to 4 bytes, levels 0 to 64. Returns the size of the bitmap
// (the bytes needed when buffer is null or size is 0), 0 for a glyph with no pixels
// (metrics filled), GDI_ERROR for a missing glyph, a code with no CP932 character (lead
// bytes 0xFD-0xFF, the user-defined range), a buffer too small, another format or no font.
DWORD GetGlyphOutline(HDC dc, UINT code, UINT format, GLYPHMETRICS* gm, DWORD size, void* buffer, const MAT2* mat);

// The font file of a face index as resolved (the test hook's or fontconfig's); empty when
// there is none.
const char* FontFacePath(int face_index);

// Starts resolving the face table (fontconfig's configuration, the better part of the
// first font's cost) on a worker thread, so that it runs while the window opens; a font
// asked for before it is done waits for it. Call it once the test hooks and the
// environment are settled.
void PrepareFontFaces();

}  // namespace kirto::platform
