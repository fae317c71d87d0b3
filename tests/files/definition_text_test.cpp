#include "files/definition_text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace kirto {
namespace {

TEST(DefinitionText, IntegerValues) {
  struct Case {
    const char* text;
    int ok;
    int32_t value;
  } cases[] = {
      {"12", 1, 12},
      {"  0x1F", 1, 31},
      {"0XfF,", 1, 255},
      {"0x", 1, 0},                    // no hex digits: 0
      {"b11111111", 1, 255},
      {"b101 ,", 1, 5},                // a blank before the comma
      {"b101,", 0, 0},                 // a binary number followed directly by a comma
      {"b2", 0, 0},
      {"-7", 1, -7},
      {"- 3", 1, -3},                  // blanks may follow the sign
      {"-0x10", 1, -16},
      {"-x", 0, 0},
      {"4294967297", 1, 1},            // 32-bit and wrapping
      {"Character", 1, 4},             // constants ignore case
      {"charactor", 1, 4},
      {"otwindow=", 1, 39},
      {"b_add", 1, 5},                 // 'b' but not binary: a constant
      {"p_trueadd", 1, 0x13010007},
      {"v_alphainvert", 1, 0x20000404},
      {"point", 1, 0x3000000},
      {"characters", 0, 0},            // the whole name must stand there
      {"nothing", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(ParseIntValue(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// The whole table in its order: a changed value would read every definition that names it
// wrongly, and the order decides which row wins a name written twice.
TEST(DefinitionText, EveryNamedConstantHasItsValue) {
  struct Row {
    const char* name;
    int32_t value;
  } rows[] = {
      {"background", 1}, {"bgfilter", 2}, {"bgcolor", 3}, {"character", 4}, {"charactor", 4}, {"normal", 5},
      {"filter", 6}, {"color", 7}, {"forward", 8}, {"forwardfilter", 9}, {"forwardcolor", 10}, {"backface", 17},
      {"face", 18}, {"forwardface", 19}, {"backwindow", 11}, {"backncwindow", 12}, {"window", 13}, {"ncwindow", 14},
      {"button", 29}, {"button2", 31}, {"clickmark", 28}, {"selectwindow", 32}, {"allfilter", 33}, {"allcolor", 34},
      {"otback", 35}, {"otnormal", 36}, {"otforward", 37}, {"otbutton", 38}, {"otwindow", 39}, {"l_none", 0},
      {"l_multi", 1}, {"l_screen", 2}, {"l_dodge", 3}, {"l_invert", 4}, {"l_add", 5}, {"l_sub", 6},
      {"l_trueadd", 7}, {"l_alphamulti", 0x201}, {"l_alphascreen", 0x102}, {"l_alphadodge", 0x303},
      {"l_alphaadd", 0x105}, {"l_alphasub", 0x206}, {"l_alphatrueadd", 0x107}, {"l_rgbadd", 0x700},
      {"p_none", 0x13010000}, {"p_multi", 0x13010001}, {"p_screen", 0x13010002}, {"p_dodge", 0x13010003},
      {"p_invert", 0x13010004}, {"p_add", 0x13010005}, {"p_sub", 0x13010006}, {"p_trueadd", 0x13010007},
      {"v_none", 0x20000000}, {"v_multi", 0x20000001}, {"v_screen", 0x20000002}, {"v_dodge", 0x20000003},
      {"v_invert", 0x20000004}, {"v_add", 0x20000005}, {"v_sub", 0x20000006}, {"v_trueadd", 0x20000007},
      {"v_alphamulti", 0x20000201}, {"v_alphascreen", 0x20000102}, {"v_alphadodge", 0x20000303},
      {"v_alphainvert", 0x20000404}, {"v_alphaadd", 0x20000105}, {"v_alphasub", 0x20000206},
      {"v_alphatrueadd", 0x20000107}, {"b_none", 0}, {"b_normal", 0}, {"b_multi", 1}, {"b_screen", 2},
      {"b_dodge", 3}, {"b_invert", 4}, {"b_add", 5}, {"b_sub", 6}, {"b_trueadd", 7}, {"b_back", 8}, {"b_write", 9},
      {"ba_write", 10}, {"ba_multi", 11}, {"c_normal", 0}, {"c_mono", 1}, {"c_sepia", 2}, {"invert", 1},
      {"true", 1}, {"false", 0}, {"xchain", 1}, {"ychain", 2}, {"xychain", 3}, {"point", 0x3000000}, {"liner", 0},
      {"eraseborder", 4},
  };
  size_t n = 0;
  while (kNamedConstants[n].name != nullptr) ++n;
  ASSERT_EQ(n, std::size(rows));
  for (size_t i = 0; i < n; ++i) {
    EXPECT_STREQ(kNamedConstants[i].name, rows[i].name) << i;
    EXPECT_EQ(kNamedConstants[i].value, rows[i].value) << rows[i].name;
    std::string upper = rows[i].name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    int32_t v = -1;
    EXPECT_EQ(ParseIntValue(upper.c_str(), &v), 1) << upper;
    EXPECT_EQ(v, rows[i].value) << upper;
  }
}

TEST(DefinitionText, FloatValues) {
  struct Case {
    const char* text;
    int ok;
    float value;
  } cases[] = {
      {"-12.5", 1, -12.5f}, {"0x10", 1, 16.0f},    {".5", 1, 0.5f},  {"- 3", 1, -3.0f},
      {"1.25e3", 1, 1.25f},  // no exponent
      {"3.", 1, 3.0f},       {"-", 0, 0.0f},       {".", 0, 0.0f},   {"true", 1, 1.0f},
      {"p_none", 1, 318832640.0f},  // a constant as unsigned
      {"x", 0, 0.0f},
  };
  for (const auto& c : cases) {
    float v = 0;
    EXPECT_EQ(ParseFloatValue(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(v, c.value) << c.text;
    }
  }
  // Single precision step by step, as the stored definitions were made with.
  float v = 0;
  ASSERT_EQ(ParseFloatValue("0.1", &v), 1);
  EXPECT_EQ(v, 0.1f);
  ASSERT_EQ(ParseFloatValue("123.456", &v), 1);
  EXPECT_EQ(v, 123.0f + 4.0f * 0.1f + 5.0f * (0.1f * 0.1f) + 6.0f * (0.1f * 0.1f * 0.1f));
}

TEST(DefinitionText, SignedAndUnsignedNumbers) {
  int32_t v = 0;
  EXPECT_EQ(ParseSignedNumber("abc", &v), 0);        // a decimal digit is required
  EXPECT_EQ(ParseUnsignedNumber("abc", &v), 1);      // none gives 0
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ParseSignedNumber(nullptr, &v), 0);
}

TEST(DefinitionText, Tokens) {
  struct Case {
    const char* text;
    int ok;
    const char* token;
  } cases[] = {
      {"  abc def", 1, "abc"},
      {"\"a b.epa\" x", 1, "a b.epa"},     // quotes let a value hold spaces
      {"ab\"c d\"e,f", 1, "abc de"},
      {"name=value", 1, "name"},
      {"\"open quote\nnext", 0, "open quote"},
      {"\t", 1, ""},
  };
  for (const auto& c : cases) {
    char out[64] = {};
    EXPECT_EQ(ReadToken(out, sizeof(out), c.text), c.ok) << c.text;
    EXPECT_STREQ(out, c.token) << c.text;
  }
  // A token longer than its buffer is cut, never inside a double-byte character.
  char small[6] = {};
  const char* end = nullptr;
  EXPECT_EQ(ReadToken(small, sizeof(small), "ab\x95\x5C\x95\x5Cxyz,", &end), 1);
  EXPECT_STREQ(small, "ab\x95\x5C");
  EXPECT_EQ(*end, ',');
  std::string huge(5000, 'k');
  char key[kIniKeyBufferSize] = {};
  ReadToken(key, sizeof(key), huge.c_str());
  EXPECT_EQ(std::strlen(key), kIniKeyBufferSize - 1);
}

TEST(DefinitionText, KeywordsAreExact) {
  EXPECT_EQ(FindDefinitionKeyword("label"), 1);
  EXPECT_EQ(FindDefinitionKeyword("xpos"), 5);
  EXPECT_EQ(FindDefinitionKeyword("srclist"), 40);
  EXPECT_EQ(FindDefinitionKeyword("file"), 49);
  EXPECT_EQ(FindDefinitionKeyword("module"), 53);
  EXPECT_EQ(FindDefinitionKeyword("Title"), 0);  // case-sensitive
  EXPECT_EQ(FindDefinitionKeyword(""), 0);
  EXPECT_EQ(FindDefinitionKeyword(";title"), 0);
}

TEST(DefinitionText, LinePrimitives) {
  const char* text = "a = 1, 2\r\n\r\nb";
  EXPECT_EQ(FindEqualsSign(text), text + 2);
  EXPECT_EQ(FindEqualsSign("a\n= 1"), nullptr);
  EXPECT_EQ(FindLineEnd(text), text + 8);
  EXPECT_EQ(NextLine(text), text + 12);
  EXPECT_EQ(NextLine("last line"), nullptr);
  EXPECT_EQ(FindInLine(text, ','), text + 5);
  EXPECT_EQ(FindInLine(text, 'b'), text + 8);
  EXPECT_EQ(SkipBlanks(nullptr), nullptr);
}

TEST(DefinitionText, ValueItems) {
  int32_t v[12] = {};
  // An open list ends at the first missing or bad item and keeps what came before.
  EXPECT_EQ(ReadIntList("1, 2, x, 4", v, 10), 2);
  EXPECT_EQ(ReadIntList("1, 2, 3,", v, 10), 3);
  EXPECT_EQ(ReadIntList("1, 2\n, 3", v, 10), 2);    // items never come from the next line
  EXPECT_EQ(ReadIntList("1,2,3,4,5,6,7,8,9", v, 7), 7);
  EXPECT_EQ(ReadIntList("", v, 7), 0);
  // A fixed group needs every item.
  EXPECT_EQ(ReadIntGroup("1, 2, 3, 4", v, 4), 1);
  EXPECT_EQ(v[3], 4);
  EXPECT_EQ(ReadIntGroup("1, 2, 3", v, 4), 0);
  EXPECT_EQ(ReadIntGroup("1, 2, x, 4", v, 4), 0);
  EXPECT_EQ(ReadIntGroup("1, 2, 3\n4", v, 4), 0);
}

// A minimal reader: "xpos" is handled (a float), "type" is OR-ed, the rest are skipped.
struct Probe {
  float xpos = 0;
  int32_t type = 0;
  int lines = 0;
};
bool ProbeHandles(int k) { return k == kKeyXpos || k == kKeyType; }
int ProbeRead(void* context, int keyword, const char* value) {
  auto* p = static_cast<Probe*>(context);
  ++p->lines;
  if (keyword == kKeyXpos) return ParseFloatValue(value, &p->xpos);
  int32_t t = 0;
  if (!ParseIntValue(value, &t)) return 0;
  p->type |= t;
  return 1;
}

TEST(DefinitionText, TheLineLoop) {
  struct Case {
    const char* text;
    int ok;
    float xpos;
    int32_t type;
  } cases[] = {
      {"xpos = -12.5", 1, -12.5f, 0},
      {"type = 3\ntype = 4", 1, 0, 7},
      {"  \r\n\txpos=0x10\r\n\r\n", 1, 16.0f, 0},
      {"xpos 12", 0, 0, 0},                      // a handled key without '='
      {"ypos 12\nxpos = 1", 1, 1.0f, 0},         // other keys are skipped, '=' or not
      {"Xpos 12\nmystery\n; xpos\n// xpos", 1, 0, 0},
      {"xpos = what", 0, 0, 0},
      {"xpos =\ntype = 2", 0, 0, 0},             // a missing value is not taken from the next line
      {"", 1, 0, 0},
  };
  for (const auto& c : cases) {
    Probe p;
    EXPECT_EQ(ReadDefinitionLines(c.text, kDefinitionKeyBufferSize, ProbeHandles, ProbeRead, &p), c.ok) << c.text;
    EXPECT_FLOAT_EQ(p.xpos, c.xpos) << c.text;
    EXPECT_EQ(p.type, c.type) << c.text;
  }
  std::string long_key(3000, 'x');
  Probe p;
  EXPECT_EQ(ReadDefinitionLines((long_key + " = 1\nxpos = 2").c_str(), kIniKeyBufferSize, ProbeHandles, ProbeRead, &p),
            1);
  EXPECT_FLOAT_EQ(p.xpos, 2.0f);
}

TEST(DefinitionText, ArchiveIni) {
  std::vector<std::string> packs;
  EXPECT_EQ(ParseArchiveIni("file = a.dat\r\n; file = no.dat\r\nlabel = x\r\nfile=\"b c.dat\"\r\n", &packs), 1);
  EXPECT_EQ(packs, (std::vector<std::string>{"a.dat", "b c.dat"}));
  packs.clear();
  EXPECT_EQ(ParseArchiveIni("file = a.dat\nfile b.dat\n", &packs), 0);
  std::string long_name = "file = " + std::string(400, 'n');
  packs.clear();
  EXPECT_EQ(ParseArchiveIni(long_name.c_str(), &packs), 1);
  ASSERT_EQ(packs.size(), 1u);
  EXPECT_EQ(packs[0].size(), 259u);
}

TEST(DefinitionText, IniSections) {
  const char* text =
      "; [title] in a comment\r\n"
      "[other]\r\nsrc = a\r\n"
      "[title] src = t ; [x]\r\nloop = 1\r\n"
      "[\x95\x5B\x95\x5C]\r\nsrc = sjis [y\r\n";
  std::string body;
  ASSERT_EQ(FindIniSection(text, "Title", &body), 1);
  EXPECT_EQ(body, " src = t ; ");  // the body runs to the next '[' whatever precedes it
  ASSERT_EQ(FindIniSection(text, "OTHER", &body), 1);
  EXPECT_EQ(body, "\r\nsrc = a\r\n");
  // Brackets that are trail bytes of double-byte characters are not markers.
  ASSERT_EQ(FindIniSection(text, "\x95\x5B\x95\x5C", &body), 1);
  EXPECT_EQ(body, "\r\nsrc = sjis ");
  EXPECT_EQ(FindIniSection(text, "x", &body), 0);      // hidden by the ';' before it
  EXPECT_EQ(FindIniSection("[a]b // [c]\n", "c", &body), 0);
  EXPECT_EQ(FindIniSection("[unterminated", "unterminated", &body), 1);
  EXPECT_EQ(body, "");
  std::string long_name = "[" + std::string(300, 's') + "]body";
  EXPECT_EQ(FindIniSection(long_name.c_str(), std::string(127, 's').c_str(), &body), 0);
  EXPECT_EQ(FindIniSection(long_name.c_str(), std::string(300, 'S').c_str(), &body), 1);
  EXPECT_EQ(body, "body");
}

TEST(DefinitionText, ShiftJisRoutines) {
  EXPECT_EQ(CountTextCharacters("ab\x95\x5C\x82\xA0"), 4);
  EXPECT_EQ(CountTextCharacters("a\x95"), 1);  // a lead byte before the terminator ends the text
  EXPECT_EQ(CountTextCharacters(""), 0);

  const char* joined = "\x90\x5F\x81\x97\x8E\x71";  // 神＠子
  EXPECT_STREQ(SplitAtNameMark(joined, 1), "\x8E\x71");
  EXPECT_STREQ(SplitAtNameMark(joined, 2), "\x90\x5F");
  EXPECT_STREQ(SplitAtNameMark("a\x81\xA8" "b", 1), "b");  // →
  EXPECT_STREQ(SplitAtNameMark("a\x81\xA9" "b", 0), "a");  // ←
  EXPECT_STREQ(SplitAtNameMark("plain", 1), "plain");
  // 0x81 0x97 as the trail and lead of two other characters is no mark.
  EXPECT_STREQ(SplitAtNameMark("\x88\x81\x97\x40", 1), "\x88\x81\x97\x40");
  std::string long_text(400, 'a');
  EXPECT_EQ(std::strlen(SplitAtNameMark(long_text.c_str(), 0)), 259u);

  EXPECT_EQ(HasTextEscapeY("say\\y"), 1);
  EXPECT_EQ(HasTextEscapeY("\\Yes"), 1);
  EXPECT_EQ(HasTextEscapeY("\x95\x5Cy"), 0);  // "表y": the backslash is a trail byte
  EXPECT_EQ(HasTextEscapeY("\\n"), 0);
}

}  // namespace
}  // namespace kirto
