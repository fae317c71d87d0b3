#include "common/external_programs.h"

#include <cstring>
#include <string>

#include "common/game_folder.h"
#include "platform/process.h"
#include "platform/spawn.h"

namespace kirto {
namespace {

constexpr size_t kNameBytes = 260;
constexpr const char kLauncherName[] = "starter.exe";

struct RegisteredProgram {
  int registered = 0;
  char name[kNameBytes] = {};
  int flag = 0;
};
RegisteredProgram registration;

// The mixers tried in order, each with its arguments; the first that starts is the one.
const std::vector<std::vector<std::string>> kMixers = {
    {"pavucontrol"},
    {"pavucontrol-qt"},
    {"gnome-control-center", "sound"},
};

// The game folder as the trusted start of a path whose rest comes from data.
std::string InGameFolder(const std::string& rest) { return std::string(ExeFolder) + rest; }

}  // namespace

bool RunExternalProgram(const char* program, const std::vector<std::string>& commandLine, bool wait) {
  if (program == nullptr || program[0] == '\0') return false;
  if (commandLine.empty()) return false;
  return platform::SpawnProcess(program, commandLine, wait);
}

bool OpenFolderInExplorer(const char* subpath, const char* folder) {
  std::string rest = folder != nullptr ? folder : "";
  rest += subpath != nullptr ? subpath : "";
  const std::string path = InGameFolder(rest);
  std::string native;
  if (!platform::ResolveExistingFolder({path.c_str(), std::strlen(ExeFolder), false}, &native)) return false;
  return RunExternalProgram("xdg-open", {"xdg-open", native}, false);
}

bool OpenVolumeMixer() {
  for (const std::vector<std::string>& mixer : kMixers) {
    if (RunExternalProgram(mixer[0].c_str(), mixer, false)) return true;
  }
  return false;
}

void ClearProgramAtExit() { registration = RegisteredProgram{}; }

void RegisterProgramAtExit(const char* name, int flag) {
  ClearProgramAtExit();
  if (name == nullptr || name[0] == '\0') return;
  registration.registered = 1;
  std::strncpy(registration.name, name, kNameBytes - 1);
  registration.flag = flag;
}

const char* GetRegisteredProgram(int* flag) {
  if (!registration.registered) return nullptr;
  if (flag != nullptr) *flag = registration.flag;
  return registration.name;
}

bool RunRegisteredProgramAtExit() {
  if (!registration.registered) return false;
  const std::string self = platform::GetExecutablePath();
  if (self.empty()) return false;
  const size_t trusted = std::strlen(ExeFolder);
  const std::string target_path = InGameFolder(registration.name);
  const std::string launcher_path = InGameFolder(kLauncherName);
  std::string target, launcher;
  // The target need not exist (what the launcher makes of it is its own affair), but it
  // must lie inside the game folder.
  if (!platform::ResolveAbsolutePath({target_path.c_str(), trusted, false}, &target)) return false;
  if (!platform::ResolveExistingFile({launcher_path.c_str(), launcher_path.size(), false}, &launcher)) return false;
  return RunExternalProgram(launcher.c_str(), {launcher, self, target, registration.flag != 0 ? "1" : "0"}, false);
}

}  // namespace kirto
