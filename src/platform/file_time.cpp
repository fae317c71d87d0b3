/*
 * Reads and sets a file's modification time as signed nanoseconds since 1970, and splits such a
 * value into local calendar fields. Both file calls first turn the path into a native one with
 * ResolvePath. Times before 1970 are negative and are rounded down to the second, so the
 * sub-second part is never negative.
 */
#include "platform/file_time.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <string>

namespace kirto::platform {

bool GetFileWriteTime(const FilePath& path, int64_t* nanoseconds) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  struct stat st {};
  if (stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *nanoseconds = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool SetFileWriteTime(const FilePath& path, int64_t nanoseconds) {
  std::string native;
  if (!ResolvePath(path, &native)) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  int64_t seconds = nanoseconds / 1000000000;
  int64_t rest = nanoseconds % 1000000000;
  // Division truncates towards zero but tv_nsec must not be negative: -1 becomes second -1 with
  // 999999999 ns.
  if (rest < 0) {
    rest += 1000000000;
    --seconds;
  }
  times[1].tv_sec = static_cast<time_t>(seconds);
  times[1].tv_nsec = static_cast<long>(rest);
  return utimensat(AT_FDCWD, native.c_str(), times, 0) == 0;
}

bool FileTimeToLocalTime(int64_t nanoseconds, SYSTEMTIME* out) {
  int64_t seconds = nanoseconds / 1000000000;
  if (nanoseconds % 1000000000 < 0) --seconds;
  time_t t = static_cast<time_t>(seconds);
  tzset();
  struct tm local {};
  if (localtime_r(&t, &local) == nullptr) return false;
  out->wYear = static_cast<WORD>(local.tm_year + 1900);
  out->wMonth = static_cast<WORD>(local.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  out->wDay = static_cast<WORD>(local.tm_mday);
  out->wHour = static_cast<WORD>(local.tm_hour);
  out->wMinute = static_cast<WORD>(local.tm_min);
  out->wSecond = static_cast<WORD>(local.tm_sec);
  // Wraps a negative remainder the same way: -1 ns gives 999 ms.
  out->wMilliseconds = static_cast<WORD>((nanoseconds % 1000000000 + 1000000000) % 1000000000 / 1000000);
  return true;
}

}  // namespace kirto::platform
