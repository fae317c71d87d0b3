/*
 * Keeps a table of graphic records found by name, filled from a binary image of fixed-size records
 * or by parsing definition texts. A lookup scans the table first; on a miss it reads the name's
 * text file, parses it keyword by keyword into the next free slot, and hands back a copy. One
 * critical section guards the table, so the table must be initialised before any other call that
 * touches it, and freed after the last one. The binary reader and writer visit the fields in the
 * same order, which is the file layout itself.
 */
#include "graphics/scene/graphic_definition.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "common/byte_io.h"
#include "common/game_folder.h"
#include "files/definition_text.h"
#include "graphics/scene/graphic_file.h"
#include "platform/encoding.h"
#include "platform/sjis.h"
#include "platform/thread.h"

namespace kirto {
namespace {

// Must stay a power of two: the loader rounds the capacity up with a bit mask.
constexpr size_t kTableStep = 1024;

// The table is a whole step of zeroed records, of about 6 KB each, of which a game uses a
// few: they come from calloc, so that records never written cost no memory.
static_assert(std::is_trivially_copyable_v<GraphicDefinition> && std::is_trivially_destructible_v<GraphicDefinition>);
// Memory from calloc must go back through free, not the delete[] that unique_ptr would use for an
// array by default. No destructor runs, which the trivial record type allows.
struct FreeRecords {
  void operator()(GraphicDefinition* p) const noexcept { std::free(p); }
};
using RecordArray = std::unique_ptr<GraphicDefinition[], FreeRecords>;

// Records below count are in use and those from count up to capacity are spare. Assigning an empty
// DefinitionTable frees the old records and resets both numbers together.
struct DefinitionTable {
  RecordArray records;
  size_t count = 0;
  size_t capacity = 0;
};
DefinitionTable table;
platform::CRITICAL_SECTION definition_lock;

// Holds the lock for a scope, so that the early returns below release it as well.
class DefinitionLock {
 public:
  DefinitionLock() { platform::EnterCriticalSection(&definition_lock); }
  ~DefinitionLock() { platform::LeaveCriticalSection(&definition_lock); }
  DefinitionLock(const DefinitionLock&) = delete;
  DefinitionLock& operator=(const DefinitionLock&) = delete;
};

RecordArray AllocateRecords(size_t n) {
  // Every field of a new record is 0, as all its bytes are (an aggregate of integers,
  // floats and characters, made by the allocation itself).
  return RecordArray(static_cast<GraphicDefinition*>(std::calloc(n, sizeof(GraphicDefinition))));
}

// ---- The record's file form ---------------------------------------------------------------

// The record's fields over the bounded reader and writer, with the float and text fields
// the record adds. A record span always holds the whole record.
class RecordReader {
 public:
  explicit RecordReader(std::span<const uint8_t> b) : in_(b) {}
  int32_t I32() { return in_.I32(); }
  uint32_t U32() { return in_.U32(); }
  // The bits are carried over unchanged rather than converted, so a float survives reading and
  // writing exactly, NaN included.
  float F32() { return std::bit_cast<float>(U32()); }
  uint8_t U8() { return in_.U8(); }
  template <typename T, size_t N>
  void Bytes(std::array<T, N>& out) {
    in_.Bytes(out.data(), N);
  }
  // A text field; always ends in a zero byte in memory, whatever the file holds.
  template <size_t N>
  void Text(std::array<char, N>& out) {
    in_.Bytes(out.data(), N);
    out[N - 1] = '\0';
  }
  size_t at() const { return in_.position(); }

 private:
  ByteReader in_;
};

class RecordWriter {
 public:
  explicit RecordWriter(std::span<uint8_t> b) : out_(b) {}
  void I32(int32_t v) { out_.I32(v); }
  void U32(uint32_t v) { out_.U32(v); }
  void F32(float v) { U32(std::bit_cast<uint32_t>(v)); }
  void U8(uint8_t v) { out_.U8(v); }
  // Arrays are written at full length with no length stored, so text fields include the bytes
  // after their terminator.
  template <typename T, size_t N>
  void Bytes(const std::array<T, N>& in) {
    out_.Bytes(in.data(), N);
  }
  size_t at() const { return out_.position(); }

