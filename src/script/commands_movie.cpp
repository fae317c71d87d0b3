// The movie commands (family 0x0503): the full-screen movie, played while the interpreter
// waits in the movie wait, and its stop.
#include "graphics/effects/movie.h"
#include "save/system_file.h"
#include "script/commands.h"
#include "script/interpreter.h"
#include "script/scenario.h"
#include "sound/sound_thread.h"
#include "ui/message_window.h"

namespace kirto {

namespace {

void PlayMovieAndWait(int32_t index) {
  const char* name = GetFileNameEntry(index);
  // A movie that does not start sets no wait: the scenario simply goes on.
  if (name != nullptr && StartFullScreenMovieAndWait(name)) WaitState = kWaitMovie;
  MarkFileUsed(index);
}

}  // namespace

uint32_t MovieCommand(Command& c) {
  switch (c.opcode) {
    case kOpPlayMovie:
      StopBgm();
      PlayMovieAndWait(c.args[0]);
      break;
    case kOpPlayMovieKeepMusic:
      if (c.args[1] == 0) StopBgm();
      PlayMovieAndWait(c.args[0]);
      break;
    case kOpStopMovie:
      StopFullScreenMovie();
      break;
    default: break;
  }
  return c.next;
}

}  // namespace kirto
