#include "save/system_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/byte_io.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "save/system_file_io.h"
#include "save/system_scrambler.h"
#include "save/system_settings.h"

namespace kirto {

int32_t RenderOptionFlags = 0x40;

namespace {

constexpr size_t kVariableSectionSize = 4 * kSystemVariableCount;
// A system file is a few kilobytes plus the bitmaps; anything this large is not ours.
constexpr size_t kMaxSystemFileSize = size_t{512} << 20;

struct SystemImage {
  std::unique_ptr<uint8_t[]> bytes;
  size_t length = 0;
  SystemImageSections sections;
  int32_t readTextBits = 0;
  int32_t filesUsedBits = 0;
  int32_t choiceBits = 0;
};

SystemImage image;
int read_mark_counter = 0;

void WriteHeaderSizes() {
  uint8_t* p = image.bytes.get();
  StoreLe32(p + 16, image.sections.variableSize);
  StoreLe32(p + 20, image.sections.readTextSize);
  StoreLe32(p + 24, image.sections.filesUsedSize);
  StoreLe32(p + 28, 0);
  StoreLe32(p + 32, image.sections.choiceSize);
}

void DesktopSize(int32_t& width, int32_t& height) {
  platform::RECT desktop{};
  platform::GetWindowRect(platform::GetDesktopWindow(), &desktop);
  width = desktop.right - desktop.left;
  height = desktop.bottom - desktop.top;
}

void CopyVariablesToLive() {
  int32_t* live = LiveSystemVariables();
  const uint8_t* p = image.bytes.get() + image.sections.variables;
  for (size_t i = 0; i < kSystemVariableCount; ++i) live[i] = static_cast<int32_t>(LoadLe32(p + 4 * i));
}

void CopyVariablesFromLive() {
  const int32_t* live = LiveSystemVariables();
  uint8_t* p = image.bytes.get() + image.sections.variables;
  for (size_t i = 0; i < kSystemVariableCount; ++i) StoreLe32(p + 4 * i, static_cast<uint32_t>(live[i]));
}

// Takes what the stored file holds into the image and the live state; false, with nothing
// touched, when the file does not unscramble or its sections do not fit its data.
bool TakeStoredFile(const std::vector<uint8_t>& stored) {
  size_t plain_length = UnscrambledSize(stored.size());
  if (plain_length == 0) return false;
  std::unique_ptr<uint8_t[]> plain(new (std::nothrow) uint8_t[plain_length]());
  if (!plain) return false;
  if (UnscrambleSystemImage(stored.data(), plain.get(), stored.size()) != plain_length) return false;
  SystemImageSections from;
  if (!LocateSystemImageSections(plain.get(), plain_length, &from)) return false;

  uint8_t* to = image.bytes.get();
  const SystemImageSections& s = image.sections;
  // A file written for another scenario keeps what fits; the rest of each section stays
  // clear.
  std::memcpy(to + s.variables, plain.get() + from.variables, std::min(s.variableSize, from.variableSize));
  std::memcpy(to + s.readText, plain.get() + from.readText, std::min(s.readTextSize, from.readTextSize));
  std::memcpy(to + s.filesUsed, plain.get() + from.filesUsed, std::min(s.filesUsedSize, from.filesUsedSize));
  std::memcpy(to + s.choices, plain.get() + from.choices, std::min(s.choiceSize, from.choiceSize));
  CopyVariablesToLive();
  ReadSettingsRecord(plain.get() + from.settings);
  return true;
}

void ReadRenderOptions() {
  std::string path = std::string(CurrentSaveFolder()) + kRenderOptionsFileName;
  std::vector<uint8_t> bytes;
  int opened = ReadFileHead(path.c_str(), 4, bytes);
  if (!opened) {
    RenderOptionFlags = 0x40;
    return;
  }
  int32_t flags = bytes.size() == 4 ? static_cast<int32_t>(LoadLe32(bytes.data())) : 0;
  RenderOptionFlags = flags | 0x40;
}

bool TestBit(const uint8_t* bitmap, int64_t bit, int64_t bits) {
  if (bitmap == nullptr || bit < 0 || bit >= bits) return false;
  return (bitmap[bit / 8] >> (bit % 8)) & 1;
}

bool SetBit(uint8_t* bitmap, int64_t bit, int64_t bits) {
  if (bitmap == nullptr || bit < 0 || bit >= bits) return false;
  bitmap[bit / 8] = static_cast<uint8_t>(bitmap[bit / 8] | 1u << (bit % 8));
  return true;
}

uint8_t* Section(size_t offset) { return image.bytes ? image.bytes.get() + offset : nullptr; }

}  // namespace

size_t BitmapBytes(int32_t bits) {
  if (bits <= 0) return 0;
  size_t bytes = (static_cast<size_t>(bits) + 7) / 8;
  return (bytes + 3) / 4 * 4;
}

bool LocateSystemImageSections(const uint8_t* plain, size_t length, SystemImageSections* out) {
  if (length < kSystemImageHeaderSize) return false;
  SystemImageSections s;
  s.variableSize = LoadLe32(plain + 16);
  s.readTextSize = LoadLe32(plain + 20);
  s.filesUsedSize = LoadLe32(plain + 24);
  s.choiceSize = LoadLe32(plain + 32);
  // 64-bit sums: four 32-bit sizes cannot overflow them.
  uint64_t end = kSystemImageHeaderSize;
  s.variables = static_cast<size_t>(end);
  end += s.variableSize;
  s.readText = static_cast<size_t>(end);
  end += s.readTextSize;
  s.filesUsed = static_cast<size_t>(end);
  end += s.filesUsedSize;
  s.choices = static_cast<size_t>(end);
  end += s.choiceSize;
  s.settings = static_cast<size_t>(end);
  end += kSettingsRecordSize;
  if (end > length) return false;
  *out = s;
  return true;
}

int LoadSystemFile(const SystemFileDimensions& dimensions) {
  FreeSystemImage();
  SystemImageSections s;
  s.variableSize = kVariableSectionSize;
  s.readTextSize = static_cast<uint32_t>(BitmapBytes(dimensions.readTextBits));
  s.filesUsedSize = static_cast<uint32_t>(BitmapBytes(dimensions.filesUsedBits));
  s.choiceSize = static_cast<uint32_t>(BitmapBytes(dimensions.choiceBits));
  s.variables = kSystemImageHeaderSize;
  s.readText = s.variables + s.variableSize;
  s.filesUsed = s.readText + s.readTextSize;
  s.choices = s.filesUsed + s.filesUsedSize;
  s.settings = s.choices + s.choiceSize;
  size_t length = s.settings + kSettingsRecordSize;

  image.bytes.reset(new (std::nothrow) uint8_t[length]());
  if (!image.bytes) return 0;
  image.length = length;
  image.sections = s;
  image.readTextBits = std::max(dimensions.readTextBits, 0);
  image.filesUsedBits = std::max(dimensions.filesUsedBits, 0);
  image.choiceBits = std::max(dimensions.choiceBits, 0);
  std::memcpy(image.bytes.get(), kSystemFileMagic, 16);
  read_mark_counter = 0;

  std::string path = std::string(CurrentSaveFolder()) + kSystemFileName;
  std::vector<uint8_t> stored;
  bool read = ReadFileOrBackup(path.c_str(), kMaxSystemFileSize, stored) && TakeStoredFile(stored);
  WriteHeaderSizes();
  if (!read) {
    int32_t width = 0, height = 0;
    DesktopSize(width, height);
    ApplyDefaultSettings(width, height);
    std::fill_n(LiveSystemVariables(), kSystemVariableCount, 0);
  }
  ReadRenderOptions();
  return read ? 1 : 0;
}

int WriteSystemFile() {
  if (!image.bytes) return 0;
  CopyVariablesFromLive();
  WriteSettingsRecord(image.bytes.get() + image.sections.settings);
  size_t size = ScrambledSize(image.length);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]());
  if (!buffer) return 0;
  // The key comes from the clock, so two writes of the same image differ on disk.
  ScrambleSystemImage(image.bytes.get(), buffer.get(), image.length, static_cast<uint8_t>(platform::timeGetTime()));
  std::string path = std::string(CurrentSaveFolder()) + kSystemFileName;
  WriteFileDurably(path.c_str(), buffer.get(), size);
  return 1;
}

void FreeSystemImage() {
  image = SystemImage{};
  read_mark_counter = 0;
}

bool IsTextRead(int32_t id) { return TestBit(Section(image.sections.readText), id, image.readTextBits); }

int MarkTextRead(int32_t id) {
  if (!SetBit(Section(image.sections.readText), id, image.readTextBits)) return 0;
  if (++read_mark_counter >= 10) {
    read_mark_counter = 0;
    WriteSystemFile();
  }
  return 1;
}

bool IsFileUsed(int32_t index) {
  return TestBit(Section(image.sections.filesUsed), static_cast<int64_t>(index) - 1, image.filesUsedBits);
}

int MarkFileUsed(int32_t index) {
  return SetBit(Section(image.sections.filesUsed), static_cast<int64_t>(index) - 1, image.filesUsedBits) ? 1 : 0;
}

bool IsChoiceTaken(int32_t n) { return TestBit(Section(image.sections.choices), n, image.choiceBits); }

int MarkChoiceTaken(int32_t n) { return SetBit(Section(image.sections.choices), n, image.choiceBits) ? 1 : 0; }

int GetReadMarkCounter() { return read_mark_counter; }

}  // namespace kirto
