// Starting other programs: an argument vector handed to posix_spawn, never a shell, so no
// argument can change what is run.
#pragma once

#include <string>
#include <vector>

#include "platform/fs.h"

namespace kirto::platform {

// Starts `program` with `arguments` (arguments[0] is the name it sees as its own; each
// entry reaches it whole). A program holding a '/' is started as it stands; a bare name
// is looked for on PATH. Only standard input, output and error are inherited (never the
// single-instance lock), and signal dispositions are the defaults. With `wait`, returns
// once the program has ended. False when it cannot be started or arguments is empty.
bool SpawnProcess(const std::string& program, const std::vector<std::string>& arguments, bool wait);

// The native path made absolute against the working folder (not resolving links).
std::string AbsoluteNativePath(const std::string& native);

// The absolute native path of an existing folder the Shift-JIS path names; false when it
// is refused by the path rules, missing, or not a folder.
bool ResolveExistingFolder(const FilePath& path, std::string* native);
// The same for an existing regular file.
bool ResolveExistingFile(const FilePath& path, std::string* native);
// The absolute native path the Shift-JIS path names, whether or not the file exists; false
// when the path is refused or its folder is missing.
bool ResolveAbsolutePath(const FilePath& path, std::string* native);

}  // namespace kirto::platform
