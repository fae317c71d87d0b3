/*
 * Turns script lines and directly injected events into one queue sorted by time, and hands events
 * to TranslateInput once the clock reaches them. Functions that touch the queue hold input_lock
 * while they do. The script is loaded by the first delivery or time query, so its events join
 * those already injected. ParseInputScript works only on its arguments and can be called without
 * the lock. The SDL thread id is separate from the queue and not covered by that lock.
 */
#include "platform/input.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/input_internal.h"
#include "platform/keys.h"
#include "platform/test_hooks.h"
#include "platform/types.h"

namespace kirto::platform {
namespace {

std::mutex input_lock;
std::deque<InputEvent> injected;  // kept in time order
bool script_loaded = false;
SDL_threadID sdl_thread = 0;

// The caller must hold input_lock. upper_bound places an event after those with the same time, so
// the move, press and release of one click, which share a time, stay in that order.
void InsertLocked(const InputEvent& e) {
  auto at = std::upper_bound(injected.begin(), injected.end(), e,
                             [](const InputEvent& x, const InputEvent& y) { return x.time < y.time; });
  injected.insert(at, e);
}

// Base 0 lets the prefix choose the radix: "0x20" gives 32 and "010" gives 8. The whole word must
// be consumed, so "12ms" is refused.
bool ParseNumber(const std::string& word, int64_t& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  value = std::strtoll(word.c_str(), &end, 0);
  return end != nullptr && *end == '\0';
}

void LoadScriptOnce() {
  if (script_loaded) return;
  // Set before any step that can fail, so an unreadable or broken script is reported once and not
  // tried again on every pass.
  script_loaded = true;
  auto path = GetTestHook(kHookInput);
  if (!path) return;
  std::ifstream in(*path);
  if (!in) {
    std::fprintf(stderr, "kirto: cannot read the input script %s\n", path->c_str());
    return;
  }
  std::stringstream text;
  text << in.rdbuf();
  // Parsing appends line by line, so a script that fails halfway has already filled this vector;
  // none of it may reach the queue.
  std::vector<InputEvent> events;
  std::string error;
  if (!ParseInputScript(text.str(), events, &error)) {
    std::fprintf(stderr, "kirto: input script %s: %s\n", path->c_str(), error.c_str());
    return;
  }
  // Under the virtual clock script times are absolute. Otherwise they count from loading: an event
  // at 500, loaded when the clock reads 12000, is due at 12500.
  DWORD base = IsVirtualClock() ? 0 : timeGetTime();
  for (auto e : events) {
    e.time += base;
    InsertLocked(e);
  }
}

}  // namespace

void InjectInput(const InputEvent& event) {
  std::lock_guard<std::mutex> lock(input_lock);
  InsertLocked(event);
}

void ClearInjectedInput() {
  std::lock_guard<std::mutex> lock(input_lock);
  injected.clear();
}

bool ParseInputScript(const std::string& text, std::vector<InputEvent>& out, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w.size() < 2) return fail("an event needs a time and a name");
    int64_t time = 0;
    if (!ParseNumber(w[0], time) || time < 0) return fail("bad time");
    std::vector<int64_t> args;
    for (size_t i = 2; i < w.size(); ++i) {
      int64_t v;
      // The third word of down and up is a button name, so it must not reach ParseNumber.
      if (w[1] == "down" || w[1] == "up") break;
      if (!ParseNumber(w[i], v)) return fail("bad number " + w[i]);
      args.push_back(v);
    }
    InputEvent e;
    e.time = static_cast<DWORD>(time);
    const std::string& name = w[1];
    auto need = [&](size_t n) { return args.size() >= n; };
    auto push = [&](InputKind kind, int64_t a = 0, int64_t b = 0, int64_t c = 0) {
      InputEvent x = e;
      x.kind = kind;
      x.a = a;
      x.b = b;
      x.c = c;
      out.push_back(x);
    };
    if (name == "move" && need(2)) {
      push(InputKind::Move, args[0], args[1]);
    } else if ((name == "click" || name == "rclick") && need(2)) {
      int button = name == "click" ? 0 : 1;
      push(InputKind::Move, args[0], args[1]);
      push(InputKind::ButtonDown, button);
      push(InputKind::ButtonUp, button);
    } else if ((name == "down" || name == "up") && w.size() >= 3) {
      static const char* names[5] = {"left", "right", "middle", "x1", "x2"};
      int button = -1;
      for (int i = 0; i < 5; ++i) {
        if (w[2] == names[i]) button = i;
      }
      if (button < 0) return fail("unknown button " + w[2]);
      push(name == "down" ? InputKind::ButtonDown : InputKind::ButtonUp, button);
    } else if (name == "wheel" && need(1)) {
      push(InputKind::Wheel, args[0]);
    } else if (name == "key" && need(1)) {
      push(InputKind::KeyDown, args[0]);
      push(InputKind::KeyUp, args[0]);
    } else if (name == "keydown" && need(1)) {
      push(InputKind::KeyDown, args[0], args.size() > 1 ? args[1] : 0);
    } else if (name == "keyup" && need(1)) {
      push(InputKind::KeyUp, args[0]);
    } else if (name == "activate" && need(1)) {
      push(InputKind::Activate, args[0]);
    } else if (name == "minimize") {
      push(InputKind::Minimize);
    } else if (name == "close") {
      push(InputKind::Close);
    } else if (name == "post" && need(1)) {
      push(InputKind::Post, args[0], args.size() > 1 ? args[1] : 0, args.size() > 2 ? args[2] : 0);
    } else {
      return fail("unknown event or missing arguments: " + name);
    }
  }
  return true;
}

namespace internal {

void DeliverDueInput() {
  // Most passes have nothing due: a vector left empty allocates nothing.
  std::vector<InputEvent> due;
  {
    std::lock_guard<std::mutex> lock(input_lock);
    LoadScriptOnce();
    DWORD now = timeGetTime();
    // The signed difference survives the wrap of the 32-bit clock: now 5 and time 0xFFFFFFFB give
    // 10, which is due.
    while (!injected.empty() && static_cast<int32_t>(now - injected.front().time) >= 0) {
      due.push_back(injected.front());
      injected.pop_front();
    }
  }
  // Runs after the lock is released: input_lock is not recursive, so an InjectInput call made
  // during translation would deadlock under it.
  for (const auto& e : due) TranslateInput(e);
}

bool NextInputTime(DWORD& time) {
  std::lock_guard<std::mutex> lock(input_lock);
  LoadScriptOnce();
  if (injected.empty()) return false;
  time = injected.front().time;
  return true;
}

void RecordSdlThread() {
  // Only the first call records; 0 stands for not recorded yet.
  if (sdl_thread == 0) sdl_thread = SDL_ThreadID();
}

SDL_threadID SdlThreadId() { return sdl_thread; }

}  // namespace internal
}  // namespace kirto::platform
