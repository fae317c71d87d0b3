// Movie playback: movie objects and the full-screen movie, through the movie library.
#pragma once

namespace kirto {

// Pauses (on) or resumes every movie object and the full-screen movie.
void PauseAllMovies(int on);

struct MoviePlayer;
// Starts the full-screen movie; its player, null when it cannot be played.
MoviePlayer* PlayFullScreenMovie(const char* name, int loop);
void StopFullScreenMovie();
// 1 when no full-screen movie plays any more.
int IsFullScreenMovieDone();
// The full-screen movie's play position; 0 until its first frame, and without a movie.
double GetMoviePosition();

}  // namespace kirto
