// Movie playback: movie objects and the full-screen movie, through the movie library.
#pragma once

namespace kirto {

void StopFullScreenMovie();
// 1 when no full-screen movie plays any more.
int IsFullScreenMovieDone();

}  // namespace kirto
