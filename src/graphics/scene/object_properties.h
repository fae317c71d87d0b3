// The setters and getters of graphic objects. Setters do nothing before the graphics
// start-up or without an object; children follow by their AttachFlags (position 0x2, scale
// 0x4, rotation 0x8, alpha 0x10, tint 0x80, centre 0x10000), children first. With the
// accumulate flag an absolute setter adds the change to the accumulators it touches and a
// relative setter the delta; without it an absolute setter zeroes them and a relative
// setter leaves them. Main thread only.
#pragma once

#include <cstdint>

#include "common/geometry.h"
#include "graphics/scene/graphic_object.h"

namespace kirto {

void SetObjectPosition(GraphicObject* object, float x, float y, int acc);
void OffsetObjectPosition(GraphicObject* object, float dx, float dy, int acc);
// Every object after it in its chain, then the object itself; with a referrer index other
// than -1 the delta also goes to that entry's offset pair of the object's referrer list.
void OffsetObjectChain(GraphicObject* object, float dx, float dy, int32_t referrer, int acc);
// Shifts the object so that its centre lands on the screen point.
void MoveObjectCenterTo(GraphicObject* object, float x, float y, int acc);
void SetObjectCenter(GraphicObject* object, float cx, float cy);
void OffsetObjectCenter(GraphicObject* object, float dx, float dy);
void SetObjectScale(GraphicObject* object, float percent, int acc);
void AddObjectScale(GraphicObject* object, float delta, int acc);
void SetObjectScaleXY(GraphicObject* object, float sx, float sy, int acc);
void AddObjectScaleXY(GraphicObject* object, float dx, float dy, int acc);
void SetObjectRotation(GraphicObject* object, float degrees, int acc);
void AddObjectRotation(GraphicObject* object, float delta, int acc);
void SetObjectRotationXYZ(GraphicObject* object, float x, float y, float z, int acc);
void AddObjectRotationXYZ(GraphicObject* object, float dx, float dy, float dz, int acc);
void SetObjectAlpha(GraphicObject* object, int32_t alpha, int acc);
void AddObjectAlpha(GraphicObject* object, int32_t delta, int acc);
void EnableObjectMasterAlpha(GraphicObject* object);
void SetObjectMasterAlpha(GraphicObject* object, int32_t master);
void SetObjectTint(GraphicObject* object, int32_t r, int32_t g, int32_t b, int acc);
void AddObjectTint(GraphicObject* object, int32_t dr, int32_t dg, int32_t db, int acc);
// Ignored for colour polygons.
void SetObjectOffset(GraphicObject* object, int32_t x, int32_t y, int acc);
void SetObjectClipRect(GraphicObject* object, const Rect& clip, int acc);
void AddObjectClipRect(GraphicObject* object, const Rect& delta, int acc);
void SetObjectTextureOrigin(GraphicObject* object, float x, float y);
void AddObjectTextureOrigin(GraphicObject* object, float dx, float dy);
// An amplitude within 0.01 of 0 switches the raster off (the values are still stored).
void SetObjectRaster(GraphicObject* object, float amplitude, float step, int32_t speed, int acc);
void AddObjectRaster(GraphicObject* object, float amplitude, float step, int32_t speed, int acc);
void SetObjectShowBits(GraphicObject* object, int on, uint32_t mask);
// The object moved to the sorted place of its new layer, after the objects of equal
// layer; its new list index (the count for an unlisted object, which is not changed).
int32_t SetObjectLayer(GraphicObject* object, int32_t layer);
// n places within its run of equal layers; 1, or 0 without a listed object of the id.
int MoveObjectInLayer(uint32_t id, int32_t n);
// Other right after the object in its chain; none unlinks the object.
void LinkObjectChain(GraphicObject* object, GraphicObject* other);
// The links of every object of the object's chain, or with none of every listed object.
void ClearObjectChains(GraphicObject* object);
// Adds corner offsets to the object's 256 x 256 mesh cells.
void WarpObjectMesh(GraphicObject* object, const int32_t offsets[8]);

// Pixels written or blended into the object's own graphic at the rectangle shifted by the
// source offset (an unshared graphic; clipped to both graphics).
void WriteRectToObjectGraphic(GraphicObject* object, int32_t x, int32_t y, int32_t width, int32_t rows,
                              const uint32_t* source, int32_t sourceX, int32_t sourceY, int32_t sourceRowBytes);
void BlendRectToObjectGraphic(GraphicObject* object, int32_t x, int32_t y, int32_t width, int32_t rows,
                              const GraphicCacheEntry* source, int32_t sourceX, int32_t sourceY, int32_t op);

// Getters; each output may be null. Missing objects give 0 unless said otherwise.
void GetObjectPosition(const GraphicObject* object, float* x, float* y);
void GetObjectPositionInt(const GraphicObject* object, int32_t* x, int32_t* y);
void GetObjectSize(const GraphicObject* object, int32_t* width, int32_t* height);
float GetObjectScale(const GraphicObject* object);  // -1.0 missing
void GetObjectScaleXY(const GraphicObject* object, float* x, float* y);
float GetObjectRotation(const GraphicObject* object);  // -1.0 missing
void GetObjectRotationXYZ(const GraphicObject* object, float* x, float* y, float* z);
int32_t GetObjectAlpha(const GraphicObject* object);  // -1 missing or before the start-up
void GetObjectTint(const GraphicObject* object, int32_t* r, int32_t* g, int32_t* b);
void GetObjectClipRect(const GraphicObject* object, Rect* clip);
void GetObjectTextureOrigin(const GraphicObject* object, float* x, float* y);
void GetObjectRaster(const GraphicObject* object, float* phase, float* amplitude, float* step, int32_t* speed);
int32_t GetObjectFlags(const GraphicObject* object);  // -1 missing or before the start-up

}  // namespace kirto
