/*
 * Plays movie clips through functions looked up in MovieTexture.dll, either as textures for the
 * scene or as one full-screen movie. A player holds a row of clips that play one after another,
 * each with its number of passes; the end of a clip is noticed only when the caller fetches the
 * texture or polls the full-screen movie. Players from CreateMovie hang in a list behind a fixed
 * head, the full-screen one is held apart, and calls for all movies go over both. The library has
 * to be loaded before clips can be made. Around a device reset PreRestoreAllMovies comes first,
 * since RestoreAllMovies uses the positions it saves.
 */
#include "graphics/effects/movie.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/byte_io.h"
#include "common/game_folder.h"
#include "files/archive_index.h"
#include "files/data_file.h"
#include "files/file_names.h"
#include "graphics/render/device.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_states.h"
#include "graphics/render/screen_coords.h"
#include "graphics/render/textures.h"
#include "platform/clock.h"
#include "platform/library.h"
#include "platform/movie_paths.h"
#include "save/system_settings.h"
#include "sound/sound_thread.h"

namespace kirto {

using platform::IDirect3DDevice9;
using platform::IDirect3DTexture9;

namespace {

// In hundredths of a decibel, the unit SetMovieVolume computes: 0 is full volume, -10000 is -100
// dB.
constexpr int32_t kSilent = -10000;
constexpr int kFullScreenInfoWords = 21;  // 84 bytes

// A function the library lacks stays null here, and without a library they all are, hence the test
// before each call.
MovieTextureApi api;
platform::HMODULE library = nullptr;
platform::HWND movie_window = nullptr;
MoviePlayer* full_screen = nullptr;
MovieTexture_SetSoundFn set_sound = nullptr;
// The sound device the library was last handed; the library's own reference keeps it alive,
// so the pointer stays comparable.
platform::IDirectSound8* handed_sound = nullptr;

// The head of the movie list: it holds no clips and only anchors the links.
MoviePlayer list_head;

// ExeFolder is joined without a separator, so it must already end in one. A null folder puts the
// file directly into the game folder.
std::string Join(const char* folder, const char* name) {
  std::string path = ExeFolder;
  if (folder != nullptr) {
    path += folder;
    path += '\\';
  }
  path += name != nullptr ? name : "";
  return path;
}

// Muting changes only what is sent to the library; p->volume keeps the wanted level, so unmuting
// brings it back.
void ApplyVolume(MoviePlayer* p, int slot) {
  if (p->clips[static_cast<size_t>(slot)] != nullptr && api.setVolume != nullptr)
    api.setVolume(p->clips[static_cast<size_t>(slot)], p->mute ? kSilent : p->volume);
}

// The range check lets callers pass current as it stands: -1 before the start, or kMovieClips
// after a full row, gives null.
void* Clip(const MoviePlayer* p, int32_t slot) {
  if (slot < 0 || slot >= kMovieClips) return nullptr;
  return p->clips[static_cast<size_t>(slot)];
}

double PositionOf(void* clip) { return clip != nullptr && api.getPosition != nullptr ? api.getPosition(clip) : 0.0; }

// The current clip has been left: the next one starts, or the player has finished.
// True when a clip follows.
bool Advance(MoviePlayer* p) {
  p->current += 1;
  void* next = Clip(p, p->current);
  // The first empty slot ends the row just as the end of the array does; current then stays one
  // past the last clip.
  if (next == nullptr) {
    p->playing = 0;
    return false;
  }
  // The info must be that of the current clip, because CheckClipEnd compares the position with its
  // length.
  if (api.getInfo != nullptr) api.getInfo(next, &p->info);
  p->remaining = p->loops[static_cast<size_t>(p->current)];
  ApplyVolume(p, p->current);
  if (api.play != nullptr) api.play(next);
  return true;
}

// What CheckClipEnd did. After kAdvanced a new clip is running that may not have a frame yet;
// kPlaying and kRewound ask nothing of the caller.
enum class ClipEnd { kPlaying, kRewound, kAdvanced, kFinished };

// The end-of-clip rule: once the current clip has reached its length, one pass is counted;
// its last pass moves on to the next clip, other passes (and endless clips) rewind it.
ClipEnd CheckClipEnd(MoviePlayer* p) {
  void* clip = Clip(p, p->current);
  if (clip == nullptr || PositionOf(clip) < p->info.length) return ClipEnd::kPlaying;
  // The count includes the pass now playing: with 2, the first end leaves 1 and rewinds, the
  // second leaves 0 and moves on. A count of 0 or less is not lowered, which makes the clip
  // endless.
  if (p->remaining > 0 && --p->remaining == 0) return Advance(p) ? ClipEnd::kAdvanced : ClipEnd::kFinished;
  if (api.setPosition != nullptr) api.setPosition(clip, 0.0);
  return ClipEnd::kRewound;
}

// The texture size a clip reports: its texture's when it has one, else the picture scaled
// by the part of the texture it covers.
void TextureSize(const MoviePlayer* p, int32_t* width, int32_t* height) {
  // Without a texture to ask, a picture 640 wide with scaleU 0.625 gives 640 / 0.625 = 1024; a
  // scale of 0 gives 0 instead of a division by zero.
  IDirect3DTexture9* t = api.referenceTexture != nullptr && p->clips[0] != nullptr ? api.referenceTexture(p->clips[0])
                                                                                   : nullptr;
  platform::D3DSURFACE_DESC desc;
  if (t != nullptr && platform::SUCCEEDED(t->GetLevelDesc(0, &desc))) {
    *width = static_cast<int32_t>(desc.Width);
    *height = static_cast<int32_t>(desc.Height);
    return;
  }
  *width = p->info.scaleU > 0 ? static_cast<int32_t>(std::lround(p->info.width / p->info.scaleU)) : 0;
  *height = p->info.scaleV > 0 ? static_cast<int32_t>(std::lround(p->info.height / p->info.scaleV)) : 0;
}

// Puts the newest player first. As the head is always there, a listed player has a previous link,
// and taking out the first needs no special case.
void LinkAfterHead(MoviePlayer* p) {
  p->previous = &list_head;
  p->next = list_head.next;
  if (list_head.next != nullptr) list_head.next->previous = p;
  list_head.next = p;
}

// The volume is set before there are clips; AddMovieClip applies it to each one it adds. The
// player is not linked yet.
MoviePlayer* NewPlayer() {
  MoviePlayer* p = new MoviePlayer;
  InitMoviePlayer(p);
  SetMovieVolume(p, GetSystemSettings().movieVolume);
  return p;
}

// The next link is read after f returns, so f must not unlink or delete the player it is given.
template <typename F>
void ForEachPlayer(F f) {
  for (MoviePlayer* p = list_head.next; p != nullptr; p = p->next) f(p);
  if (full_screen != nullptr) f(full_screen);
}

// One white quad of the picture's size centred on the screen.
void DrawCentredQuad(IDirect3DTexture9* texture, float width, float height, float scale_u, float scale_v) {
  IDirect3DDevice9* d = GetD3DDevice();
  SetBlendState(kBlendKeySprite);
  SetD3DTexture(texture);
  float left = 0, right = 0, top = 0, bottom = 0;
  CentredSpanX(&left, &right, width);
  CentredSpanY(&top, &bottom, height);
  // Direct3D 9 has its pixel centres on whole coordinates; half a pixel to the left and up lines
  // texels up with pixels and keeps the picture from blurring.
  left -= 0.5f;
  right -= 0.5f;
  top -= 0.5f;
  bottom -= 0.5f;
  QuadVertex q[4];
  SetQuadRect(q, left, top, right, bottom, 0, 0, scale_u, scale_v, 0xFFFFFFFFu);
  d->SetFVF(kQuadVertexFormat);
  d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 2, q, sizeof(QuadVertex));
}

// The sound thread makes its device on its own time, after the library is loaded, and may
// lose it: the library is handed whatever the thread has now, whenever a clip is made or
// drawn, rather than once at a fixed step that could come before the device exists.
void SyncMovieSound() {
  if (set_sound == nullptr) return;
  platform::IDirectSound8* now = AcquireSoundDevice();
  if (now != handed_sound) {
    set_sound(now);
    handed_sound = now;
  }
  // Gives back the reference AcquireSoundDevice handed out.
  if (now != nullptr) now->Release();
}

template <typename T>
void Find(platform::HMODULE m, const char* name, T* out) {
  *out = reinterpret_cast<T>(platform::GetProcAddress(m, name));
}

// A switch still showing the previous clip's last frame is finished at once: a jump or an
// ended loop moves on from the clip now current, and the previous one must not play on.
void SettleSwitch(MoviePlayer* p) {
  if (!p->switched) return;
  void* previous = Clip(p, p->current - 1);
  if (previous != nullptr && api.stop != nullptr) api.stop(previous);
  p->switched = 0;
}

}  // namespace