 private:
  ByteWriter out_;
};

// One entry takes 1 + 32 + 35 + 4 + 10 * 4 = 112 bytes. WriteEntry must keep the same order and
// widths, or every field after the entry shifts.
void ReadEntry(RecordReader& r, ObjectPartDescriptor& e) {
  e.used = r.U8();
  r.Bytes(e.templateParam);
  r.Text(e.file);
  e.valueCount = r.I32();
  for (auto& v : e.values) v = r.I32();
}

void WriteEntry(RecordWriter& w, const ObjectPartDescriptor& e) {
  w.U8(e.used);
  w.Bytes(e.templateParam);
  w.Bytes(e.file);
  w.I32(e.valueCount);
  for (int32_t v : e.values) w.I32(v);
}

// ---- Parsing -------------------------------------------------------------------------------

bool GraphicHandles(int k) {
  switch (k) {
    case kKeyType: case kKeySrc: case kKeyAnime: case kKeyXpos: case kKeyYpos: case kKeyXcenter:
    case kKeyYcenter: case kKeyScale: case kKeyRotate: case kKeyName: case kKeyLayer: case kKeyXsize:
    case kKeyYsize: case kKeyAlpha: case kKeyShow: case kKeyXdegree: case kKeyYdegree: case kKeyZdegree:
    case kKeyFilepos: case kKeyColor: case kKeyChild: case kKeyThumb: case kKeyVertex: case kKeyChain:
    case kKeyRgbcolor: case kKeyPolygonmask: case kKeyBlend: case kKeyMapmode: case kKeyClip:
    case kKeyFunctionpass: case kKeyFuncpass: case kKeyRaster: case kKeySamplingmode: case kKeyZoomcenter:
    case kKeyFillcolor: case kKeySrclist: case kKeyLoop:
      return true;
    default:
      return false;
  }
}

template <size_t N>
void ReadText(std::array<char, N>& field, const char* value) {
  field.fill('\0');
  ReadToken(field.data(), N, value);
}

// An "anime", "child" or "blend" line: a file name up to the first comma, then integers.
void ReadEntryLine(ObjectPartDescriptor* entries, int32_t* count, bool given, int max_values, const char* value) {
  if (*count >= kDefinitionEntryCount) return;  // further lines of the kind are ignored
  ObjectPartDescriptor& e = entries[*count];
  // Starting from an empty entry leaves templateParam blank and the values not given on the line
  // at 0.
  e = ObjectPartDescriptor{};
  ReadText(e.file, value);
  const char* first = NextValueItem(value);
  e.valueCount = first ? ReadIntList(first, e.values.data(), max_values) : 0;
  if (given) e.used = 1;
  ++*count;
}

// A float with its presence bit; the value must parse.
int ReadFloatBit(GraphicDefinition* d, float* field, uint32_t bit, const char* value) {
  if (!ParseFloatValue(value, field)) return 0;
  d->presence |= bit;
  return 1;
}

int ReadIntBit(GraphicDefinition* d, int32_t* field, uint32_t bit, const char* value) {
  if (!ParseIntValue(value, field)) return 0;
  d->presence |= bit;
  return 1;
}

// Called with the record as context, once for a keyword and its value; returns 0 for a value that
// must parse and does not. Lines may repeat: some keywords overwrite, some OR bits in, and entries
// and quads are appended, which is why the record has to start zeroed.
int ReadGraphicValue(void* context, int keyword, const char* value) {
  auto* d = static_cast<GraphicDefinition*>(context);
  int32_t v = 0;
  switch (keyword) {
    case kKeyType:
      if (!ParseIntValue(value, &v)) return 0;
      // Bits from several type lines add up: values 1 and 4 give 5. Parsing into v first keeps the
      // bits already there.
      d->type |= v;
      return 1;
    case kKeyLayer: return ParseIntValue(value, &d->layer);
    case kKeySamplingmode:
      if (!ParseIntValue(value, &v)) return 0;
      // Shares the word that the layer keyword assigns whole, so these bits are merged into it
      // rather than stored.
      d->layer |= v;
      return 1;
    case kKeySrc: ReadText(d->source, value); return 1;
    case kKeySrclist:
      ReadText(d->source, value);
      d->sourceIsList = 1;
      return 1;
    case kKeyName: ReadText(d->altName, value); return 1;
    case kKeyThumb: ReadText(d->thumb, value); return 1;
    case kKeyAnime: ReadEntryLine(d->anime.data(), &d->animeCount, true, 10, value); return 1;
    case kKeyChild: ReadEntryLine(d->child.data(), &d->childCount, true, 10, value); return 1;
    case kKeyBlend: ReadEntryLine(d->blend.data(), &d->blendCount, false, 7, value); return 1;
    case kKeyXpos: return ReadFloatBit(d, &d->xPos, kDefHasXPos, value);
    case kKeyYpos: return ReadFloatBit(d, &d->yPos, kDefHasYPos, value);
    case kKeyXcenter: return ReadFloatBit(d, &d->xCenter, kDefHasXCenter, value);
    case kKeyYcenter: return ReadFloatBit(d, &d->yCenter, kDefHasYCenter, value);
    // One value sets only scale and its bit, leaving scaleY at 0, so scaleY means something only
    // when its own bit is set. "0.5" gives presence 0x10 and "0.5,2" gives 0x410. A second value
    // that is there but does not parse fails the line, with scale already stored.
    case kKeyScale: {
      if (!ReadFloatBit(d, &d->scale, kDefHasScale, value)) return 0;
      const char* second = NextValueItem(value);
      if (!second) return 1;
      return ReadFloatBit(d, &d->scaleY, kDefHasScaleY, second);
    }
    // Both keywords write the same field, so the later line wins. The degrees have no presence
    // bit: an angle of 0 and a missing one look the same.
    case kKeyRotate:
    case kKeyZdegree: return ParseFloatValue(value, &d->zDegree);
    case kKeyXdegree: return ParseFloatValue(value, &d->xDegree);
    case kKeyYdegree: return ParseFloatValue(value, &d->yDegree);
    case kKeyXsize: return ParseIntValue(value, &d->xSize);
    case kKeyYsize: return ParseIntValue(value, &d->ySize);
    case kKeyAlpha: return ReadIntBit(d, &d->alpha, kDefHasAlpha, value);
    case kKeyShow: return ReadIntBit(d, &d->show, kDefHasShow, value);
    case kKeyColor: return ParseIntValue(value, &d->colour);
    case kKeyChain: return ReadIntBit(d, &d->chain, kDefHasChain, value);
    case kKeyRgbcolor: return ReadIntBit(d, &d->rgbColour, kDefHasRgbColour, value);
    case kKeyMapmode: return ReadIntBit(d, &d->mapMode, kDefHasMapMode, value);
    case kKeyFunctionpass:
    case kKeyFuncpass: return ReadIntBit(d, &d->functionPass, kDefHasFunctionPass, value);
    case kKeyFillcolor: return ParseIntValue(value, &d->fillColour);
    case kKeyLoop: return ParseIntValue(value, &d->loop);
    case kKeyFilepos:
      if (!ReadIntGroup(value, d->filePos.data(), 4)) return 0;
      d->presence |= kDefHasFilePos;
      return 1;
    case kKeyClip:
      if (!ReadIntGroup(value, d->clip.data(), 4)) return 0;
      d->presence |= kDefHasClip;
      return 1;
    // The presence bit needs all three items. With "1.5,2" the first two are stored and the line
    // succeeds, but kDefHasRaster stays clear.
    case kKeyRaster: {
      if (!ParseFloatValue(value, &d->raster1)) return 0;
      // The optional items: a bad one ends the value, keeping what was read.
      const char* second = NextValueItem(value);
      if (!second || !ParseFloatValue(second, &d->raster2)) return 1;
      const char* third = NextValueItem(second);
      if (!third || !ParseIntValue(third, &d->raster3)) return 1;
      d->presence |= kDefHasRaster;
      return 1;
    }
    // As with raster, a lone first item is stored and accepted, but the bit is set only when both
    // coordinates parse.
    case kKeyZoomcenter: {
      if (!ParseFloatValue(value, &d->zoomCenterX)) return 0;
      const char* second = NextValueItem(value);
      if (!second || !ParseFloatValue(second, &d->zoomCenterY)) return 1;
      d->presence |= kDefHasZoomCenter;
      return 1;
    }
    // The first integer goes to polygonFirst and the rest are taken in pairs, at most 256, which
    // fill the 512 words exactly. "5,10,20,30,40,50" gives polygonFirst 5, points 10, 20, 30, 40
    // and a pointCount of 2; the unpaired 50 is dropped. A later line starts again from the first
    // pair.
    case kKeyPolygonmask: {
      if (!ParseIntValue(value, &d->polygonFirst)) return 0;
      int32_t pairs = 0;
      const char* item = NextValueItem(value);
      while (item && pairs < kPolygonMaskPairs) {
        int32_t x = 0, y = 0;
        const char* second = NextValueItem(item);
        // Both halves must parse before either is stored, so points never gains half a pair.
        if (!ParseIntValue(item, &x) || !second || !ParseIntValue(second, &y)) break;
        d->points[static_cast<size_t>(pairs) * 2] = x;
        d->points[static_cast<size_t>(pairs) * 2 + 1] = y;
        pairs++;
        item = NextValueItem(second);
      }
      d->geometry = kDefGeometryPolygonMask;
      d->pointCount = pairs;
      return 1;
    }
    // Each line appends one quad of 12 words, and 42 quads use 504 of the 512 words. The input is
    // four triples, but the record keeps the first two values of each triple together and the
    // third ones behind them: 1 to 12 is stored as 1, 2, 4, 5, 7, 8, 10, 11, 3, 6, 9, 12.
    case kKeyVertex: {
      int32_t q[12];
      if (!ReadIntGroup(value, q, 12)) return 0;
      d->geometry = kDefGeometryVertex;
      // The record holds 42 quads; further lines are ignored rather than written past it.
      if (d->pointCount < 0 || d->pointCount >= kVertexQuads) return 1;
      int32_t* out = &d->points[static_cast<size_t>(d->pointCount) * 12];
      for (int c = 0; c < 4; c++) {
        out[c * 2] = q[c * 3];
        out[c * 2 + 1] = q[c * 3 + 1];
        out[8 + c] = q[c * 3 + 2];
      }
      d->pointCount++;
      return 1;
    }
    default: return 1;
  }
}

// Moves the records to an array one step larger. If the allocation fails, the old table stays as
// it was. On success the old array is freed, so pointers into it no longer hold.
bool GrowTable() {
  size_t capacity = table.capacity + kTableStep;
  auto records = AllocateRecords(capacity);
  if (!records) return false;
  for (size_t i = 0; i < table.count; i++) records[i] = table.records[i];
  table.records = std::move(records);
  table.capacity = capacity;
  return true;
}

}  // namespace

// Names are compared without regard to the case of ASCII letters; the second byte of a
// double-byte character is compared as it stands.
bool SameGraphicName(const char* a, const char* b, size_t max) {
  for (size_t i = 0; i < max; i++) {
    auto ca = static_cast<uint8_t>(a[i]), cb = static_cast<uint8_t>(b[i]);
    // The pair test needs the next byte, which max may cut off.
    bool lead = ca != 0 && (i + 1 < max ? IsSjisLeadByte(SjisPair(a + i)) : IsSjisLeadByte(uint16_t{ca}));
    if (lead) {
      // The order of the tests matters. Equal first bytes show that b has not ended either, and
      // the check against max comes before the second bytes are read. A lead byte cut off by max
      // counts as a mismatch.
      if (ca != cb || i + 1 >= max || a[i + 1] != b[i + 1]) return false;
      if (a[i + 1] == '\0') return true;
      i++;
      continue;
    }
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<uint8_t>(ca + 32);
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<uint8_t>(cb + 32);
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
  return true;
}

// The reads must add up to the record size: 164 bytes up to the end of thumb, 30 entries of 112,
// then 2228 bytes from altName on, 5752 in all. Reordering or resizing a field here breaks
// existing files, and the writer has to change with it.
void ReadGraphicDefinitionRecord(std::span<const uint8_t, kGraphicDefinitionBytes> bytes, GraphicDefinition* out) {
  RecordReader r(bytes);
  GraphicDefinition& d = *out;
  d.type = r.I32();
  d.layer = r.I32();
  d.chain = r.I32();
  d.colour = r.I32();
  d.mapMode = r.I32();
  d.presence = r.U32();
  r.Bytes(d.reserved);
  r.Text(d.name);
  r.Text(d.source);
  r.Text(d.thumb);
  for (auto& e : d.anime) ReadEntry(r, e);
  for (auto& e : d.child) ReadEntry(r, e);
  for (auto& e : d.blend) ReadEntry(r, e);
  r.Text(d.altName);
  d.geometry = r.I32();
  d.polygonFirst = r.I32();
  for (auto& p : d.points) p = r.I32();
  d.xSize = r.I32();
  d.ySize = r.I32();
  d.xPos = r.F32();
  d.yPos = r.F32();
  d.xCenter = r.F32();
  d.yCenter = r.F32();
  d.scale = r.F32();
  d.scaleY = r.F32();
  d.xDegree = r.F32();
  d.yDegree = r.F32();
  d.zDegree = r.F32();
  d.alpha = r.I32();
  d.childCount = r.I32();
  d.animeCount = r.I32();
  d.blendCount = r.I32();
  d.show = r.I32();
  d.loop = r.I32();
  d.pointCount = r.I32();
  d.rgbColour = r.I32();
  d.functionPass = r.I32();
  d.raster1 = r.F32();
  d.raster2 = r.F32();
  d.raster3 = r.I32();
  for (auto& v : d.filePos) v = r.I32();
  for (auto& v : d.clip) v = r.I32();
  d.zoomCenterX = r.F32();
  d.zoomCenterY = r.F32();
  d.fillColour = r.I32();
  d.sourceIsList = r.I32();
}

// The exact mirror of ReadGraphicDefinitionRecord. The grouped lists below follow the file order,
// not the order of the keywords.
void WriteGraphicDefinitionRecord(const GraphicDefinition& d, std::span<uint8_t, kGraphicDefinitionBytes> bytes) {
  RecordWriter w(bytes);
  w.I32(d.type);
  w.I32(d.layer);
  w.I32(d.chain);
  w.I32(d.colour);
  w.I32(d.mapMode);
  w.U32(d.presence);
  w.Bytes(d.reserved);
  w.Bytes(d.name);
  w.Bytes(d.source);
  w.Bytes(d.thumb);
  for (const auto& e : d.anime) WriteEntry(w, e);
  for (const auto& e : d.child) WriteEntry(w, e);
  for (const auto& e : d.blend) WriteEntry(w, e);
  w.Bytes(d.altName);
  w.I32(d.geometry);
  w.I32(d.polygonFirst);
  for (int32_t p : d.points) w.I32(p);
  w.I32(d.xSize);
  w.I32(d.ySize);
  for (float f : {d.xPos, d.yPos, d.xCenter, d.yCenter, d.scale, d.scaleY, d.xDegree, d.yDegree, d.zDegree}) w.F32(f);
  for (int32_t v : {d.alpha, d.childCount, d.animeCount, d.blendCount, d.show, d.loop, d.pointCount, d.rgbColour,
                    d.functionPass}) {
    w.I32(v);
  }
  w.F32(d.raster1);
  w.F32(d.raster2);
  w.I32(d.raster3);
  for (int32_t v : d.filePos) w.I32(v);
  for (int32_t v : d.clip) w.I32(v);
  w.F32(d.zoomCenterX);
  w.F32(d.zoomCenterY);
  w.I32(d.fillColour);
  w.I32(d.sourceIsList);
}

int ParseGraphicDefinition(const char* text, GraphicDefinition* out) {
  if (!out) return 0;
  *out = GraphicDefinition{};
  // The record travels as the untyped context and is cast back in ReadGraphicValue, so the pointer
  // passed here must be a GraphicDefinition.
  return ReadDefinitionLines(text, kDefinitionKeyBufferSize, GraphicHandles, ReadGraphicValue, out);
}

// The table is reset without the lock, which does not exist until the next call, so no other
// thread may be using the table yet.
void InitGraphicDefinitions() {
  table = DefinitionTable{};
  platform::InitializeCriticalSection(&definition_lock);
}

bool LoadGraphicDefinitionFile(std::span<const uint8_t> file) {
  DefinitionLock lock;
  // The old records go first, so every failure below leaves an empty table.
  table = DefinitionTable{};
  if (file.size() < kGraphicBinHeader) return false;
  int32_t count = static_cast<int32_t>(LoadLe32(file.data() + 12));
  // The count must be what the file holds: a count past the end is damage, not records.
  if (count < 0 || static_cast<uint64_t>(count) * kGraphicDefinitionBytes > file.size() - kGraphicBinHeader) {
    return false;
  }
  // Rounds up to a whole step: 1 and 1024 records give 1024, 1025 give 2048. A count of 0 gives 0,
  // and the first addition then allocates the table.
  size_t capacity = (static_cast<size_t>(count) + kTableStep - 1) & ~(kTableStep - 1);
  if (capacity == 0) return true;
  auto records = AllocateRecords(capacity);
  if (!records) return false;
  for (size_t i = 0; i < static_cast<size_t>(count); i++) {
    ReadGraphicDefinitionRecord(file.subspan(kGraphicBinHeader + i * kGraphicDefinitionBytes).first<kGraphicDefinitionBytes>(),
                                &records[i]);
  }
  table.records = std::move(records);
  table.count = static_cast<size_t>(count);
  table.capacity = capacity;
  return true;
}

// The result of the load is ignored on purpose of operation: without a usable file the table is
// empty and names are still looked up as definition texts.
void StartGraphicDefinitions() {
  InitGraphicDefinitions();
  std::vector<uint8_t> file;
  if (ReadWholeDataFile(std::string(ExeFolder) + "graphic.bin", "archive.dat", &file)) LoadGraphicDefinitionFile(file);
}

// The pointer leads into the table and holds only until the table grows, is replaced or is freed.
// An existing record of the same name is not looked for; a lookup finds the earliest one.
const GraphicDefinition* AddGraphicDefinition(const char* name, const char* text) {
  DefinitionLock lock;
  if (!name || !text) return nullptr;
  if (table.count == table.capacity && !GrowTable()) return nullptr;
  GraphicDefinition& d = table.records[table.count];
  if (!ParseGraphicDefinition(text, &d)) {
    d = GraphicDefinition{};  // the slot is reused by the next addition
    return nullptr;
  }
  // The name is set after parsing because parsing zeroes the record. A name keyword in the text
  // goes to altName and does not affect this one. At most 31 bytes are kept, before a zero byte.
  d.name.fill('\0');
  std::strncpy(d.name.data(), name, d.name.size() - 1);
  table.count++;
  return &d;
}

// The lock is held from the scan to the copy, file reading included, so two threads that miss the
// same name cannot both add it. The caller gets a copy because the record itself may move when the
// table grows. A failed lookup is not remembered: the next call tries the file again.
bool FindGraphicDefinition(const char* name, GraphicDefinition* out) {
  DefinitionLock lock;
  if (!out || !name) return false;
  for (size_t i = 0; i < table.count; i++) {
    if (SameGraphicName(table.records[i].name.data(), name, table.records[i].name.size())) {
      *out = table.records[i];
      return true;
    }
  }
  // From here on the name becomes part of a path, so one that would lead out of the folder is
  // refused before anything is opened.
  if (!IsSafeDataName(name)) return false;
  std::vector<uint8_t> file;
  if (!ReadWholeDataFile(std::string(ExeFolder) + "graph\\" + name + ".def", "archive.dat", &file)) return false;
  // The text always ends in zero bytes, however the file ends.
  file.resize(std::max<size_t>(file.size(), 260) + 8, 0);
  // This enters the lock a second time on the same thread, which relies on critical sections being
  // re-entrant.
  const GraphicDefinition* d = AddGraphicDefinition(name, reinterpret_cast<const char*>(file.data()));
  if (!d) return false;
  *out = *d;
  return true;
}

void FreeGraphicDefinitions() {
  {
    // The inner scope releases the lock before it is deleted. After this, InitGraphicDefinitions
    // must run before the table is used again.
    DefinitionLock lock;
    table = DefinitionTable{};
  }
  platform::DeleteCriticalSection(&definition_lock);
}

size_t GraphicDefinitionCount() {
  DefinitionLock lock;
  return table.count;
}

// A multiple of kTableStep, or 0 for an empty table that has not been allocated.
size_t GraphicDefinitionCapacity() {
  DefinitionLock lock;
  return table.capacity;
}

}  // namespace kirto
