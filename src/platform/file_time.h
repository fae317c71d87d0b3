// The last-write times of files: read at nanosecond resolution (the newest-save rules compare
// them), set (a copied save keeps its source's time), and turned into local time (TZ).
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/fs.h"

namespace kirto::platform {

// Nanoseconds since 1970 (UTC); false when the file cannot be resolved or examined.
bool GetFileWriteTime(const FilePath& path, int64_t* nanoseconds);
bool SetFileWriteTime(const FilePath& path, int64_t nanoseconds);
// The local date and time of the moment, by the C library's time-zone rules.
bool FileTimeToLocalTime(int64_t nanoseconds, SYSTEMTIME* out);

}  // namespace kirto::platform