const MovieTextureApi& GetMovieTextureApi() { return api; }
MoviePlayer* FirstListedMovie() { return list_head.next; }

// The window is stored even when movies are disabled or the library is already loaded;
// MovieRenderCallback presents to it. With enabled 0 the function table stays empty and no clip
// can be made.
void LoadMovieLibrary(platform::HWND window, int enabled) {
  movie_window = window;
  full_screen = nullptr;
  if (!enabled || library != nullptr) return;
  library = platform::LoadGameLibrary(ExeFolder, "MovieTexture.dll");
  if (library == nullptr) return;
  Find(library, "MovieTexture_Create", &api.create);
  Find(library, "MovieTexture_CreateByHandle", &api.createByHandle);
  Find(library, "MovieTexture_ReferenceTexture", &api.referenceTexture);
  Find(library, "MovieTexture_PreRestore", &api.preRestore);
  Find(library, "MovieTexture_Restore", &api.restore);
  Find(library, "MovieTexture_Destroy", &api.destroy);
  Find(library, "MovieTexture_Play", &api.play);
  Find(library, "MovieTexture_Stop", &api.stop);
  Find(library, "MovieTexture_Pause", &api.pause);
  Find(library, "MovieTexture_GetPosition", &api.getPosition);
  Find(library, "MovieTexture_SetPosition", &api.setPosition);
  Find(library, "MovieTexture_SetSpeed", &api.setSpeed);
  Find(library, "MovieTexture_SetVolume", &api.setVolume);
  Find(library, "MovieTexture_IsPlaying", &api.isPlaying);
  Find(library, "MovieTexture_SetRenderFunction", &api.setRenderFunction);
  Find(library, "MovieTexture_GetInfo", &api.getInfo);
  MovieTexture_SetClockFn set_clock = nullptr;
  Find(library, "MovieTexture_SetClock", &set_clock);
  if (set_clock != nullptr) set_clock(platform::timeGetTime);
  Find(library, "MovieTexture_SetSound", &set_sound);
  // The library stays mapped once loaded: whatever an earlier load handed it is taken back.
  if (set_sound != nullptr) set_sound(nullptr);
  handed_sound = nullptr;
}

