// Turning graphic objects into quads: the corner geometry of an object worked out from its
// source rectangle, scale and rotation (recomputed only when the object changed), and the
// per-frame drawing of its tiles, mesh, coloured quads, screen capture or filter through
// the shared quad template. Main thread only; every draw does nothing without a device.
#pragma once

#include <cstdint>

#include "graphics/scene/graphic_object.h"
#include "platform/gfx/d3d9.h"

namespace kirto {

// Chain modes of the repeated drawing.
constexpr int32_t kChainNone = 0;
constexpr int32_t kChainX = 1;
constexpr int32_t kChainY = 2;
constexpr int32_t kChainXY = 3;

// Draws the object and its children from the live state (live 1) or the frame copy (0),
// mapped to the back buffer (map 1) or in logical coordinates (0).
void DrawObjectDirect3D(GraphicObject* object, int live, int map);

// Geometry 0 and 4: source rectangle, tiles, scale and rotation into the working corners.
void BuildTileGeometry(GraphicObject* object);
// Geometry 1: mesh points and their texture coordinates, scale and rotation.
void BuildMeshGeometry(GraphicObject* object);
// Geometry 2: scale and rotation of the corner quads.
void TransformColourQuads(GraphicObject* object);

// Scale and rotation of `count` points about the live state's centre; xs and ys advance
// by `stride` floats. Clears the object's transform and rectangle dirty bits.
void TransformObjectPoints(GraphicObject* object, float* xs, float* ys, int32_t count, int32_t stride);

// One tile repeated across the screen (chain mode bit 0x1) and / or down it (0x2).
void DrawRepeatedTiles(GraphicObject* object, int32_t chainMode, const float* corners, const float* uv, int live,
                       int map);
// The raster wave of geometry 0.
void DrawRasterWave(GraphicObject* object, ObjectState& state, int map);
// Geometry 2.
void DrawColourQuads(GraphicObject* object, int live, int map);

// Class 0 (pictures): the quad count; class 2 (movies): 1; else 0.
int32_t GetObjectTextureCount(const GraphicObject* object);
// Class 0: texture i of the object's graphic; else null (the movie's texture comes with
// the movie player).
platform::IDirect3DTexture9* GetObjectTexture(const GraphicObject* object, int32_t index);

// The scaled drawing of save thumbnails (never mapped, no geometry refreshed): the listed
// objects below the system layers scaled to width x height into the current target; 1.
int DrawSceneScaled(int32_t width, int32_t height);
void DrawObjectScaled(GraphicObject* object, float fx, float fy);
// An object with a "thumb" name draws a substitute made from that name instead.
void DrawObjectForThumbnail(GraphicObject* object, float fx, float fy);

// The raster update flag: set by every frame to its update argument.
extern uint8_t RasterUpdateFlag;

// A capture whose filter was not drawn (hidden, faded out or deleted) still holds the back
// buffer and keeps the mapping suspended: this gives the back buffer back as the render
// target and resumes the mapping. Called at the end of every composed scene.
void CloseOpenCaptures();
// Captures redirected and not yet closed (tests).
int32_t OpenCaptureCount();

}  // namespace kirto
