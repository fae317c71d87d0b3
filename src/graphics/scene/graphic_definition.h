// Graphic definitions: named scene elements (image, colour fill, polygon mask, vertex
// quads or movie, with layer, blend, placement, animations, children and overlay parts),
// from the precompiled "graphic.bin" and from ".def" texts in "graph" parsed on first use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kirto {

// One "anime", "child" or "blend" entry of a definition (112 bytes in the file), and what
// an object's animation or child slot was built from (the same 112 bytes in a save).
struct ObjectPartDescriptor {
  uint8_t used = 0;                      // 1 for anime and child entries that were set
  std::array<char, 32> templateParam{};  // filled into ANM name templates; the object's name by default
  std::array<char, 35> file{};           // zero-terminated
  int32_t valueCount = 0;
  std::array<int32_t, 10> values{};      // child slots: value 0 is the child's AttachFlags
};

// A "blend" entry is an overlay part: values are RasterBlendOp, destination x, y, width
// (0: the part image's), height (0: the part image's), source x, y.
using GraphicOverlayPart = ObjectPartDescriptor;

constexpr int kDefinitionEntryCount = 10;
constexpr int kDefinitionPointWords = 512;   // 2048 bytes of point data
constexpr int kPolygonMaskPairs = 256;
constexpr int kVertexQuads = 42;

// Presence bits.
constexpr uint32_t kDefHasXCenter = 0x1;
constexpr uint32_t kDefHasYCenter = 0x2;
constexpr uint32_t kDefHasXPos = 0x4;
constexpr uint32_t kDefHasYPos = 0x8;
constexpr uint32_t kDefHasScale = 0x10;
constexpr uint32_t kDefHasAlpha = 0x20;
constexpr uint32_t kDefHasShow = 0x40;
constexpr uint32_t kDefHasFilePos = 0x80;
constexpr uint32_t kDefHasChain = 0x100;
constexpr uint32_t kDefHasRgbColour = 0x200;
constexpr uint32_t kDefHasScaleY = 0x400;
constexpr uint32_t kDefHasMapMode = 0x800;
constexpr uint32_t kDefHasClip = 0x1000;
constexpr uint32_t kDefHasFunctionPass = 0x2000;
constexpr uint32_t kDefHasRaster = 0x4000;
constexpr uint32_t kDefHasZoomCenter = 0x8000;

// Geometry kinds.
constexpr int32_t kDefGeometryImage = 0;
constexpr int32_t kDefGeometryPolygonMask = 1;
constexpr int32_t kDefGeometryVertex = 2;

// The record, in the order of its 5752-byte form in "graphic.bin" (read and written field
// by field).
struct GraphicDefinition {
  int32_t type = 0;         // draw layer, OR-ed
  int32_t layer = 0;        // kind word with the sampler bits OR-ed in
  int32_t chain = 0;
  int32_t colour = 0;       // GraphicColourType
  int32_t mapMode = 0;
  uint32_t presence = 0;
  std::array<uint8_t, 44> reserved{};
  std::array<char, 32> name{};
  std::array<char, 32> source{};
  std::array<char, 32> thumb{};
  std::array<ObjectPartDescriptor, kDefinitionEntryCount> anime{};
  std::array<ObjectPartDescriptor, kDefinitionEntryCount> child{};
  std::array<ObjectPartDescriptor, kDefinitionEntryCount> blend{};
  std::array<char, 32> altName{};
  int32_t geometry = 0;
  int32_t polygonFirst = 0;
  std::array<int32_t, kDefinitionPointWords> points{};
  int32_t xSize = 0, ySize = 0;
  float xPos = 0, yPos = 0, xCenter = 0, yCenter = 0;
  float scale = 0, scaleY = 0;
  float xDegree = 0, yDegree = 0, zDegree = 0;
  int32_t alpha = 0;
  int32_t childCount = 0, animeCount = 0, blendCount = 0;
  int32_t show = 0;
  int32_t loop = 0;
  int32_t pointCount = 0;   // polygon mask pairs or vertex quads
  int32_t rgbColour = 0;
  int32_t functionPass = 0;
  float raster1 = 0, raster2 = 0;
  int32_t raster3 = 0;
  std::array<int32_t, 4> filePos{};
  std::array<int32_t, 4> clip{};
  float zoomCenterX = 0, zoomCenterY = 0;
  int32_t fillColour = 0;
  int32_t sourceIsList = 0;
};

constexpr size_t kGraphicDefinitionBytes = 5752;
constexpr size_t kObjectPartDescriptorBytes = 112;
constexpr size_t kGraphicBinHeader = 16;

// The record's file form (exactly kGraphicDefinitionBytes bytes).
void ReadGraphicDefinitionRecord(std::span<const uint8_t, kGraphicDefinitionBytes> bytes, GraphicDefinition* out);
void WriteGraphicDefinitionRecord(const GraphicDefinition& def, std::span<uint8_t, kGraphicDefinitionBytes> bytes);

// A ".def" text (zero-terminated Shift-JIS) into the record, which is zeroed first. 1 when
// the text parses to its end, 0 (the record holding what was read) otherwise.
int ParseGraphicDefinition(const char* text, GraphicDefinition* out);

// The table: empty, with its lock.
void InitGraphicDefinitions();
// The cache's start: an empty table, then the records of "graphic.bin" when it is found.
void StartGraphicDefinitions();
// Replaces the table by the records of a "graphic.bin" image; false when it cannot be
// allocated or the file is damaged (the table is then empty).
bool LoadGraphicDefinitionFile(std::span<const uint8_t> file);
// Parses the text into a new record named `name`; the record, or null (the count is
// unchanged) when the text does not parse or memory fails.
const GraphicDefinition* AddGraphicDefinition(const char* name, const char* text);
// True and a copy of the definition (matched without regard to case), loading
// "graph\<name>.def" on first use; false when there is none.
bool FindGraphicDefinition(const char* name, GraphicDefinition* out);

// Compares two names of at most max bytes without regard to the case of ASCII letters;
// the second byte of a double-byte character is compared as it stands.
bool SameGraphicName(const char* a, const char* b, size_t max);
void FreeGraphicDefinitions();
// The table's count and capacity, for tests.
size_t GraphicDefinitionCount();
size_t GraphicDefinitionCapacity();

}  // namespace kirto
