// Movie playback: movie objects and the full-screen movie, through the movie library.
#pragma once

namespace kirto {

// Pauses (on) or resumes every movie object and the full-screen movie.
void PauseAllMovies(int on);
void StopFullScreenMovie();
// 1 when no full-screen movie plays any more.
int IsFullScreenMovieDone();

}  // namespace kirto