// Players go first, while the library's destroy function can still be called, then the sound
// device is taken back, and only then is the library freed.
void UnloadMovieLibrary() {
  StopFullScreenMovie();
  // Clips of movie objects still listed would outlive their library's code.
  while (list_head.next != nullptr) DestroyMoviePlayer(list_head.next);
  // The library's reference may be the device's last one, now that the sound thread is gone.
  if (set_sound != nullptr) set_sound(nullptr);
  set_sound = nullptr;
  handed_sound = nullptr;
  if (library != nullptr) platform::FreeLibrary(library);
  library = nullptr;
  // With the pointers null, later movie calls skip their library steps instead of jumping into
  // code that may be gone.
  api = MovieTextureApi{};
}

// Overwrites the clip pointers without destroying them, so it is for a player that holds none. A
// current of -1 means not started, while playing is 1 from the beginning, so a new player does not
// count as finished.
void InitMoviePlayer(MoviePlayer* p) {
  *p = MoviePlayer{};
  p->current = -1;
  p->playing = 1;
}

// Takes listed, full-screen and never linked players alike, since null links are skipped. The
// pointer is dead afterwards.
void DestroyMoviePlayer(MoviePlayer* p) {
  if (p == nullptr || p == &list_head) return;
  if (p->previous != nullptr) p->previous->next = p->next;
  if (p->next != nullptr) p->next->previous = p->previous;
  if (p == full_screen) full_screen = nullptr;
  delete[] p->fullScreenInfo;
  for (void*& clip : p->clips) {
    if (clip != nullptr && api.destroy != nullptr) api.destroy(clip);
    clip = nullptr;
  }
  delete p;
}

