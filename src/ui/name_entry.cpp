#include "ui/name_entry.h"

#include "platform/name_entry_form.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "text/text_box.h"

namespace kirto {
namespace {

int32_t target_box = 0;
void (*pause_hook)(int on) = nullptr;

// The dialog resource's texts: "名前の変更" and "新しい名前を入力して下さい（最大４文字まで）".
constexpr const char kTitle[] = "\x96\xBC\x91\x4F\x82\xCC\x95\xCF\x8D\x58";
constexpr const char kPrompt[] =
    "\x90\x56\x82\xB5\x82\xA2\x96\xBC\x91\x4F\x82\xF0\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2"
    "\x81\x69\x8D\xC5\x91\xE5\x82\x53\x95\xB6\x8E\x9A\x82\xDC\x82\xC5\x81\x6A";

}  // namespace

void SetNameEntryPauseHook(void (*pause)(int on)) { pause_hook = pause; }

void StoreNameEntryTarget(int32_t box_id) { target_box = box_id; }

std::string CutNameEntryText(const std::string& text, size_t max) {
  // The walk stops at a terminator and never keeps half of a double-byte character.
  const char* p = text.c_str();
  size_t kept = 0;
  for (;;) {
    const size_t n = SjisCharLength(p + kept);
    if (n == 0 || kept + n > max) break;
    kept += n;
  }
  return text.substr(0, kept);
}

void AcceptNameEntry(const std::string& text) {
  TextBox* box = FindTextBox(target_box);
  if (box == nullptr) return;
  ClearTextBox(box);
  const std::string name = CutNameEntryText(text, kNameEntryMaxBytes);
  if (!name.empty()) PutTextBoxString(box, name.c_str(), 1);
}

int ShowNameEntryDialog(void*, platform::HWND window, int32_t box_id) {
  StoreNameEntryTarget(box_id);
  platform::NameEntryForm form;
  form.title = kTitle;
  form.prompt = kPrompt;
  form.limit = kNameEntryEditLimit;
  std::string text;
  // Like any modal dialog, the form holds the music, the movies and the clock while open.
  if (pause_hook != nullptr) pause_hook(1);
  const int result = platform::RunNameEntryForm(window, form, &text) ? 1 : 0;
  if (pause_hook != nullptr) pause_hook(0);
  if (result == 1) AcceptNameEntry(text);
  platform::SendMessage(platform::ImmGetDefaultIMEWnd(window), platform::WM_IME_CONTROL, platform::IMC_SETOPENSTATUS, 0);
  return result;
}

}  // namespace kirto
