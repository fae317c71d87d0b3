/*
 * Shows a message box through SDL, or answers it without showing one when the process is headless
 * or SDL video cannot start. Text and title are converted to UTF-8 and logged before that choice,
 * so a scripted run leaves a record too. Scripted answers come from a test hook's comma-separated
 * list, and a counter under a lock remembers how many have been used.
 */
#include "platform/dialog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/encoding.h"
#include "platform/test_hooks.h"
#include "platform/window_internal.h"

namespace kirto::platform {
namespace {

std::mutex answers_lock;
size_t answer_index = 0;

int ScriptedAnswer(UINT type) {
  std::lock_guard<std::mutex> lock(answers_lock);
  int fallback = (type & 0xF) == MB_YESNO ? IDYES : IDOK;
  auto hook = GetTestHook(kHookMessageBox);
  if (!hook) return fallback;
  // The n-th message box takes the n-th answer; past the list, the last one.
  size_t start = 0, index = 0;
  // Holds the latest non-empty item, so a gap repeats the answer before it: with "1,,2" four calls
  // return 1, 1, 2 and 2.
  std::string last;
  for (;;) {
    size_t comma = hook->find(',', start);
    std::string item = hook->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!item.empty()) last = item;
    if (index == answer_index || comma == std::string::npos) break;
    start = comma + 1;
    ++index;
  }
  ++answer_index;
  int v = std::atoi(last.c_str());
  // An item that is not a positive number gives the fallback, as if no hook were set.
  return v > 0 ? v : fallback;
}

}  // namespace

int MessageBox(HWND, const char* text, const char* title, UINT type) {
  std::string utf8_text = Cp932ToUtf8(text != nullptr ? text : "");
  std::string utf8_title = Cp932ToUtf8(title != nullptr ? title : "");
  std::fprintf(stderr, "kirto message box [%s]: %s\n", utf8_title.c_str(), utf8_text.c_str());
  std::fflush(stderr);
  if (IsHeadless() || !internal::EnsureSdlVideo()) return ScriptedAnswer(type);

  UINT buttons = type & 0xF;
  SDL_MessageBoxButtonData data[2];
  int count = 1;
  if (buttons == MB_OKCANCEL) {
    data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"};
    data[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "キャンセル"};
    count = 2;
  } else if (buttons == MB_YESNO) {
    data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "はい"};
    data[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "いいえ"};
    count = 2;
  } else {
    data[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"};
  }
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
  if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
  SDL_MessageBoxData box{flags, nullptr, utf8_title.c_str(), utf8_text.c_str(), count, data, nullptr};
  int pressed = 0;
  // A failed call, or a box closed without a button, counts as the second button (cancel or no)
  // where there is one, so it cannot pass for consent.
  if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed <= 0) {
    return count == 1 ? IDOK : data[1].buttonid;
  }
  return pressed;
}

}  // namespace kirto::platform