// Fills the first empty slot. Gives 0 when all slots are taken, the file is not found or the
// library makes no clip, and the player's clips are then unchanged.
int AddMovieClip(MoviePlayer* p, const char* path, int32_t loops, const char*) {
  if (p == nullptr || path == nullptr) return 0;
  int slot = 0;
  while (slot < kMovieClips && p->clips[static_cast<size_t>(slot)] != nullptr) ++slot;
  if (slot == kMovieClips) return 0;
  SyncMovieSound();
  IDirect3DDevice9* device = GetD3DDevice();
  void* clip = nullptr;
  OpenFileRecord* record = OpenDataFileInPack(path, kPackMovie);
  const char16_t* pack = kPackMovieWide;
  int kind = 0;
  std::u16string pack_wide;
  // The movie pack is tried first; failing that, the archive that lists the bare file name is
  // looked up. The kind tells the library which pack name it gets: 0 the fixed one, 1 a resolved
  // path.
  if (record == nullptr) {
    std::string pack_path;
    if (FindArchiveForFile(BareFileName(path), &pack_path)) {
      record = OpenDataFileInPack(path, pack_path.c_str());
      if (!platform::ResolvePathWide(MakeFilePath(pack_path.c_str()), &pack_wide)) pack_wide.clear();
      pack = pack_wide.c_str();
      kind = 1;
    }
  }
  if (record == nullptr) return 0;
  // A loose file is opened by the library from its path. One inside a pack is handed over as a
  // descriptor with its size and the offset at which it begins.
  if (!record->inPack) {
    std::u16string wide;
    if (api.create != nullptr && platform::ResolvePathWide(MakeFilePath(path), &wide))
      clip = api.create(device, wide.c_str(), 1);
  } else if (api.createByHandle != nullptr) {
    platform::MovieTextureFileView view{platform::FileDescriptorOf(record->file), record->size};
    clip = api.createByHandle(device, pack, &view, static_cast<unsigned long>(record->baseOffset), kind);
  }
  // The library reads through a descriptor of its own, so the pack is closed here rather
  // than left open for as long as the player runs.
  CloseDataFile(record);
  if (clip == nullptr) return 0;
  p->clips[static_cast<size_t>(slot)] = clip;
  ApplyVolume(p, slot);
  // CheckClipEnd would take 0 as endless, so it becomes one pass; negative values stay and do mean
  // endless.
  p->loops[static_cast<size_t>(slot)] = loops == 0 ? 1 : loops;
  // The first clip's info and count are set here, so CreateMovie can report a size before anything
  // plays and StartMovie finds the count ready. Later clips get theirs when they become current.
  if (slot == 0) {
    if (api.getInfo != nullptr) api.getInfo(clip, &p->info);
    p->remaining = p->loops[0];
  }
  if (api.setPosition != nullptr) api.setPosition(clip, 0.0);
  return 1;
}

// Linked only once its first clip exists, so a failed player never enters the list. Each output
// pointer may be null, and on failure none is written.
MoviePlayer* CreateMovie(const char* name, int32_t* width, int32_t* height, int32_t* texture_count,
                         int32_t* texture_width, int32_t* texture_height, int32_t loops, const char* second_name) {
  MoviePlayer* p = NewPlayer();
  if (!AddMovieClip(p, Join(kFolderMovie, name).c_str(), loops, second_name)) {
    DestroyMoviePlayer(p);
    return nullptr;
  }
  int32_t tw = 0, th = 0;
  TextureSize(p, &tw, &th);
  if (width != nullptr) *width = static_cast<int32_t>(p->info.width);
  if (height != nullptr) *height = static_cast<int32_t>(p->info.height);
  if (texture_count != nullptr) *texture_count = 1;
  if (texture_width != nullptr) *texture_width = tw;
  if (texture_height != nullptr) *texture_height = th;
  LinkAfterHead(p);
  return p;
}

