/*
 * Starts the player as a child process with a controlled environment, polls until it ends or its
 * time is up, and returns its exit code, output and processor time. Both public runners go through
 * one internal function and differ only in whether a signal is sent on the way. Output is
 * collected in two fixed-name files in the game folder, so a folder can serve one run at a time.
 * Separate helpers run the fixture tool on a system file and pick single values out of its text.
 */
#include "support/player_run.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "fixture/game_folder.h"

extern char** environ;

namespace kirto::testing {
namespace {

// A file that cannot be opened gives an empty string, not an error.
std::string Slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string DescribeSystemFile(const std::filesystem::path& file) {
  std::string command = std::string(KIRTO_FIXTURE_TOOL) + " sysfile '" + file.string() + "' 2>&1";
  // The deleter closes the pipe on return and is not called when popen gave null; the result is
  // then empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buffer[4096];
  size_t n = 0;
  while (pipe && (n = fread(buffer, 1, sizeof(buffer), pipe.get())) > 0) out.append(buffer, n);
  return out;
}

long SystemVariable(const std::string& description, int i) {
  // The closing bracket and space are part of the key, so index 1 does not match "v2[12] ".
  std::string key = "v2[" + std::to_string(i) + "] ";
  size_t at = description.find(key);
  return at == std::string::npos ? 0 : std::stol(description.substr(at + key.size()));
}

std::filesystem::path InstanceFolderForTest() {
  // The process id keeps test processes running side by side apart, while calls within one process
  // share the folder.
  auto base = std::filesystem::temp_directory_path() / ("kirto-instance-" + std::to_string(getpid()));
  std::filesystem::create_directories(base);
  std::filesystem::permissions(base, std::filesystem::perms::owner_all);
  return base;
}

namespace {

PlayerRun Run(const std::filesystem::path& folder, const std::map<std::string, std::string>& extra, int timeout_ms,
              int signal, int signal_after_ms) {
  fixture::GameFolder game(folder);
  auto binary = game.LinkPlayer(KIRTO_BINARY);

  // A map, so that later settings replace inherited ones instead of duplicating them. The caller's
  // extras go in last and win even over the headless settings.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    size_t eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env["SDL_VIDEODRIVER"] = "offscreen";
  env["SDL_AUDIODRIVER"] = "dummy";
  env["KIRTO_TEST_VIRTUAL_CLOCK"] = "1";
  env["KIRTO_TEST_INSTANCE_DIR"] = InstanceFolderForTest().string();
  for (const auto& [k, v] : extra) env[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  // These pointers refer into env_strings, which must not grow or change from here until the
  // spawn.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  auto out_path = folder / ".run-stdout";
  auto err_path = folder / ".run-stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Files instead of pipes: the parent reads nothing while it polls, and a full pipe would block
  // the player.
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string arg0 = binary.string();
  char* argv[] = {arg0.data(), nullptr};
  pid_t pid = 0;
  PlayerRun run;
  if (posix_spawn(&pid, arg0.c_str(), &actions, nullptr, argv, envp.data()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return run;
  }
  posix_spawn_file_actions_destroy(&actions);
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::milliseconds(timeout_ms);
  std::chrono::steady_clock::time_point signalled{};
  bool sent = false;
  int status = 0;
  struct rusage usage {};
  for (;;) {
    // wait4 also reports the child's processor time, and WNOHANG makes it return 0 while the child
    // still runs.
    pid_t r = wait4(pid, &status, WNOHANG, &usage);
    if (r == pid) {
      // Death by a signal is reported as shells do, 128 plus its number: SIGTERM (15) gives 143.
      run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      if (sent) {
        run.ms_after_signal =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - signalled).count();
      }
      break;
    }
    if (signal != 0 && !sent && std::chrono::steady_clock::now() >= start + std::chrono::milliseconds(signal_after_ms)) {
      signalled = std::chrono::steady_clock::now();
      kill(pid, signal);
      sent = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Reaps the killed child so no zombie stays. exit_code keeps its -1, which tells a timeout
      // from an exit.
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.out = Slurp(out_path);
  run.err = Slurp(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return run;
}

}  // namespace

PlayerRun RunPlayer(const std::filesystem::path& folder, const std::map<std::string, std::string>& env,
                    int timeout_ms) {
  return Run(folder, env, timeout_ms, 0, 0);
}

PlayerRun RunPlayerAndSignal(const std::filesystem::path& folder, int signal, int signal_after_ms,
                             const std::map<std::string, std::string>& env, int timeout_ms) {
  return Run(folder, env, timeout_ms, signal, signal_after_ms);
}

}  // namespace kirto::testing
