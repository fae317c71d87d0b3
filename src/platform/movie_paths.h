// Paths handed to the movie library, which opens loose clips itself.
#pragma once

#include <string>

#include "platform/fs.h"

namespace kirto::platform {

// The native path of the file the player path names, as UTF-16; false when it is refused
// or names no regular file.
bool ResolvePathWide(const FilePath& path, std::u16string* out);

}  // namespace kirto::platform
