// A placeholder until movie playback is built: no full-screen movie ever plays.
#include "graphics/effects/movie.h"

namespace kirto {

void PauseAllMovies(int) {}
MoviePlayer* PlayFullScreenMovie(const char*, int) { return nullptr; }
void StopFullScreenMovie() {}
int IsFullScreenMovieDone() { return 1; }
double GetMoviePosition() { return 0.0; }

}  // namespace kirto
