// Reading the image and definition files of the graphics whole, by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kirto {

// True for a name that stays inside the folder it is looked for in: not empty, not
// absolute, no drive, no ".." part. Names come from scenarios, definitions and image
// headers, none of which may reach other files of the machine.
bool IsSafeDataName(std::string_view name);

// Reads a whole data file at a full path through the data-file layer, with the pack to
// look in (or null). False when it is missing or cannot be read.
bool ReadWholeDataFile(const std::string& path, const char* pack, std::vector<uint8_t>* out);

// ExeFolder + "graph\" + name, in "archive.dat"; false for a name that is not safe.
bool ReadGraphFolderFile(std::string_view name, std::vector<uint8_t>* out);

}  // namespace kirto
