// PNG files of 32-bit ARGB pixels (rows top-down), for frame dumps and golden images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kirto::platform {

// Writes width x height pixels with alpha; false when the file cannot be written.
bool WritePng(const std::string& path, const uint32_t* argb, int width, int height);
// Reads any PNG as ARGB; false for a missing or damaged file.
bool ReadPng(const std::string& path, std::vector<uint32_t>* argb, int* width, int* height);

}  // namespace kirto::platform
