// The definition text: the small line language of the graphic definitions, "BGM.ini",
// "GAME.ini" and "archive.ini". Each line is a keyword, an equals sign and a value; further
// items of a value follow commas on the same line. Texts are Shift-JIS, zero-terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kirto {

// Keyword ids: the 1-based position in the keyword table; 0 is no keyword.
enum DefinitionKeyword : int {
  kKeyNone = 0,
  kKeyLabel = 1,
  kKeyType,
  kKeySrc,
  kKeyAnime,
  kKeyXpos,
  kKeyYpos,
  kKeyXcenter,
  kKeyYcenter,
  kKeyScale,
  kKeyRotate,
  kKeyName,
  kKeyLayer,
  kKeyXsize,
  kKeyYsize,
  kKeyAlpha,
  kKeyShow,
  kKeyXdegree,
  kKeyYdegree,
  kKeyZdegree,
  kKeyFilepos,
  kKeyColor,
  kKeyChild,
  kKeyThumb,
  kKeyComb,
  kKeyVertex,
  kKeyUvmap4,
  kKeyChain,
  kKeyRgbcolor,
  kKeyPolygonmask,
  kKeyBlend,
  kKeyMapmode,
  kKeyClip,
  kKeyFunctionpass,
  kKeyFuncpass,
  kKeyRaster,
  kKeySamplingmode,
  kKeyZoomcenter,
  kKeyCalcpointmode,
  kKeyFillcolor,
  kKeySrclist,
  kKeyLcount,
  kKeyStart,
  kKeyLoop,
  kKeyEnd,
  kKeyIsOgg,
  kKeyOggIntroSrc,
  kKeyOggLoopSrc,
  kKeyOggOutroSrc,
  kKeyFile,
  kKeyGametitle,
  kKeyTitle,
  kKeyIcon,
  kKeyModule,
  kKeyCount = kKeyModule,
};

// A name that may stand wherever a number is read.
struct NamedConstant {
  int32_t value;
  const char* name;  // lower case; null ends the table
};
extern const NamedConstant kNamedConstants[];

// Key buffers of the readers (keys up to 127 or 1023 bytes).
constexpr size_t kIniKeyBufferSize = 128;
constexpr size_t kDefinitionKeyBufferSize = 1024;

// ---- Scanning primitives (null in gives null out) ---------------------------------------

// The first byte that is not a tab, line feed, carriage return or space.
const char* SkipBlanks(const char* p);
// The first '=' before the end of the line (zero byte, line feed, carriage return); null
// when the line has none.
const char* FindEqualsSign(const char* p);
// The first zero byte, line feed or carriage return.
const char* FindLineEnd(const char* p);
// Past the next line break and every line break after it; null when the text ends first.
const char* NextLine(const char* p);
// The first byte c before the end of the line, else the line end.
const char* FindInLine(const char* p, char c);
// Skips spaces and tabs only, so a value never comes from the next line.
const char* SkipSpaces(const char* p);

// Copies one token from SkipBlanks(p) into out (zero-filled by the caller; at most
// capacity - 1 bytes are copied, never half a double-byte character, the rest dropped).
// The token ends at a zero byte, tab, line break, ',' or '=', and at a space outside
// double quotes; quotes toggle and are not copied. 1 when it ended outside quotes, 0 inside
// an open quote. *end (when given) is where the token ended.
int ReadToken(char* out, size_t capacity, const char* p, const char** end = nullptr);
// The keyword id of a token (exact, case-sensitive); 0 for none.
int FindDefinitionKeyword(const char* token);

// ---- Numbers: each skips leading blanks, writes the value and returns 1, or returns 0 ----

// Optional '-' (blanks may follow), then "0x" and hex digits (none: 0), or at least one
// decimal digit; 32-bit, wrapping.
int ParseSignedNumber(const char* p, int32_t* out);
// "0x" and hex digits; 'b' and binary digits that must end at a zero byte, tab, line break
// or space; or decimal digits (none: 0).
int ParseUnsignedNumber(const char* p, int32_t* out);
// Optional '-' (blanks may follow), then "0x" and hex digits, or decimal digits with an
// optional fraction, in single precision; no exponent. At least one digit is needed.
int ParseFloatNumber(const char* p, float* out);
// A decimal digit: unsigned; '-': signed; 'b': binary, else a constant; else a constant.
int ParseIntValue(const char* p, int32_t* out);
// A digit, '-' or '.': a float; else a constant (its value taken as unsigned).
int ParseFloatValue(const char* p, float* out);
// The named constant whose whole name stands at p (any case) followed by a zero byte,
// tab, line break, space, ',' or '='; 1 and its value, else 0.
int FindNamedConstant(const char* p, int32_t* out);

// ---- Values with several items ------------------------------------------------------------

// The next item after the one starting at `item`: past the next ',' on the line and the
// spaces after it. Null when the line has no further comma, or nothing follows it.
const char* NextValueItem(const char* item);
// An open list of integers: reads items from `first` until one is missing or does not
// parse, at most `max`; the count read.
int ReadIntList(const char* first, int32_t* out, int max);
// A fixed group of n integers: 1 when all n are present and parse, else 0.
int ReadIntGroup(const char* first, int32_t* out, int n);

// ---- The line loop shared by the readers --------------------------------------------------

// Called for a keyword the reader handles, with the value's first item (on the same line;
// it may be at the line end when the value is missing). 1 to go on, 0 to fail.
using DefinitionValueReader = int (*)(void* context, int keyword, const char* value);
// Runs the line loop: unknown keys and keys the reader does not handle are skipped; a
// handled key whose line has no '=' fails. 1 when the text ends, 0 on failure.
int ReadDefinitionLines(const char* text, size_t key_capacity, bool (*handles)(int keyword),
                        DefinitionValueReader read, void* context);

// ---- Readers of whole texts ----------------------------------------------------------------

// ParseGameIni is with the "GAME.ini" record (files/config_files.h); the graphic
// definitions and "BGM.ini" have their readers with their records.
// Appends the value of every "file" line to the list, in order: 1, or 0 on a "file" line
// without '='.
int ParseArchiveIni(const char* text, std::vector<std::string>* list);

// Copies the body of the section [name] (matched without regard to case): everything after
// its ']' up to the next '[' or the end of the text. ';' and "//" start comments that hide
// the rest of their line from the search. 1 when found, else 0.
int FindIniSection(const char* text, const char* name, std::string* out);

// ---- Shift-JIS text routines ---------------------------------------------------------------

// Characters in the text, a double-byte character counting once.
int CountTextCharacters(const char* text);
// The text before (part != 1) or after (part == 1) the first of the marks "＠", "→", "←";
// the whole text when it has none. Texts are cut at 259 bytes. The result lives in a
// per-thread buffer until the next call.
const char* SplitAtNameMark(const char* text, int part);
// 1 when the text holds the characters "\y" or "\Y", else 0.
int HasTextEscapeY(const char* text);

}  // namespace kirto
