// Pack files: a 16-byte header, a name table, an entry table, then the entries' data.
//
//   0   11 bytes   identification (not checked)
//   11  1 byte     '2' for 32-byte name fields, anything else for 16-byte ones
//   12  uint32     entry count N
//   16  N x W      bare file names, zero-padded
//   ..  N x 8      per entry: uint32 offset (from the end of this table), uint32 size
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fs.h"

namespace kirto {

constexpr int64_t kPackHeaderSize = 16;

// One pack's tables as read from its file, checked against the file's length.
struct PackTable {
  int32_t nameWidth = 0;   // W: 32 or 16
  uint32_t count = 0;      // N
  int64_t dataStart = 0;   // 16 + N x (W + 8)
  int64_t fileSize = 0;
  std::vector<std::string> names;  // table order, each up to W bytes
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> sizes;
  // Upper-cased name -> the first entry of that name in table order.
  std::unordered_map<std::string, uint32_t> firstByKey;
};

// Parses a pack's tables from memory (the file's first bytes, and its total length); null
// when the header is short or the tables run past the end of the file.
std::shared_ptr<const PackTable> ParsePackTable(const uint8_t* bytes, size_t length, int64_t file_size);
// The tables of an open pack. Each pack is read once and kept while its file stays the
// same, so finding an entry does not depend on the pack's size. Null for a damaged pack.
std::shared_ptr<const PackTable> LoadPackTable(platform::FileHandle file);
// Forgets the kept tables (a test that rewrites packs, or the end of the run).
void ForgetPackTables();

struct PackEntryPlace {
  int64_t position = 0;  // the entry's first byte in the file
  int32_t size = 0;
};
// The first entry of the bare name (case-insensitive). False when it is missing, empty,
// runs past the end of the file or does not fit a 32-bit signed size.
bool FindPackEntryPlace(const PackTable& table, std::string_view bare_name, PackEntryPlace* place);

}  // namespace kirto
