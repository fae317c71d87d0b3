/*
 * Turns an error code into a Shift-JIS text and shows it in a modal box over the main window.
 * ShowErrorMessage gets its text from ErrorMessageText, which picks a fixed message and, for the
 * two file errors, adds the file name through AppendCut. The texts are spelled as bytes, and a
 * literal is split wherever a letter from A to F follows an escape, because a hex escape takes in
 * every hex digit after it. Keep those splits when editing a message.
 */
#include "core/error_report.h"

#include "core/startup.h"
#include "core/window_proc.h"
#include "platform/dialog.h"
#include "platform/encoding.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace kirto {
namespace {

// メモリ確保に失敗しました。他のアプリケーションを終了させて下さい。
constexpr const char kTextMemory[] = "\x83\x81\x83\x82\x83\x8A\x8Am\x95\xDB\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B\x91\xBC\x82\xCC\x83" "A\x83v\x83\x8A\x83P\x81[\x83V\x83\x87\x83\x93\x82\xF0\x8FI\x97\xB9\x82\xB3\x82\xB9\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81" "B";
// SCRIPT : 階層が深すぎます。
constexpr const char kTextTooDeep[] = "SCRIPT : \x8AK\x91w\x82\xAA\x90[\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B";
// SCRIPT : 未対応のコマンドです。
constexpr const char kTextUnknownCommand[] = "SCRIPT : \x96\xA2\x91\xCE\x89\x9E\x82\xCC\x83R\x83}\x83\x93\x83h\x82\xC5\x82\xB7\x81" "B";
// ファイルの読み込みに失敗しました。\r\n FILENAME : 
constexpr const char kTextReadFailed[] = "\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B\r\n FILENAME : ";
// ファイルの書き込みに失敗しました。\r\n FILENAME : 
constexpr const char kTextWriteFailed[] = "\x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B\r\n FILENAME : ";
// \r\nディスク容量をチェックして下さい。
constexpr const char kTextCheckDisk[] = "\r\n\x83" "f\x83" "B\x83X\x83N\x97" "e\x97\xCA\x82\xF0\x83`\x83" "F\x83" "b\x83N\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81" "B";
// サーフェスの作成に失敗しました。
constexpr const char kTextSurface[] = "\x83T\x81[\x83t\x83" "F\x83X\x82\xCC\x8D\xEC\x90\xAC\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";
// テクスチャの作成に失敗しました。
constexpr const char kTextTexture[] = "\x83" "e\x83N\x83X\x83`\x83\x83\x82\xCC\x8D\xEC\x90\xAC\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";
// サウンドバッファの作成に失敗しました。
constexpr const char kTextSoundBuffer[] = "\x83T\x83" "E\x83\x93\x83h\x83o\x83" "b\x83t\x83@\x82\xCC\x8D\xEC\x90\xAC\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";
// サウンドの初期化に失敗しました。サウンドデバイスの動作を確認して下さい。
constexpr const char kTextSoundInit[] = "\x83T\x83" "E\x83\x93\x83h\x82\xCC\x8F\x89\x8A\xFA\x89\xBB\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B\x83T\x83" "E\x83\x93\x83h\x83" "f\x83o\x83" "C\x83X\x82\xCC\x93\xAE\x8D\xEC\x82\xF0\x8Am\x94" "F\x82\xB5\x82\xC4\x89\xBA\x82\xB3\x82\xA2\x81" "B";
// 何らかのエラーが発生しました。
constexpr const char kTextOther[] = "\x89\xBD\x82\xE7\x82\xA9\x82\xCC\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";

// The text was built in a buffer of 260 bytes.
constexpr size_t kMaxTextBytes = 259;

// Appends as much of the name as fits in room bytes, never half a double-byte character.
void AppendCut(std::string& out, const char* name, size_t room) {
  // i stays on a character boundary throughout. With room for 3 bytes and a name of two
  // double-byte characters, the first is copied and the second, which would end at byte 4, is
  // dropped whole.
  size_t i = 0;
  while (name[i] != '\0') {
    size_t step = SjisCharLength(name + i);
    // A step of 0 would never advance, so it ends the copy too. A character that fills the room
    // exactly is still taken.
    if (step == 0 || i + step > room) break;
    i += step;
  }
  out.append(name, i);
}

}  // namespace

std::string ErrorMessageText(uint32_t code, const char* file_name) {
  // A null name becomes an empty one, so the file messages then end their FILENAME line with
  // nothing after the colon.
  const char* name = file_name != nullptr ? file_name : "";
  std::string text;
  switch (code) {
    case kErrorMemory: return kTextMemory;
    case kErrorScriptTooDeep: return kTextTooDeep;
    case kErrorUnknownCommand: return kTextUnknownCommand;
    case kErrorFileRead:
      text = kTextReadFailed;
      // The prefix takes 48 bytes, which leaves 211 for the name. The subtraction is unsigned, so
      // a prefix must stay below the limit or the room would wrap to a huge value.
      AppendCut(text, name, kMaxTextBytes - text.size());
      return text;
    case kErrorFileWrite: {
      text = kTextWriteFailed;
      // sizeof counts the terminating zero, which is not part of the text, hence the 1 taken off.
      size_t tail = sizeof(kTextCheckDisk) - 1;
      // The closing advice is reserved before the name is cut, so a long name cannot push it out:
      // 259 - 48 - 36 leaves 175 bytes.
      AppendCut(text, name, kMaxTextBytes - text.size() - tail);
      return text + kTextCheckDisk;
    }
    case kErrorSurface: return kTextSurface;
    case kErrorTexture: return kTextTexture;
    case kErrorSoundBuffer: return kTextSoundBuffer;
    case kErrorSoundInit: return kTextSoundInit;
    // An unlisted code still gets a general message; the name is ignored here.
    default: return kTextOther;
  }
}

// Unlike ConfirmQuit, this does not call PauseForDialog, so it makes no pause request of its own
// for sound, movies or the frame clock.
int ShowErrorMessage(uint32_t code, const char* file_name) {
  platform::ShowCursor(platform::TRUE);
  std::string text = ErrorMessageText(code, file_name);
  // The player's choice is not used.
  platform::MessageBox(MainWindow, text.c_str(), GetWindowCaption(), platform::MB_OKCANCEL);
  // Pairs with the ShowCursor(TRUE) above; keep both on every path.
  platform::ShowCursor(platform::FALSE);
  return 0;
}

}  // namespace kirto
