// The system file "syssave.dat" in the save folder: the system variables, the three flag
// bitmaps (texts read, files used, choices taken) and the settings record, kept in memory
// as one image from start-up to shutdown and written back whole, scrambled.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kirto {

// What the scenario's counts make of the system file: the number of system variables
// (always 2000) and the bit counts of the three bitmaps.
struct SystemFileDimensions {
  int32_t variableCount = 2000;
  int32_t readTextBits = 0;   // text-id count + 1
  int32_t filesUsedBits = 0;  // file-name record count + 1
  int32_t choiceBits = 0;     // highest choice flag + 1, at least 1024 without a declaration
};

// The most bits a flag bitmap may have. The counts come from the scenario's own
// declarations; bounded so, the largest system file is a few megabytes, quick to write at
// every exit and always within what the loader reads back.
constexpr int32_t kMaxFlagBits = int32_t{1} << 24;

inline constexpr char kSystemFileMagic[] = "KTSYSDAT_Rev1.00";  // 16 characters on disk
inline constexpr char kSystemFileName[] = "syssave.dat";
inline constexpr char kRenderOptionsFileName[] = "save\\pconfig.dat";
constexpr size_t kSystemImageHeaderSize = 64;
constexpr size_t kSystemVariableCount = 2000;

// Render options read from "save\pconfig.dat" in the save folder; bit 6 is always set.
extern int32_t RenderOptionFlags;

// Loads the file (or its ".BAK" when the file itself cannot be opened) into a new image of
// these dimensions, the live system variables and the settings; defaults when it is
// missing or damaged. Then reads the render options. 1 when the file was read, else 0.
int LoadSystemFile(const SystemFileDimensions& dimensions);
// Writes the image now, through the durable replace. 0 only when there is no image or
// memory fails; a failed disk write keeps the old file and is not reported.
int WriteSystemFile();
void FreeSystemImage();

// The bitmaps; ids beyond a bitmap's bit count (and negative ones) test false and set
// nothing, as does everything before the image exists.
bool IsTextRead(int32_t id);
// Sets the bit; every 10th call writes the system file. 1, or 0 without an image.
int MarkTextRead(int32_t id);
// Files are named by their 1-based index; 0 is no file.
bool IsFileUsed(int32_t index);
int MarkFileUsed(int32_t index);
bool IsChoiceTaken(int32_t n);
int MarkChoiceTaken(int32_t n);

// Where the sections of a plain image lie, from the sizes stored in its header.
struct SystemImageSections {
  uint32_t variableSize = 0;
  uint32_t readTextSize = 0;
  uint32_t filesUsedSize = 0;
  uint32_t choiceSize = 0;
  size_t variables = 0;
  size_t readText = 0;
  size_t filesUsed = 0;
  size_t choices = 0;
  size_t settings = 0;
};
// false when the data is too short for its header, or its stored sizes put a section or
// the settings record past the end.
bool LocateSystemImageSections(const uint8_t* plain, size_t length, SystemImageSections* out);
// The bytes a bitmap of that many bits takes: whole bytes, rounded up to 4.
size_t BitmapBytes(int32_t bits);

// For tests: the number of MarkTextRead calls since the last write they caused.
int GetReadMarkCounter();

}  // namespace kirto
