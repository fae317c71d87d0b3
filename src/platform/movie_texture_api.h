// The interface between the player and its movie library, "MovieTexture.so": a shared
// library of our own on FFmpeg that decodes one clip per handle into a device texture. The
// player loads it at window creation and looks the exports below up by name (C linkage);
// without it the player runs without movies. Everything is called on the main thread: the
// library decodes when it is asked for a position or a texture, and calls a clip's render
// function from inside those calls.
#pragma once

#include <cstdint>

#include "platform/dsound.h"
#include "platform/gfx/d3d9.h"

namespace kirto::platform {

// What MovieTexture_GetInfo fills.
struct MOVIECREATEINFO {
  float width = 0;   // the picture, in pixels
  float height = 0;
  float scaleU = 0;  // the part of the texture the picture covers
  float scaleV = 0;
  double length = 0;  // in seconds, the unit of MovieTexture_GetPosition
};

// The open file MovieTexture_CreateByHandle is handed: a descriptor of the pack and the
// length of the clip's entry, which starts at the offset passed beside it. The library reads
// through a duplicate of the descriptor of its own, never past the entry, so the player
// closes its file as soon as the call returns.
struct MovieTextureFileView {
  int descriptor = -1;
  int64_t size = 0;
};

// Called for each new frame of a clip that has one: (texture, width, height, scale u,
// scale v).
using MovieRenderFunction = int (*)(IDirect3DTexture9*, int32_t, int32_t, float, float);

}  // namespace kirto::platform

extern "C" {
using MovieTexture_CreateFn = void* (*)(kirto::platform::IDirect3DDevice9*, const char16_t* path, int);
using MovieTexture_CreateByHandleFn = void* (*)(kirto::platform::IDirect3DDevice9*, const char16_t* pack_path,
                                                void* file_view, unsigned long offset, int);
using MovieTexture_ReferenceTextureFn = kirto::platform::IDirect3DTexture9* (*)(void*);
using MovieTexture_PreRestoreFn = void (*)(void*, kirto::platform::IDirect3DDevice9*);
using MovieTexture_RestoreFn = bool (*)(void*, kirto::platform::IDirect3DDevice9*);
using MovieTexture_ClipFn = void (*)(void*);  // Destroy, Play, Stop, Pause
using MovieTexture_GetPositionFn = double (*)(void*);
using MovieTexture_SetDoubleFn = void (*)(void*, double);  // SetPosition, SetSpeed
using MovieTexture_SetVolumeFn = void (*)(void*, int);
using MovieTexture_IsPlayingFn = bool (*)(void*);
using MovieTexture_SetRenderFunctionFn = void (*)(void*, kirto::platform::MovieRenderFunction);
using MovieTexture_GetInfoFn = void (*)(void*, kirto::platform::MOVIECREATEINFO*);
// Our own addition: the player's clock (milliseconds), so that a movie keeps the time the
// rest of the player keeps (the virtual clock of the tests included).
using MovieTexture_SetClockFn = void (*)(uint32_t (*)());
// Our own addition: the player's sound device, which clips with sound play through (one
// buffer each). The library keeps a reference until it is handed another device or null;
// null leaves every clip silent.
using MovieTexture_SetSoundFn = void (*)(kirto::platform::IDirectSound8*);
}
