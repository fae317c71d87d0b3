/*
 * Reads a pack's name and entry tables and works out where an entry's data lies in the file.
 * LoadPackTable checks the table size against the file length, reads the tables in one piece, has
 * ParsePackTable decode them and keeps the result under the file's identity. FindPackEntryPlace
 * then needs only that table and no file access. Finished tables are shared as const, so the mutex
 * covers the map alone.
 */
#include "files/pack_file.h"

#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <tuple>

#include "common/byte_io.h"

namespace kirto {
namespace {

using PackKey = std::tuple<uint64_t, uint64_t, int64_t, int64_t>;

std::mutex table_mutex;
// The key holds device, inode, size and modification time, so a pack whose size or time has
// changed is read afresh.
std::map<PackKey, std::shared_ptr<const PackTable>> tables;
// Enough for every pack a game ships; a run that meets more simply starts over.
constexpr size_t kMaxKeptTables = 64;

// The table length in bytes when the tables fit the file, else -1. Computed in 64 bits:
// N x (W + 8) of a 32-bit count cannot overflow there.
int64_t TableBytes(uint32_t count, int32_t width, int64_t file_size) {
  // Three entries with 16-byte names take 3 x 24 = 72 bytes, which puts the data at offset 88.
  int64_t bytes = static_cast<int64_t>(count) * (width + 8);
  if (kPackHeaderSize + bytes > file_size) return -1;
  return bytes;
}

}  // namespace

std::shared_ptr<const PackTable> ParsePackTable(const uint8_t* bytes, size_t length, int64_t file_size) {
  if (bytes == nullptr || length < kPackHeaderSize || file_size < kPackHeaderSize) return nullptr;
  auto table = std::make_shared<PackTable>();
  table->nameWidth = bytes[11] == '2' ? 32 : 16;
  table->count = LoadLe32(bytes + 12);
  table->fileSize = file_size;
  int64_t table_bytes = TableBytes(table->count, table->nameWidth, file_size);
  // The tables must fit the memory passed in as well as the file, since length may be smaller than
  // file_size.
  if (table_bytes < 0 || static_cast<uint64_t>(kPackHeaderSize + table_bytes) > length) return nullptr;
  table->dataStart = kPackHeaderSize + table_bytes;

  const uint8_t* names = bytes + kPackHeaderSize;
  // All names come first, then all entries, so the two are walked with separate strides.
  const uint8_t* entries = names + static_cast<size_t>(table->count) * static_cast<size_t>(table->nameWidth);
  table->names.reserve(table->count);
  table->offsets.reserve(table->count);
  table->sizes.reserve(table->count);
  table->firstByKey.reserve(table->count);
  for (uint32_t i = 0; i < table->count; ++i) {
    const char* field = reinterpret_cast<const char*>(names + static_cast<size_t>(i) * table->nameWidth);
    // A field filled to its last byte has no terminator: its whole width is the name.
    size_t n = 0;
    while (n < static_cast<size_t>(table->nameWidth) && field[n] != '\0') ++n;
    table->names.emplace_back(field, n);
    table->offsets.push_back(LoadLe32(entries + static_cast<size_t>(i) * 8));
    table->sizes.push_back(LoadLe32(entries + static_cast<size_t>(i) * 8 + 4));
    // emplace keeps an existing key, so the first of several equal names wins. Nameless entries
    // stay in the vectors to keep the indexes aligned but cannot be found.
    if (n > 0) table->firstByKey.emplace(platform::FoldFileNameCase(table->names.back()), i);
  }
  return table;
}

std::shared_ptr<const PackTable> LoadPackTable(platform::FileHandle file) {
  platform::FileIdentity id;
  if (!platform::GetFileIdentity(file, &id)) return nullptr;
  PackKey key{id.device, id.inode, id.size, id.modifiedNs};
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    auto it = tables.find(key);
    if (it != tables.end()) return it->second;
  }

  uint8_t header[kPackHeaderSize];
  if (platform::ReadFileAt(file, 0, header, sizeof(header)) != kPackHeaderSize) return nullptr;
  // Must follow the same rule as ParsePackTable, or the bytes read would not match the tables it
  // expects.
  int32_t width = header[11] == '2' ? 32 : 16;
  int64_t table_bytes = TableBytes(LoadLe32(header + 12), width, id.size);
  if (table_bytes < 0) return nullptr;
  // The count has been checked against the file's length, so this allocation is bounded
  // by what the file really holds.
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(kPackHeaderSize + table_bytes));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (platform::ReadFileAt(file, 0, bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) {
    return nullptr;
  }
  auto table = ParsePackTable(bytes.data(), bytes.size(), id.size);
  if (!table) return nullptr;

  // The lock was released during reading, so two threads may parse the same pack; the map keeps
  // the first table and each caller still gets a valid one.
  std::lock_guard<std::mutex> lock(table_mutex);
  // Dropping the map's references does not disturb callers that still hold a table.
  if (tables.size() >= kMaxKeptTables) tables.clear();
  tables.emplace(key, table);
  return table;
}

void ForgetPackTables() {
  std::lock_guard<std::mutex> lock(table_mutex);
  tables.clear();
}

bool FindPackEntryPlace(const PackTable& table, std::string_view bare_name, PackEntryPlace* place) {
  if (bare_name.empty() || place == nullptr) return false;
  auto it = table.firstByKey.find(platform::FoldFileNameCase(bare_name));
  if (it == table.firstByKey.end()) return false;
  uint32_t i = it->second;
  uint32_t size = table.sizes[i];
  // The upper limit makes the cast to int32_t below lossless.
  if (size == 0 || size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) return false;
  int64_t position = table.dataStart + static_cast<int64_t>(table.offsets[i]);
  // Entries are checked here, not while parsing, so one bad entry leaves the rest of the pack
  // usable.
  if (position + static_cast<int64_t>(size) > table.fileSize) return false;
  place->position = position;
  place->size = static_cast<int32_t>(size);
  return true;
}

}  // namespace kirto