// Reads a 32-byte header and then one 104-byte record per clip; the first record makes the player
// and fills in the sizes, the others append. A clip that cannot be added gives up the whole
// player, while a file that ends early keeps the clips read so far.
MoviePlayer* CreateMovieFromListFile(const char* name, int32_t* width, int32_t* height, int32_t* texture_count,
                                     int32_t* texture_width, int32_t* texture_height) {
  OpenFileRecord* file = OpenDataFile(Join(kFolderGraph, name).c_str(), kPackGraphics);
  if (file == nullptr) return nullptr;
  uint8_t header[32] = {};
  MoviePlayer* p = nullptr;
  // The 14 bytes compared are the thirteen letters and the zero after them.
  if (ReadDataFileBytes(file, header, 32) && std::memcmp(header, "KIRTOLISTFILE", 14) == 0) {
    int32_t count = static_cast<int32_t>(LoadLe32(header + 20));
    for (; count > 0; --count) {
      uint8_t record[104] = {};
      if (!ReadDataFileBytes(file, record, 104)) break;
      // One byte longer than the field and zeroed, so a name that fills all 32 bytes is still
      // terminated.
      char clip_name[33] = {};
      std::memcpy(clip_name, record, 32);
      char second[33] = {};
      std::memcpy(second, record + 32, 32);
      int32_t loops = static_cast<int32_t>(LoadLe32(record + 64));
      if (p == nullptr) {
        p = CreateMovie(clip_name, width, height, texture_count, texture_width, texture_height, loops, second);
        if (p == nullptr) break;
      } else if (!AddMovieClip(p, Join(kFolderMovie, clip_name).c_str(), loops, second)) {
        DestroyMoviePlayer(p);
        p = nullptr;
        break;
      }
    }
  }
  CloseDataFile(file);
  return p;
}

// The first call plays slot 0. A later one tells the library to play the current clip again,
// without changing its position or its count of passes.
void StartMovie(MoviePlayer* p) {
  if (p == nullptr) return;
  if (p->current < 0) {
    if (p->clips[0] == nullptr) return;
    if (api.getInfo != nullptr) api.getInfo(p->clips[0], &p->info);
    if (api.play != nullptr) api.play(p->clips[0]);
    p->current = 0;
    return;
  }
  void* clip = Clip(p, p->current);
  if (clip == nullptr) return;
  if (api.getInfo != nullptr) api.getInfo(clip, &p->info);
  if (api.play != nullptr) api.play(clip);
}

// Fetching the texture also drives the playback: the end of a clip is checked here, so a listed
// movie that is not fetched does not move on. A finished player gives null.
IDirect3DTexture9* GetMovieTexture(MoviePlayer* p) {
  if (p == nullptr || !p->playing) return nullptr;
  void* clip = Clip(p, p->current);
  if (clip == nullptr || api.referenceTexture == nullptr) return nullptr;
  SyncMovieSound();
  IDirect3DTexture9* texture = nullptr;
  if (p->switched) {
    // The previous clip's last frame stays on screen until the new one has a frame.
    void* previous = Clip(p, p->current - 1);
    // A position above 0 is taken as the sign that the new clip has a frame; only then is the
    // previous one stopped.
    if (PositionOf(clip) > 0 || previous == nullptr) {
      texture = api.referenceTexture(clip);
      if (previous != nullptr && api.stop != nullptr) api.stop(previous);
      p->switched = 0;
    } else {
      texture = api.referenceTexture(previous);
    }
  } else {
    texture = api.referenceTexture(clip);
  }
  // Checked after the texture has been chosen, so a clip that ends in this call still shows its
  // last frame. On an advance, switched makes the following calls go on showing that clip.
  switch (CheckClipEnd(p)) {
    case ClipEnd::kAdvanced: p->switched = 1; break;
    case ClipEnd::kFinished:
      // This is the clip fetched at the top; Advance has already moved current past it.
      if (api.stop != nullptr) api.stop(clip);
      p->playing = 0;
      break;
    default: break;
  }
  return texture;
}

