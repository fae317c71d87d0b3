// A placeholder until movie playback is built: no full-screen movie ever plays.
#include "graphics/effects/movie.h"

namespace kirto {

void PauseAllMovies(int) {}
void StopFullScreenMovie() {}
int IsFullScreenMovieDone() { return 1; }

}  // namespace kirto
