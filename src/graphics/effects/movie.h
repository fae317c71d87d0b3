// Movie playback: movie objects and the full-screen movie, through the movie library. A
// `MoviePlayer` plays a sequence of up to 32 clips, each with its own loop count; players of
// movie objects stand in one movie list, the full-screen player apart. Main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "platform/movie_texture_api.h"
#include "platform/window.h"

namespace kirto {

constexpr int kMovieClips = 32;

struct MoviePlayer {
  MoviePlayer* previous = nullptr;
  MoviePlayer* next = nullptr;
  std::array<void*, kMovieClips> clips{};  // library handles; null = free slot
  platform::MOVIECREATEINFO info;           // of the clip now playing (clip 0 before the start)
  int32_t volume = 0;                       // hundredths of a decibel
  int32_t remaining = 0;                    // passes of the current clip still to play; <= 0 endless
  std::array<int32_t, kMovieClips> loops{};
  int32_t current = -1;
  uint8_t playing = 1;
  uint8_t mute = 0;
  double savedPosition = 0;
  uint8_t switched = 0;
  int32_t* fullScreenInfo = nullptr;  // 21 words for the full-screen player, else null
};

// The library's functions, all null when it is missing.
struct MovieTextureApi {
  MovieTexture_CreateFn create = nullptr;
  MovieTexture_CreateByHandleFn createByHandle = nullptr;
  MovieTexture_ReferenceTextureFn referenceTexture = nullptr;
  MovieTexture_PreRestoreFn preRestore = nullptr;
  MovieTexture_RestoreFn restore = nullptr;
  MovieTexture_ClipFn destroy = nullptr;
  MovieTexture_ClipFn play = nullptr;
  MovieTexture_ClipFn stop = nullptr;
  MovieTexture_ClipFn pause = nullptr;
  MovieTexture_GetPositionFn getPosition = nullptr;
  MovieTexture_SetDoubleFn setPosition = nullptr;
  MovieTexture_SetDoubleFn setSpeed = nullptr;
  MovieTexture_SetVolumeFn setVolume = nullptr;
  MovieTexture_IsPlayingFn isPlaying = nullptr;
  MovieTexture_SetRenderFunctionFn setRenderFunction = nullptr;
  MovieTexture_GetInfoFn getInfo = nullptr;
};
const MovieTextureApi& GetMovieTextureApi();

// Keeps the window for the full-screen movie's presents; with enabled, loads
// "MovieTexture.dll" (our "MovieTexture.so" in the game folder) and looks its functions up.
void LoadMovieLibrary(platform::HWND window, int enabled);
// Stops the full-screen movie, then frees the library and forgets its functions.
void UnloadMovieLibrary();

void InitMoviePlayer(MoviePlayer* player);
// Unlinks the player, destroys its clips and frees it (null is allowed).
void DestroyMoviePlayer(MoviePlayer* player);
// Adds a clip (a player path: loose, in "movie.dat" or in a pack of the archive index) to the
// first free slot; a loop count of 0 plays once, a negative one loops for ever. 1, or 0.
int AddMovieClip(MoviePlayer* player, const char* path, int32_t loops, const char* second_name);
// A player, linked into the movie list and not started, for the clip of that name in the
// movie folder; null on failure.
MoviePlayer* CreateMovie(const char* name, int32_t* width, int32_t* height, int32_t* texture_count,
                         int32_t* texture_width, int32_t* texture_height, int32_t loops, const char* second_name);
// A player from a movie list file in the graphics folder; null on failure.
MoviePlayer* CreateMovieFromListFile(const char* name, int32_t* width, int32_t* height, int32_t* texture_count,
                                     int32_t* texture_width, int32_t* texture_height);
void StartMovie(MoviePlayer* player);
// The texture a movie object draws this frame, or null; advances from clip to clip.
platform::IDirect3DTexture9* GetMovieTexture(MoviePlayer* player);
// Mode 0 ends the current clip now, mode 1 after its present pass; current + 1 when that
// clip was endless, else 0.
int32_t EndMovieClipLoop(MoviePlayer* player, int32_t mode);
// The clip of that index plays from its start; the current clip index.
int32_t JumpMovieClip(MoviePlayer* player, int32_t index);

// Volume 0-10000 for one player, or (null) for every listed player and the full-screen one.
void SetMovieVolume(MoviePlayer* player, int32_t volume);
void MuteAllMovies(int on);
// Pauses (on) or resumes every movie object and the full-screen movie.
void PauseAllMovies(int on);
void PreRestoreAllMovies();
void RestoreAllMovies();

// Starts the full-screen movie; its player, null when it cannot be played.
MoviePlayer* PlayFullScreenMovie(const char* name, int loop);
void StopFullScreenMovie();
// 1 when no full-screen movie plays any more.
int IsFullScreenMovieDone();
// The full-screen movie's play position; 0 until its first frame, and without a movie.
double GetMoviePosition();
// The full-screen movie's current frame as one quad, for the window painting (the caller
// begins and ends the frame and presents).
void DrawFullScreenMovieFrame();
// The library's call for each frame of the full-screen movie: draws and presents it.
int MovieRenderCallback(platform::IDirect3DTexture9* texture, int32_t width, int32_t height, float scale_u,
                        float scale_v);

// The movie list's head, for tests: the first listed player or null.
MoviePlayer* FirstListedMovie();

}  // namespace kirto
