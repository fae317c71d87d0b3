// The process: start-up of the layer, the executable's folder, the working folder.
#pragma once

#include <string>

#include "platform/types.h"

namespace kirto::platform {

// Called first by main: records the executable's path and applies the test hooks
// (virtual clock, random seed).
void InitPlatform(int argc, char** argv);

// The executable's absolute native path: argv[0] made absolute when it holds a slash (a
// link is not resolved, so a link in a game folder makes that folder the game folder),
// else /proc/self/exe.
std::string GetExecutablePath();
// The folder of GetExecutablePath(), ending in '/'.
std::string GetExecutableFolder();
// chdir to a native path; false on failure.
bool SetCurrentDirectoryNative(const std::string& native_path);

// The Windows version the player is told it runs on: 6.2 (what an unmanifested program
// sees on current Windows) unless KIRTO_TEST_OS_VERSION says otherwise.
void GetOsVersion(DWORD& major, DWORD& minor);

}  // namespace kirto::platform
