// Text boxes and their reveal: rectangles of the screen laid out as grids of half-width
// cells, each with its own font, colours, cursor and fade-in schedule. Every character
// written into a box becomes a glyph sprite placed on its grid. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/font.h"
#include "text/fonts.h"

namespace kirto {

struct GlyphSprite;
struct TextBox;

constexpr int kTextBoxSlots = 128;
constexpr int kMaxTextBoxes = 127;

// TextBoxFlags.
constexpr uint32_t kTextBoxCentreRows = 0x1;
constexpr uint32_t kTextBoxCentreBlock = 0x2;
constexpr uint32_t kTextBoxNoRowEndRule = 0x4;
constexpr uint32_t kTextBoxRepeatReveal = 0x8;
constexpr uint32_t kTextBoxNoSprites = 0x10000;

// The flag-0x8 pause between two plays of a repeating reveal, in frames.
constexpr int32_t kRevealRestartFrames = 60;

struct TextBoxDefinition {
  FontStyle style = 1;
  int32_t id = 0;
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  int32_t pitch = 0;      // advance of one full-width character
  int32_t linePitch = 0;  // advance of one row
  int32_t size = 0;       // font size, the glyph cell height
  uint32_t flags = 0;
  uint32_t textColours[4] = {};     // top-left, top-right, bottom-left, bottom-right
  uint32_t outlineColours[4] = {};
  int32_t rubySize = 0, rubyOffset = 0;
  uint8_t rubyOn = 0;
};

struct RevealEntry {
  GlyphSprite* sprite = nullptr;
  int32_t start = 0;
  int32_t progress = 0;  // 0 not started, 1 and up frames since start, -1 done
};

struct TextReveal {
  uint8_t running = 0;
  int32_t glyphCount = 0, rubyCount = 0, capacity = 0;
  std::vector<RevealEntry> glyphs, ruby;
  TextBox* owner = nullptr;
  int32_t nextStart = 0;  // the start the next glyph entry gets
  int32_t step = 0;       // start distance between consecutive glyphs
  int32_t elapsed = 0;    // the reveal clock
  int32_t tick = 0;       // added to elapsed per frame
  int32_t fade = 0;       // frames from transparent to the box alpha
  int32_t restartCountdown = 0;
};

struct TextBox {
  int32_t visible = 0;
  platform::HFONT font = nullptr;
  FontStyle style = 0;
  int32_t id = 0;
  uint32_t flags = 0;
  platform::HDC dc = nullptr;
  int32_t columns = 0, rows = 0, cells = 0;
  uint32_t textColours[4] = {};
  uint32_t outlineColours[4] = {};
  // One byte per cell; a double-byte character spans two cells, first byte first. 0 empty.
  std::vector<uint8_t> text;
  int32_t cursor = 0;
  float halfPitch = 0;
  int32_t linePitch = 0, x = 0, y = 0, width = 0, height = 0, size = 0;
  int32_t level = 0;  // the UiLevel at creation, also the glyph text layer
  int32_t startMark = 0;
  int32_t rawAlpha = 255, alpha = 255;
  std::vector<GlyphSprite*> glyphs;  // by cell; a double-byte character's at its first cell
  std::vector<GlyphSprite*> ruby;    // first free slot first, not tied to cells
  int32_t rubySize = 0, rubyOffset = 0;
  uint8_t rubyOn = 0;
  platform::HFONT rubyFont = nullptr;
  TextReveal reveal;
};

// ---- The text system and the box table --------------------------------------------------

// Starts afresh (shutting down first when on): the box table cleared, the glyph atlas
// started, the bitmap fonts loaded. Once at window creation.
void InitTextSystem();
// Every box removed, the atlas shut down, the default and bitmap fonts freed.
void ShutdownTextSystem();
bool IsTextSystemOn();

// The new box's id, or -1: 127 boxes present, a box smaller than its font, a pitch, line
// pitch or size below 1, or a grid too large to hold. A box of an id that exists replaces
// it in its slot.
int32_t AddTextBox(const TextBoxDefinition& definition, int32_t level);
void RemoveTextBox(TextBox* box);
void RemoveAllTextBoxes();
// The first box with that id, null when none exists.
TextBox* FindTextBox(int32_t id);
int TextBoxCount();
// The box in a slot of the table (0 to count - 1), else null.
TextBox* TextBoxAt(int slot);

// ---- Properties (each does nothing for a null box) ---------------------------------------

// visible := v for the box and every sprite of its text.
void SetTextBoxVisible(TextBox* box, int32_t v);
int32_t IsTextBoxVisible(const TextBox* box);
void SetTextBoxFontStyle(TextBox* box, FontStyle style);
// Ruby on at that size and offset; a size below 1 leaves ruby as it is.
void SetTextBoxRubyFont(TextBox* box, int32_t size, int32_t offset);
void SetTextBoxColors(TextBox* box, const uint32_t colours[4]);
void SetTextBoxOutlineColors(TextBox* box, const uint32_t colours[4]);
void SetTextBoxFlags(TextBox* box, uint32_t flags);
uint32_t GetTextBoxFlags(const TextBox* box);
void SetTextBoxPos(TextBox* box, int32_t x, int32_t y);
void MoveTextBox(TextBox* box, int32_t dx, int32_t dy);
// column and row are taken as unsigned 16-bit values and limited to the grid.
void SetTextBoxCursor(TextBox* box, int32_t column, int32_t row);
// The cursor, -1 for no box.
int32_t GetTextBoxCursor(const TextBox* box);
void MarkTextBoxStart(TextBox* box);
void SetTextBoxAlpha(TextBox* box, int32_t alpha);
void AddTextBoxAlpha(TextBox* box, int32_t delta);
int32_t GetTextBoxAlpha(const TextBox* box);
// Every cell emptied and every sprite destroyed; the reveal reset with fresh parameters.
void ClearTextBox(TextBox* box);

// ---- Writing ----------------------------------------------------------------------------

// One double-byte character (code: first byte low) or one single byte at the cursor, in
// the given colours. 1, or 0 when it did not fit or no sprite could be made.
int PutTextBoxChar(TextBox* box, uint32_t code, const uint32_t colours[4]);
int PutTextBoxByte(TextBox* box, uint32_t byte, const uint32_t colours[4]);
// Writes a zero-terminated Shift-JIS string with its escapes. The characters written, as
// the auto mode counts them, or -1 when the box is missing, the system is off, or a plain
// character, a backslash or a ruby group failed (what was written stays). complete applies
// the box's centring and repeating reveal at the end.
int PutTextBoxString(TextBox* box, const char* text, int complete);
// The decimal value, a minus first when negative. 1 or 0.
int PutTextBoxNumber(TextBox* box, int32_t value, int full_width);
// The value in exactly width characters, zero-padded; the characters written, 0 on
// failure (a negative value needs width 2 or more; a value wider than width fails).
int PutTextBoxNumberPadded(TextBox* box, int32_t value, int32_t width, int full_width);
void TextBoxNewLine(TextBox* box);
void TextBoxBackspace(TextBox* box);
// The row and block centring of the box's flags 0x1 and 0x2.
void CentreTextBoxLines(TextBox* box);

// Where the escapes "\F" and "\f" read variables of game table 1: the interpreter hands
// its reader down, as the variables live above the text. Null: they print nothing.
using TextVariableReader = bool (*)(int32_t index, int32_t* value);
void SetTextVariableReader(TextVariableReader reader);

// The player's name (the system file's name record), at most 31 bytes.
const char* GetPlayerName();

// ---- The reveal -------------------------------------------------------------------------

// Reveal is enabled when the text mode (ConfigFlags bits 4-7) or the reveal speed is not 0.
bool IsTextRevealEnabled();
// The step, tick and fade the text mode and speed give; modes 4 to 15 keep them.
void ChooseTextRevealParameters(TextReveal* reveal);
// Glyphs not started become transparent; the reveal runs on from its clock.
void StartTextReveal(TextBox* box);
// Every box's characters shown at once; no reveal runs afterwards.
void FinishAllTextReveals();
// 1 when any box's reveal runs (a restart countdown included), else 0.
int IsTextRevealRunning();
// Once per frame: every running reveal of a visible box takes a step.
void UpdateTextReveals();

// The (style, size) pair of the last default-font command, kept with the game state.
struct DefaultFontChoice {
  int32_t style = 0;
  int32_t size = 0;
};
extern DefaultFontChoice SelectedDefaultFont;

}  // namespace kirto
