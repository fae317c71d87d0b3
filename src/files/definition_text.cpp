/*
 * Turns Shift-JIS definition text into keyword ids, numbers and strings by moving a pointer
 * through a zero-terminated text. ReadDefinitionLines drives the work: it reads the key of each
 * line, looks up its id and passes the text after '=' to the caller's reader, which takes it apart
 * with the token, number and list functions. Those stop at the line end, so a missing value cannot
 * borrow one from the next line. FindIniSection works ahead of such a loop by cutting out one
 * section's body. The number parsers return 1 or 0 and leave the output alone on failure.
 */
#include "files/definition_text.h"

#include <algorithm>
#include <cstring>

#include "platform/encoding.h"
#include "platform/sjis.h"

namespace kirto {

namespace {

// Position is meaning here: the search returns index + 1, so "label" at index 0 gives kKeyLabel. A
// new word must go in at the same place as its enumerator.
const char* const kKeywords[] = {
    "label",        "type",      "src",           "anime",       "xpos",         "ypos",
    "xcenter",      "ycenter",   "scale",         "rotate",      "name",         "layer",
    "xsize",        "ysize",     "alpha",         "show",        "xdegree",      "ydegree",
    "zdegree",      "filepos",   "color",         "child",       "thumb",        "comb",
    "vertex",       "uvmap4",    "chain",         "rgbcolor",    "polygonmask",  "blend",
    "mapmode",      "clip",      "functionpass",  "funcpass",    "raster",       "samplingmode",
    "zoomcenter",   "calcpointmode", "fillcolor", "srclist",     "lcount",       "start",
    "loop",         "end",       "is_ogg",        "ogg_intro_src", "ogg_loop_src", "ogg_outro_src",
    "file",         "gametitle", "title",         "icon",        "module",       "",
};
// Catches a word or enumerator added on one side only, the end entry being the extra one. Two
// swapped words would still pass.
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == kKeyCount + 1);

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsLineEnd(char c) { return c == '\0' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// True only for a complete double-byte character, so callers may step two bytes without passing
// the terminator.
bool IsLead(const char* p) { return SjisCharLength(p) == 2; }

// The -1 for any other byte, the terminator included, is what stops the digit loops.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHexPrefix(const char* p) { return p[0] == '0' && (p[1] == 'x' || p[1] == 'X'); }

// Unsigned arithmetic wraps, so only the last eight digits count: "123456789" gives 0x23456789.
// With no digit the result is 0.
uint32_t ReadHex(const char* p) {
  uint32_t v = 0;
  for (int d; (d = HexDigit(*p)) >= 0; ++p) v = v * 16 + static_cast<uint32_t>(d);
  return v;
}

bool EndsConstant(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == '='; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal without regard to case, ASCII letters only, double-byte characters compared whole.
bool EqualFolded(const char* a, size_t a_len, const char* b) {
  size_t b_len = std::strlen(b);
  // Equal lengths also make it valid to index b with positions taken from a.
  if (a_len != b_len) return false;
  for (size_t i = 0; i < a_len; ++i) {
    if (SjisCharLength(std::string_view(a, a_len), i) != 1) {
      // The second byte of a double-byte character can fall in the ASCII letter range, so folding
      // it would make two different characters equal. Both bytes must match exactly.
      if (i + 1 >= a_len || a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

}  // namespace

// One list serves all keys, so values repeat: 1 is "background", "l_multi", "b_multi" and "true"
// alike, and only the key tells them apart. Names must be lower case, because the search folds the
// text but not the table.
const NamedConstant kNamedConstants[] = {
    {1, "background"},
    {2, "bgfilter"},
    {3, "bgcolor"},
    {4, "character"},
    {4, "charactor"},
    {5, "normal"},
    {6, "filter"},
    {7, "color"},
    {8, "forward"},
    {9, "forwardfilter"},
    {10, "forwardcolor"},
    {17, "backface"},
    {18, "face"},
    {19, "forwardface"},
    {11, "backwindow"},
    {12, "backncwindow"},
    {13, "window"},
    {14, "ncwindow"},
    {29, "button"},
    {31, "button2"},
    {28, "clickmark"},
    {32, "selectwindow"},
    {33, "allfilter"},
    {34, "allcolor"},
    {35, "otback"},
    {36, "otnormal"},
    {37, "otforward"},
    {38, "otbutton"},
    {39, "otwindow"},
    {0, "l_none"},
    {1, "l_multi"},
    {2, "l_screen"},
    {3, "l_dodge"},
    {4, "l_invert"},
    {5, "l_add"},
    {6, "l_sub"},
    {7, "l_trueadd"},
    {0x201, "l_alphamulti"},
    {0x102, "l_alphascreen"},
    {0x303, "l_alphadodge"},
    {0x105, "l_alphaadd"},
    {0x206, "l_alphasub"},
    {0x107, "l_alphatrueadd"},
    {0x700, "l_rgbadd"},
    {0x13010000, "p_none"},
    {0x13010001, "p_multi"},
    {0x13010002, "p_screen"},
    {0x13010003, "p_dodge"},
    {0x13010004, "p_invert"},
    {0x13010005, "p_add"},
    {0x13010006, "p_sub"},
    {0x13010007, "p_trueadd"},
    {0x20000000, "v_none"},
    {0x20000001, "v_multi"},
    {0x20000002, "v_screen"},
    {0x20000003, "v_dodge"},
    {0x20000004, "v_invert"},
    {0x20000005, "v_add"},
    {0x20000006, "v_sub"},
    {0x20000007, "v_trueadd"},
    {0x20000201, "v_alphamulti"},
    {0x20000102, "v_alphascreen"},
    {0x20000303, "v_alphadodge"},
    {0x20000404, "v_alphainvert"},
    {0x20000105, "v_alphaadd"},
    {0x20000206, "v_alphasub"},
    {0x20000107, "v_alphatrueadd"},
    {0, "b_none"},
    {0, "b_normal"},
    {1, "b_multi"},
    {2, "b_screen"},
    {3, "b_dodge"},
    {4, "b_invert"},
    {5, "b_add"},
    {6, "b_sub"},
    {7, "b_trueadd"},
    {8, "b_back"},
    {9, "b_write"},
    {10, "ba_write"},
    {11, "ba_multi"},
    {0, "c_normal"},
    {1, "c_mono"},
    {2, "c_sepia"},
    {1, "invert"},
    {1, "true"},
    {0, "false"},
    {1, "xchain"},
    {2, "ychain"},
    {3, "xychain"},
    {0x3000000, "point"},
    {0, "liner"},
    {4, "eraseborder"},
    {0, nullptr},
};

// Crosses line breaks, which is how the line loop gets from one line end to the next line with
// content.
const char* SkipBlanks(const char* p) {
  if (p == nullptr) return nullptr;
  while (IsBlank(*p)) ++p;
  return p;
}

const char* SkipSpaces(const char* p) {
  if (p == nullptr) return nullptr;
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// A plain byte scan is enough: '=' lies below the range of Shift-JIS second bytes, so it cannot
// match inside a character.
const char* FindEqualsSign(const char* p) {
  if (p == nullptr) return nullptr;
  for (; !IsLineEnd(*p); ++p) {
    if (*p == '=') return p;
  }
  return nullptr;
}

const char* FindLineEnd(const char* p) {
  if (p == nullptr) return nullptr;
  while (!IsLineEnd(*p)) ++p;
  return p;
}

// Swallows CR LF and empty lines in one go. A text that ends in a line break gives a pointer to
// its terminator, not null.
const char* NextLine(const char* p) {
  if (p == nullptr) return nullptr;
  while (*p != '\0' && *p != '\n' && *p != '\r') ++p;
  if (*p == '\0') return nullptr;
  while (*p == '\n' || *p == '\r') ++p;
  return p;
}

// Without a match the result is the line end, not null, so callers must look at the byte they get.
const char* FindInLine(const char* p, char c) {
  if (p == nullptr) return nullptr;
  for (; !IsLineEnd(*p); ++p) {
    if (*p == c) return p;
  }
  return p;
}

int ReadToken(char* out, size_t capacity, const char* p, const char** end) {
  if (p == nullptr) {
    if (end != nullptr) *end = nullptr;
    return 1;
  }
  p = SkipSpaces(p);
  bool quoted = false;
  size_t n = 0;
  while (true) {
    char c = *p;
    // These end the token even inside quotes; quotes protect only spaces.
    if (c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '=') break;
    if (c == ' ' && !quoted) break;
    if (c == '"') {
      quoted = !quoted;
      ++p;
      continue;
    }
    size_t width = SjisCharLength(p);
    if (width == 0) break;  // a lead byte before the terminator ends the token
    // Bounded: a token longer than its field is cut, never half a character.
    if (out != nullptr && n + width < capacity) {
      // No terminator is written. The string ends properly only because the caller zero-filled the
      // buffer and the bound leaves one byte free.
      std::memcpy(out + n, p, width);
      n += width;
    } else {
      // Makes the bound fail for every later character too. Otherwise, with a capacity of 4, "ab"
      // plus a double-byte character plus "c" would drop the middle and come out as "abc".
      n = capacity;  // stop copying, keep scanning to the token's end
    }
    p += width;
  }
  if (end != nullptr) *end = p;
  return quoted ? 0 : 1;
}

int FindDefinitionKeyword(const char* token) {
  if (token == nullptr || *token == '\0') return kKeyNone;
  for (int i = 0; kKeywords[i][0] != '\0'; ++i) {
    if (std::strcmp(kKeywords[i], token) == 0) return i + 1;
  }
  return kKeyNone;
}

int ParseSignedNumber(const char* p, int32_t* out) {
  if (p == nullptr || out == nullptr) return 0;
  p = SkipSpaces(p);
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p = SkipSpaces(p + 1);
  }
  uint32_t v = 0;
  // "0x" without a digit after it still succeeds, with the value 0; the decimal branch insists on
  // a digit.
  if (IsHexPrefix(p)) {
    v = ReadHex(p + 2);
  } else {
    if (!IsDigit(*p)) return 0;
    for (; IsDigit(*p); ++p) v = v * 10 + static_cast<uint32_t>(*p - '0');
  }
  // Negating while unsigned keeps the extreme case defined: "-2147483648" gives the lowest 32-bit
  // value.
  if (negative) v = 0u - v;
  *out = static_cast<int32_t>(v);
  return 1;
}

int ParseUnsignedNumber(const char* p, int32_t* out) {
  if (p == nullptr || out == nullptr) return 0;
  p = SkipSpaces(p);
  uint32_t v = 0;
  if (IsHexPrefix(p)) {
    v = ReadHex(p + 2);
  } else if (*p == 'b') {
    // "b101" gives 5. For "b_add" the loop stops at '_' and the end check refuses it, which lets
    // ParseIntValue go on to the constant names.
    for (++p; *p == '0' || *p == '1'; ++p) v = v * 2 + static_cast<uint32_t>(*p - '0');
    if (!(*p == '\0' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ' ')) return 0;
  } else {
    for (; IsDigit(*p); ++p) v = v * 10 + static_cast<uint32_t>(*p - '0');
  }
  *out = static_cast<int32_t>(v);
  return 1;
}

int ParseFloatNumber(const char* p, float* out) {
  if (p == nullptr || out == nullptr) return 0;
  p = SkipSpaces(p);
  bool negative = false;
  if (*p == '-') {
    negative = true;
    p = SkipSpaces(p + 1);
  }
  float v = 0.0f;
  if (IsHexPrefix(p)) {
    p += 2;
    for (int d; (d = HexDigit(*p)) >= 0; ++p) v = v * 16.0f + static_cast<float>(d);
  } else {
    bool digits = false;
    for (; IsDigit(*p); ++p) {
      v = v * 10.0f + static_cast<float>(*p - '0');
      digits = true;
    }
    if (*p == '.') {
      float w = 1.0f;
      // Each digit weighs a tenth of the one before: "1.25" goes 1, 1.2, 1.25, with
      // single-precision rounding at each step.
      for (++p; IsDigit(*p); ++p) {
        w *= 0.1f;
        v += static_cast<float>(*p - '0') * w;
        digits = true;
      }
    }
    // Accepts ".5" and "5." but refuses a lone "." or "-".
    if (!digits) return 0;
  }
  *out = negative ? -v : v;
  return 1;
}

int FindNamedConstant(const char* p, int32_t* out) {
  if (p == nullptr || out == nullptr) return 0;
  for (const NamedConstant* c = kNamedConstants; c->name != nullptr; ++c) {
    size_t i = 0;
    while (c->name[i] != '\0' && Lower(p[i]) == c->name[i]) ++i;
    // Both ends must agree: "button2" matches all of "button", but the '2' does not end a name, so
    // the search goes on to the longer entry.
    if (c->name[i] == '\0' && EndsConstant(p[i])) {
      *out = c->value;
      return 1;
    }
  }
  return 0;
}

int ParseIntValue(const char* p, int32_t* out) {
  if (p == nullptr || out == nullptr) return 0;
  p = SkipSpaces(p);
  if (IsDigit(*p)) return ParseUnsignedNumber(p, out);
  if (*p == '-') return ParseSignedNumber(p, out);
  // A failed binary reading is not an error yet, since several constant names start with 'b'.
  if (*p == 'b' && ParseUnsignedNumber(p, out)) return 1;
  return FindNamedConstant(p, out);
}

int ParseFloatValue(const char* p, float* out) {
  if (p == nullptr || out == nullptr) return 0;
  p = SkipSpaces(p);
  if (IsDigit(*p) || *p == '-' || *p == '.') return ParseFloatNumber(p, out);
  int32_t v = 0;
  // Binary numbers are not read here, so "b101" fails, while "true" gives 1.0.
  if (!FindNamedConstant(p, &v)) return 0;
  *out = static_cast<float>(static_cast<uint32_t>(v));
  return 1;
}

// An empty item is not skipped: in "1,,3" the item after 1 starts at the second comma, where
// number parsing then fails.
const char* NextValueItem(const char* item) {
  if (item == nullptr) return nullptr;
  const char* comma = FindInLine(item, ',');
  if (*comma != ',') return nullptr;
  const char* next = SkipSpaces(comma + 1);
  return IsLineEnd(*next) ? nullptr : next;
}

// Keeps what was read before the first bad item: "1,2,x,4" gives a count of 2.
int ReadIntList(const char* first, int32_t* out, int max) {
  int n = 0;
  for (const char* item = first; item != nullptr && n < max; item = NextValueItem(item)) {
    if (IsLineEnd(*SkipSpaces(item)) || !ParseIntValue(item, &out[n])) break;
    ++n;
  }
  return n;
}

// Items parsed before a failure are already in out, so its contents count only when the result is
// 1. Items beyond n are ignored.
int ReadIntGroup(const char* first, int32_t* out, int n) {
  const char* item = first;
  for (int i = 0; i < n; ++i) {
    if (item == nullptr || IsLineEnd(*SkipSpaces(item)) || !ParseIntValue(item, &out[i])) return 0;
    if (i + 1 < n) item = NextValueItem(item);
  }
  return 1;
}

int ReadDefinitionLines(const char* text, size_t key_capacity, bool (*handles)(int keyword),
                        DefinitionValueReader read, void* context) {
  if (text == nullptr || key_capacity == 0) return 0;
  std::string key(key_capacity, '\0');
  const char* p = text;
  while (true) {
    p = SkipBlanks(p);
    if (*p == '\0') return 1;
    // ReadToken relies on this fill. Without it, "src" read after "label" would come out as
    // "srcel".
    std::fill(key.begin(), key.end(), '\0');
    ReadToken(key.data(), key_capacity, p);
    int id = FindDefinitionKeyword(key.c_str());
    if (id == kKeyNone || handles == nullptr || !handles(id)) {
      // Stops on the line break itself; SkipBlanks passes it on the next round, so the loop always
      // moves on.
      p = FindLineEnd(p);
      continue;
    }
    const char* equals = FindEqualsSign(p);
    if (equals == nullptr) return 0;
    // The value may be empty, so a reader has to cope with a pointer to the line end.
    if (read != nullptr && !read(context, id, SkipSpaces(equals + 1))) return 0;
    p = FindLineEnd(equals);
  }
}

namespace {

// Room for 259 bytes and the terminator; a longer name is cut.
constexpr size_t kArchiveValueSize = 260;

bool ArchiveIniHandles(int keyword) { return keyword == kKeyFile; }

// The context is the list given to ParseArchiveIni. A line with nothing after '=' appends an empty
// string.
int ReadArchiveIniValue(void* context, int, const char* value) {
  char name[kArchiveValueSize] = {};
  ReadToken(name, sizeof(name), value);
  static_cast<std::vector<std::string>*>(context)->emplace_back(name);
  return 1;
}

}  // namespace

// The list is not cleared first, and names read before a failing line stay in it.
int ParseArchiveIni(const char* text, std::vector<std::string>* list) {
  if (list == nullptr) return 0;
  return ReadDefinitionLines(text, kIniKeyBufferSize, ArchiveIniHandles, ReadArchiveIniValue, list);
}

int FindIniSection(const char* text, const char* name, std::string* out) {
  if (text == nullptr || name == nullptr || out == nullptr) return 0;
  const char* p = text;
  while (*p != '\0') {
    // Steps over double-byte characters whole, because their second byte can equal '[' or ']'.
    if (IsLead(p)) {
      p += 2;
      continue;
    }
    if (*p == ';' || (p[0] == '/' && p[1] == '/')) {
      p = NextLine(p);
      if (p == nullptr) return 0;
      continue;
    }
    if (*p != '[') {
      ++p;
      continue;
    }
    const char* start = ++p;
    while (*p != '\0' && *p != ']') p += IsLead(p) ? 2 : 1;
    // The whole name is compared, so a long name can never pass for a shorter one.
    bool equal = EqualFolded(start, static_cast<size_t>(p - start), name);
    // An unclosed name runs to the end of the text; if it matches, the body is empty.
    if (*p == ']') ++p;
    if (!equal) continue;
    // The body is copied raw, with its comments, and the first section of that name wins.
    const char* body = p;
    while (*p != '\0' && *p != '[') p += IsLead(p) ? 2 : 1;
    out->assign(body, static_cast<size_t>(p - body));
    return 1;
  }
  return 0;
}

// Counting ends at the terminator or at a lead byte with nothing after it, where the length is 0.
int CountTextCharacters(const char* text) {
  if (text == nullptr) return 0;
  int n = 0;
  size_t step;
  for (const char* p = text; (step = SjisCharLength(p)) != 0; p += step) ++n;
  return n;
}

const char* SplitAtNameMark(const char* text, int part) {
  thread_local char buffer[260];
  // Clearing supplies the terminator for the copy below and the empty result for a null text.
  std::memset(buffer, 0, sizeof(buffer));
  if (text == nullptr) return buffer;
  // Cut at 259 bytes, never inside a character.
  size_t n = 0;
  for (const char* p = text; size_t width = SjisCharLength(p);) {
    if (n + width > sizeof(buffer) - 1) break;
    std::memcpy(buffer + n, p, width);
    n += width;
    p += width;
  }
  for (size_t i = 0; i < n; ++i) {
    if (!IsLead(buffer + i)) continue;
    uint8_t a = static_cast<uint8_t>(buffer[i]);
    uint8_t b = static_cast<uint8_t>(buffer[i + 1]);
    if (a == 0x81 && (b == 0x97 || b == 0xA8 || b == 0xA9)) {  // ＠ → ←
      buffer[i] = '\0';
      // For "A＠B" the zero replaces the mark's first byte at index 1, and part 1 starts at index
      // 3, "B". Both parts live in the one buffer, so asking for the second overwrites the first.
      return part == 1 ? buffer + i + 2 : buffer;
    }
    ++i;
  }
  return buffer;
}

// Walks by character because a backslash byte can be the second half of one: "ソ" followed by "y"
// must not count.
int HasTextEscapeY(const char* text) {
  if (text == nullptr) return 0;
  size_t step;
  for (const char* p = text; (step = SjisCharLength(p)) != 0; p += step) {
    if (p[0] == '\\' && (p[1] == 'y' || p[1] == 'Y')) return 1;
  }
  return 0;
}

}  // namespace kirto
