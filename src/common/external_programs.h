// Other programs the game starts: the file browser on a folder, the desktop's volume mixer,
// and a program the scenario registers, handed to the launcher "starter.exe" in the game
// folder at exit or at once. Nothing goes through a shell: every program gets its
// arguments as separate entries, and names that come from data are resolved inside the
// game folder.
#pragma once

#include <string>
#include <vector>

namespace kirto {

// Starts program with commandLine as its argument vector (commandLine[0] its own name). A
// program holding a '/' is started as it stands; a bare name is looked for on the search
// path, so only the player's fixed names may be bare. With wait set, waits for its end.
// False when program or commandLine is missing or the program cannot be started.
bool RunExternalProgram(const char* program, const std::vector<std::string>& commandLine, bool wait);

// Opens the file browser on folder + subpath (folder: the game folder when null or empty).
// Both come from data: the path must stay inside the game folder and name an existing
// folder, else nothing is started. True when the browser was started.
bool OpenFolderInExplorer(const char* subpath, const char* folder);

// Starts the first of the desktop's volume mixers that is installed; false (and nothing
// started) when none is.
bool OpenVolumeMixer();

void ClearProgramAtExit();
// Replaces the registration; a null or empty name only clears it. The name is a path
// relative to the game folder, kept to 259 bytes.
void RegisterProgramAtExit(const char* name, int flag);
// The registered name, or null when nothing is registered; flag receives its flag.
const char* GetRegisteredProgram(int* flag);
// Starts the launcher for the registered program with the arguments: the player's own
// path, the program's absolute path and "0" or "1". Nothing when none is registered, the
// name climbs out of the game folder or there is no launcher. True when it was started.
bool RunRegisteredProgramAtExit();

}  // namespace kirto