// Mode 0 leaves the clip at once; mode 1 makes the running pass its last, which also ends an
// endless clip; another mode only asks. The result is the slot plus one for a clip added as
// endless, so 3 for slot 2, and 0 for a counted one.
int32_t EndMovieClipLoop(MoviePlayer* p, int32_t mode) {
  if (p == nullptr || Clip(p, p->current) == nullptr) return 0;
  const int32_t current = p->current;
  const bool endless = p->loops[static_cast<size_t>(current)] <= 0;
  if (mode == 0) {
    if (p->playing) {
      SettleSwitch(p);
      if (api.stop != nullptr) api.stop(Clip(p, current));
      Advance(p);
    }
  } else if (mode == 1) {
    p->remaining = 1;
  }
  return endless ? current + 1 : 0;
}

// Gives the index current after the call, which is the old one when the player is not playing. An
// index without a clip is stored and returned too, but finishes the player.
int32_t JumpMovieClip(MoviePlayer* p, int32_t index) {
  if (p == nullptr) return -1;
  void* clip = Clip(p, p->current);
  if (clip == nullptr || !p->playing) return p->current;
  SettleSwitch(p);
  if (api.stop != nullptr) api.stop(clip);
  p->current = index;
  void* next = Clip(p, index);
  if (next == nullptr) {
    p->playing = 0;
    return p->current;
  }
  if (api.getInfo != nullptr) api.getInfo(next, &p->info);
  // The clip may have played before, so it gets its full count back here and is rewound below.
  p->remaining = p->loops[static_cast<size_t>(index)];
  ApplyVolume(p, index);
  if (api.setPosition != nullptr) api.setPosition(next, 0.0);
  if (api.play != nullptr) api.play(next);
  return p->current;
}

// Turns a linear 0 to 10000 into hundredths of a decibel: 5000 gives 2000 x log10(0.5), cut to
// -602. Zero and below are handled apart, as they have no logarithm. A null player means all of
// them.
void SetMovieVolume(MoviePlayer* p, int32_t v) {
  int32_t db;
  if (v <= 0) {
    db = kSilent;
  } else if (v >= 10000) {
    db = 0;
  } else {
    db = static_cast<int32_t>(2000.0 * std::log10(v / 10000.0));
    if (db < kSilent) db = kSilent;
  }
  auto apply = [db](MoviePlayer* q) {
    q->volume = db;
    for (int i = 0; i < kMovieClips; ++i) ApplyVolume(q, i);
  };
  if (p != nullptr) {
    apply(p);
  } else {
    ForEachPlayer(apply);
  }
}

void MuteAllMovies(int on) {
  ForEachPlayer([on](MoviePlayer* p) {
    p->mute = on ? 1 : 0;
    for (int i = 0; i < kMovieClips; ++i) ApplyVolume(p, i);
  });
}

// Pausing stops the current clip and notes its position; resuming seeks there and plays. The two
// belong in pairs, since resuming alone would jump back to an older saved position.
void PauseAllMovies(int on) {
  ForEachPlayer([on](MoviePlayer* p) {
    void* clip = Clip(p, p->current);
    if (clip == nullptr) return;
    if (on) {
      if (api.stop != nullptr) api.stop(clip);
      p->savedPosition = PositionOf(clip);
    } else {
      if (api.setPosition != nullptr) api.setPosition(clip, p->savedPosition);
      if (api.play != nullptr) api.play(clip);
    }
  });
}

// The position is read after the stop, so it cannot move on in between. Then all clips are
// prepared for the reset, not just the current one.
void PreRestoreAllMovies() {
  IDirect3DDevice9* device = GetD3DDevice();
  ForEachPlayer([device](MoviePlayer* p) {
    if (void* clip = Clip(p, p->current)) {
      if (api.stop != nullptr) api.stop(clip);
      p->savedPosition = PositionOf(clip);
    }
    for (void* clip : p->clips)
      if (clip != nullptr && api.preRestore != nullptr) api.preRestore(clip, device);
  });
}

