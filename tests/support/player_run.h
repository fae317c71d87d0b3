// Runs the real player headless in a game folder and collects what it printed.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace kirto::testing {

struct PlayerRun {
  int exit_code = -1;  // -1 when it did not end by itself within the time limit
  std::string out;
  std::string err;
  double cpu_seconds = 0;  // user and system time the player used
  double ms_after_signal = -1;  // real time from the signal to the exit (RunPlayerAndSignal)
};

// Starts "<folder>/kirto" (the player linked in first) with the headless settings, the
// virtual clock and the given extra environment; waits up to timeout_ms of real time.
PlayerRun RunPlayer(const std::filesystem::path& folder, const std::map<std::string, std::string>& env = {},
                    int timeout_ms = 20000);
// The same, sending the signal (SIGTERM, SIGINT) once signal_after_ms of real time have passed.
PlayerRun RunPlayerAndSignal(const std::filesystem::path& folder, int signal, int signal_after_ms,
                             const std::map<std::string, std::string>& env = {}, int timeout_ms = 20000);

// What the system-file decoding tool (kirto-fixture sysfile) prints for a stored file,
// with its error output.
std::string DescribeSystemFile(const std::filesystem::path& file);
// The value of "v2[i]" in such a description, or 0 when it is not listed (zero).
long SystemVariable(const std::string& description, int i);

// A private folder for the single-instance lock of one test.
std::filesystem::path InstanceFolderForTest();

}  // namespace kirto::testing