// All clips are restored and given their volume before the current one seeks and plays. A finished
// player has no current clip and stays still.
void RestoreAllMovies() {
  IDirect3DDevice9* device = GetD3DDevice();
  ForEachPlayer([device](MoviePlayer* p) {
    for (int i = 0; i < kMovieClips; ++i) {
      if (p->clips[static_cast<size_t>(i)] == nullptr) continue;
      if (api.restore != nullptr) api.restore(p->clips[static_cast<size_t>(i)], device);
      ApplyVolume(p, i);
    }
    if (void* clip = Clip(p, p->current)) {
      if (api.setPosition != nullptr) api.setPosition(clip, p->savedPosition);
      if (api.play != nullptr) api.play(clip);
    }
  });
}

// Ends a full-screen movie still running before it makes the new one. The name is taken from the
// game folder itself, looping is passed on as -1 passes, and a library that takes no render
// function means failure.
MoviePlayer* PlayFullScreenMovie(const char* name, int loop) {
  StopFullScreenMovie();
  MoviePlayer* p = NewPlayer();
  if (!AddMovieClip(p, Join(nullptr, name).c_str(), loop ? -1 : 1, nullptr) || api.setRenderFunction == nullptr) {
    DestroyMoviePlayer(p);
    return nullptr;
  }
  api.setRenderFunction(p->clips[0], MovieRenderCallback);
  // Zero-filled and freed by DestroyMoviePlayer. Words 0 and 1 hold the picture size, word 2 holds
  // 1, and words 3 and 4 the texture size.
  p->fullScreenInfo = new int32_t[kFullScreenInfoWords]();
  p->fullScreenInfo[0] = static_cast<int32_t>(p->info.width);
  p->fullScreenInfo[1] = static_cast<int32_t>(p->info.height);
  p->fullScreenInfo[2] = 1;
  TextureSize(p, &p->fullScreenInfo[3], &p->fullScreenInfo[4]);
  full_screen = p;
  StartMovie(p);
  return p;
}

void StopFullScreenMovie() {
  if (full_screen == nullptr) return;
  MoviePlayer* p = full_screen;
  // Cleared first, so nothing finds the player while it is being destroyed.
  full_screen = nullptr;
  DestroyMoviePlayer(p);
}

// The poll also does the work: it counts passes and rewinds a looping movie, so it has to be
// called regularly. In the call that sees the last pass end it still gives 0, and the next one
// gives 1.
int IsFullScreenMovieDone() {
  MoviePlayer* p = full_screen;
  if (p == nullptr || p->fullScreenInfo == nullptr) return 1;
  if (Clip(p, p->current) == nullptr || !p->playing) return 1;
  SyncMovieSound();
  CheckClipEnd(p);
  return 0;
}

double GetMoviePosition() {
  if (full_screen == nullptr) return 0.0;
  return PositionOf(Clip(full_screen, full_screen->current));
}

// Unlike MovieRenderCallback it neither begins a scene nor presents, so the caller must have a
// frame open.
void DrawFullScreenMovieFrame() {
  if (GetD3DDevice() == nullptr || full_screen == nullptr || full_screen->fullScreenInfo == nullptr) return;
  if (api.referenceTexture == nullptr || full_screen->clips[0] == nullptr) return;
  const platform::MOVIECREATEINFO& info = full_screen->info;
  DrawCentredQuad(api.referenceTexture(full_screen->clips[0]), info.width, info.height, info.scaleU, info.scaleV);
}

// Shows a picture as a whole frame of its own, from the clear to the present, so it must not be
// entered with a scene open. A null texture is passed over with 0; a missing device gives 1.
int MovieRenderCallback(IDirect3DTexture9* texture, int32_t width, int32_t height, float scale_u, float scale_v) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return 1;
  if (texture == nullptr) return 0;
  d->Clear(0, nullptr, platform::D3DCLEAR_TARGET | platform::D3DCLEAR_ZBUFFER, FrameClearColour, 1.0f, 0);
  d->BeginScene();
  DrawCentredQuad(texture, static_cast<float>(width), static_cast<float>(height), scale_u, scale_v);
  // After the quad, so the bars cover whatever of the picture reaches into them.
  DrawLetterboxBars();
  SetD3DTexture(nullptr);
  d->EndScene();
  PresentFrame(movie_window);
  return 0;
}

}  // namespace kirto
