/*
 * Turns graphic objects into textured or coloured quads and draws them through one shared vertex
 * template. DrawObjectDirect3D is the centre: it refreshes stale live geometry from the base
 * corners, draws by geometry kind and recurses into the children. Captures and filters work as
 * pairs across the list: a capture redirects the drawing into its texture and suspends the
 * mapping, and its filter, drawn later, undoes both and puts the picture on the screen. The open
 * captures are kept in a list shared by these steps, so a composition must end with
 * CloseOpenCaptures. Thumbnails take the same path with a scale switched on.
 */
#include "graphics/frame/sprite_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/geometry.h"
#include "graphics/effects/movie.h"
#include "graphics/render/device.h"
#include "graphics/render/quad_vertex.h"
#include "graphics/render/render_states.h"
#include "graphics/render/screen_coords.h"
#include "graphics/scene/graphic_cache.h"
#include "graphics/scene/object_create.h"
#include "graphics/scene/object_delete.h"
#include "graphics/scene/object_list.h"

namespace kirto {

using platform::IDirect3DDevice9;
using platform::IDirect3DSurface9;
using platform::IDirect3DTexture9;

// Nonzero lets DrawRasterWave move its phase on; RenderFrame sets it from its update argument and
// RepaintScreen clears it.
uint8_t RasterUpdateFlag = 0;

namespace {

constexpr float kDegreesToRadians = 2.0f * 3.1415925f / 360.0f;

// Captures that redirected the drawing (or suspended the mapping) and whose filter has not
// been drawn yet this frame.
std::vector<GraphicObject*> open_captures;

ObjectState& StateOf(GraphicObject* o, int live) { return live ? o->live : o->frame; }

// Bits 0 and 2 of show must both be set: 5 and 7 are drawn, 1 and 4 are not.
bool Hidden(const ObjectState& s) { return (s.life & (kLifeDeleted | kLifeNotDrawn)) != 0 || (s.show & 5) != 5; }

// Quads the state's arrays really hold, whatever the record's count says.
int32_t QuadsHeld(const GraphicObject* o, const ObjectState& s) {
  // Eight floats make a quad, and the shorter array decides: 24 base floats and 16 work floats
  // hold 2 quads. Without this bound a count larger than the arrays would index past their end.
  size_t n = std::min(s.baseCorners.size(), s.workCorners.size()) / 8;
  if (o->geometry == kGeometryColourQuads) {
    n = std::min(n, s.appliedColours.size() / 4);
  } else {
    n = std::min({n, s.texCoords.size() / 8, s.visible.size()});
  }
  return std::min(static_cast<int32_t>(n), std::clamp(o->quadCount, 0, MaxQuadsOf(o->geometry)));
}

// Mesh points the state's arrays really hold: the count is of points, stored as (x, y)
// and (u, v) pairs, four to a quad's worth of floats.
int32_t PointsHeld(const GraphicObject* o, const ObjectState& s) {
  size_t n = std::min({s.baseCorners.size(), s.workCorners.size(), s.texCoords.size()}) / 2;
  return std::min(static_cast<int32_t>(n), std::clamp(o->quadCount, 0, kPolygonMaskPairs));
}

// The template's first four vertices as one strip of two triangles.
void DrawTemplateQuad(IDirect3DDevice9* d) {
  // The vertices run top left, top right, bottom left, bottom right, so the strip's triangles are
  // 0-1-2 and 1-2-3.
  d->DrawPrimitiveUP(platform::D3DPT_TRIANGLESTRIP, 2, QuadTemplate.data(), sizeof(QuadVertex));
}

// The scaled drawing of thumbnails: every vertex multiplied by the factors, never mapped,
// and no geometry refreshed.
bool scaled = false;
float scale_x = 1.0f, scale_y = 1.0f;

// Fills position and texture coordinates but not the colour, which stays from the last
// SetTemplateColour. The thumbnail scale takes precedence over the mapping.
void PutVertex(int j, float x, float y, float u, float v, int map) {
  QuadVertex& q = QuadTemplate[static_cast<size_t>(j)];
  if (scaled) {
    x *= scale_x;
    y *= scale_y;
  } else if (map) {
    MapLogicalPointToScreen(&x, &y);
  }
  q.x = x;
  q.y = y;
  q.u = u;
  q.v = v;
}

void SetTemplateColour(uint32_t colour, int count = 4) {
  for (int j = 0; j < count; ++j) QuadTemplate[static_cast<size_t>(j)].diffuse = colour;
}

// A null graphic or an index outside its textures gives null. No reference is added, so callers
// must not release the result.
IDirect3DTexture9* GraphicTexture(const GraphicCacheEntry* g, int32_t i) {
  if (g == nullptr || i < 0 || static_cast<size_t>(i) >= g->textures.size()) return nullptr;
  return static_cast<IDirect3DTexture9*>(g->textures[static_cast<size_t>(i)]);
}

// The caller takes the capture out of open_captures first. The kept surface may be null, when the
// drawing was not redirected; the mapping is resumed all the same, because DrawCapture suspended
// it in either case.
void CloseCapture(GraphicObject* capture) {
  IDirect3DDevice9* d = GetD3DDevice();
  auto* kept = static_cast<IDirect3DSurface9*>(capture->keptBackBuffer);
  if (kept != nullptr) {
    if (d != nullptr) d->SetRenderTarget(0, kept);
    kept->Release();
    capture->keptBackBuffer = nullptr;
  }
  ResumeMapping();
}

// A filter that is not drawn (hidden, faded out, marked deleted) still ends its capture
// at its own place in the list: the drawing goes back to the back buffer, and what was
// drawn into the capture is put there as it is, unfiltered.
void CloseCaptureOfFilter(GraphicObject* filter, int live, int map) {
  GraphicObject* p = filter->partner;
  auto open = std::find(open_captures.begin(), open_captures.end(), p);
  if (p == nullptr || open == open_captures.end()) return;
  open_captures.erase(open);
  // Read before CloseCapture, which clears the pointer. Without a redirection the objects went
  // straight to the current target, and there is nothing to put back.
  const bool redirected = p->keptBackBuffer != nullptr;
  CloseCapture(p);
  IDirect3DTexture9* texture = GraphicTexture(p->graphic, 0);
  const ObjectState& ps = StateOf(p, live);
  if (!redirected || texture == nullptr || ps.workCorners.size() < 8 || ps.texCoords.size() < 8) return;
  SetD3DTexture(texture);
  SetBlendState(kBlendKeySprite);
  // Opaque white leaves the captured colours unchanged.
  SetTemplateColour(0xFFFFFFFFu);
  for (int j = 0; j < 4; ++j) {
    // The half pixel lines texels up with pixels, since Direct3D 9 puts pixel centres at whole
    // coordinates: position 100 with corner 0 goes to 99.5.
    PutVertex(j, ps.x + ps.workCorners[static_cast<size_t>(j)] - 0.5f,
              ps.y + ps.workCorners[static_cast<size_t>(4 + j)] - 0.5f, ps.texCoords[static_cast<size_t>(j)],
              ps.texCoords[static_cast<size_t>(4 + j)], map);
  }
  DrawTemplateQuad(GetD3DDevice());
  SetD3DTexture(nullptr);
}

void DrawCapture(GraphicObject* o) {
  IDirect3DDevice9* d = GetD3DDevice();
  // A capture already open this frame (drawn twice) must not suspend the mapping twice.
  if (std::find(open_captures.begin(), open_captures.end(), o) != open_captures.end()) return;
  // A graphic without the target flag cannot be drawn into; the capture then still opens, but the
  // drawing stays on the current target.
  IDirect3DTexture9* texture = (o->graphic != nullptr && (o->graphic->flags & kGraphicTargetMode) != 0)
                                   ? GraphicTexture(o->graphic, 0)
                                   : nullptr;
  if (texture != nullptr && o->keptBackBuffer == nullptr) {
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* back = nullptr;
    if (texture->GetSurfaceLevel(0, &level) == platform::D3D_OK && level != nullptr) {
      if (d->GetRenderTarget(0, &back) == platform::D3D_OK && back != nullptr) {
        // This keeps the reference that GetRenderTarget added; CloseCapture or DrawFilter releases
        // it.
        o->keptBackBuffer = back;
        d->SetRenderTarget(0, level);
        d->Clear(0, nullptr, platform::D3DCLEAR_TARGET | platform::D3DCLEAR_ZBUFFER, FrameClearColour, 1.0f, 0);
      }
      // The device holds the level while it is the target.
      level->Release();
    }
  }
  // The objects up to the filter are drawn unmapped and the mapping is applied once, to the
  // finished picture. Each suspension is matched by one entry in the list, which is what later
  // allows exactly one resume.
  SuspendMapping();
  open_captures.push_back(o);
}

// Shows the partner's texture through the filter's blend state. If the capture was redirected, the
// texture already holds the picture; otherwise, outside a scaled drawing, the picture so far is
// copied into it from the back buffer.
void DrawFilter(GraphicObject* o, int live, int map) {
  IDirect3DDevice9* d = GetD3DDevice();
  GraphicObject* p = o->partner;
  if (p == nullptr) return;
  auto open = std::find(open_captures.begin(), open_captures.end(), p);
  IDirect3DTexture9* texture = GraphicTexture(p->graphic, 0);
  if (p->keptBackBuffer != nullptr) {
    auto* kept = static_cast<IDirect3DSurface9*>(p->keptBackBuffer);
    d->SetRenderTarget(0, kept);
    kept->Release();
    p->keptBackBuffer = nullptr;
    // This wipes what was drawn before the capture opened, leaving the filtered picture to stand
    // alone. CloseCaptureOfFilter has no such clear, so there the earlier drawing stays
    // underneath.
    d->Clear(0, nullptr, platform::D3DCLEAR_TARGET | platform::D3DCLEAR_ZBUFFER, FrameClearColour, 1.0f, 0);
  } else if (texture != nullptr && !scaled) {
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* level = nullptr;
    if (d->GetBackBuffer(0, 0, platform::D3DBACKBUFFER_TYPE_MONO, &back) == platform::D3D_OK && back != nullptr) {
      if (texture->GetSurfaceLevel(0, &level) == platform::D3D_OK && level != nullptr) {
        platform::RECT whole{0, 0, 1024, 640};
        d->StretchRect(back, &whole, level, &whole, platform::D3DTEXF_NONE);
        level->Release();
      }
      back->Release();
    }
  }
  // Only the capture's own suspension is undone: a filter without a drawn capture leaves
  // the mapping as it is.
  if (open != open_captures.end()) {
    open_captures.erase(open);
    ResumeMapping();
  }
  const ObjectState& ps = StateOf(p, live);
  if (texture == nullptr || ps.workCorners.size() < 8 || ps.texCoords.size() < 8) return;
  SetD3DTexture(texture);
  // The blend comes from the filter itself, while colour, position and corners come from its
  // partner.
  SetBlendState(o->kind & kKindBlendKeyMask);
  SetTemplateColour(ps.colour);
  // Scaled, the capture holds the scaled scene in its top-left corner.
  const float fu = scaled ? scale_x : 1.0f, fv = scaled ? scale_y : 1.0f;
  for (int j = 0; j < 4; ++j) {
    PutVertex(j, ps.x + ps.workCorners[static_cast<size_t>(j)] - 0.5f,
              ps.y + ps.workCorners[static_cast<size_t>(4 + j)] - 0.5f, ps.texCoords[static_cast<size_t>(j)] * fu,
              ps.texCoords[static_cast<size_t>(4 + j)] * fv, map);
  }
  DrawTemplateQuad(d);
  SetD3DTexture(nullptr);
}

// The caller sets colour and blend state beforehand. A tile without a texture or marked not
// visible is skipped, and the others are still drawn.
void DrawTiles(GraphicObject* o, ObjectState& s, int map) {
  IDirect3DDevice9* d = GetD3DDevice();
  int32_t quads = QuadsHeld(o, s);
  for (int32_t i = 0; i < quads; ++i) {
    IDirect3DTexture9* texture = GetObjectTexture(o, i);
    if (texture == nullptr || !s.visible[static_cast<size_t>(i)]) continue;
    SetD3DTexture(texture);
    const float* c = &s.workCorners[static_cast<size_t>(i) * 8];
    const float* t = &s.texCoords[static_cast<size_t>(i) * 8];
    for (int j = 0; j < 4; ++j) PutVertex(j, s.x + c[j] - 0.5f, s.y + c[4 + j] - 0.5f, t[j], t[4 + j], map);
    DrawTemplateQuad(d);
  }
}

void DrawMesh(GraphicObject* o, ObjectState& s, int map) {
  IDirect3DTexture9* texture = GetObjectTexture(o, 0);
  if (texture == nullptr) return;
  int32_t points = std::min<int32_t>(PointsHeld(o, s), kQuadTemplateVertices);
  // The strip needs four points; with fewer, vertices left in the template by an earlier drawing
  // would show.
  if (points < 4) return;
  SetBlendState(o->kind & kKindBlendKeyMask);
  SetD3DTexture(texture);
  SetTemplateColour(s.colour, points);
  for (int32_t i = 0; i < points; ++i) {
    // Mesh points are interleaved, x at 2i and y at 2i + 1, unlike tiles, which hold four x and
    // then four y.
    auto k = static_cast<size_t>(i) * 2;
    PutVertex(i, s.x + s.workCorners[k] - 0.5f, s.y + s.workCorners[k + 1] - 0.5f, s.texCoords[k],
              s.texCoords[k + 1], map);
  }
  DrawTemplateQuad(GetD3DDevice());
}

void RefreshGeometry(GraphicObject* o) {
  ObjectState& s = o->live;
  size_t n = std::min(s.baseCorners.size(), s.workCorners.size());
  // The transforms work in place, so they must start from the base corners again: a scale of 50
  // applied twice to the same corners would give 25.
  std::copy_n(s.baseCorners.begin(), n, s.workCorners.begin());
  switch (o->geometry) {
    case kGeometryTiles:
    case kGeometryCapture: BuildTileGeometry(o); break;
    case kGeometryMesh: BuildMeshGeometry(o); break;
    case kGeometryColourQuads: TransformColourQuads(o); break;
    // A filter draws with its partner's corners and has none of its own to build; clearing the
    // flags keeps it from coming back here at each draw.
    case kGeometryFilter: o->dirty &= ~(kDirtyTransform | kDirtyRect); break;
    default: break;
  }
}

}  // namespace

// Scales and then rotates the points in place about the live state's centre. The stride is the
// distance in floats from one point to the next: 1 for separate x and y runs, 2 for interleaved
// pairs. Both dirty flags are cleared at the end, so what depends on kDirtyRect must be built
// before this call.
void TransformObjectPoints(GraphicObject* object, float* xs, float* ys, int32_t count, int32_t stride) {
  ObjectState& s = object->live;
  const float cx = s.centreX, cy = s.centreY;
  if (s.scaleX != 100.0f || s.scaleY != 100.0f) {
    const float fx = s.scaleX / 100.0f, fy = s.scaleY / 100.0f;
    for (int32_t i = 0; i < count; ++i) {
      float& x = xs[static_cast<ptrdiff_t>(i) * stride];
      float& y = ys[static_cast<ptrdiff_t>(i) * stride];
      // With the centre at 100 and a scale of 200, a point at 110 goes to 120.
      x = cx + fx * (x - cx);
      y = cy + fy * (y - cy);
    }
  }
  if (s.rotX != 0.0f || s.rotY != 0.0f) {
    const float tx = s.rotX * kDegreesToRadians, ty = s.rotY * kDegreesToRadians;
    // The sign is reversed here and the formulas below allow for it: with both tilts at zero they
    // would give the same result as the flat rotation in the other branch.
    const float phi = s.rotZ * -6.283185f / 360.0f;
    const float sx = std::sin(tx), cxr = std::cos(tx), sy = std::sin(ty), cyr = std::cos(ty);
    const float sz = std::sin(phi), czr = std::cos(phi);
    for (int32_t i = 0; i < count; ++i) {
      float& x = xs[static_cast<ptrdiff_t>(i) * stride];
      float& y = ys[static_cast<ptrdiff_t>(i) * stride];
      const float dx = x - cx, dy = y - cy;
      const float a = sz * dy - czr * dx;
      const float b = czr * dy + sz * dx;
      float X = -a * cyr;
      float Y = cxr * b + sx * sy * a;
      const float Z = sx * b - cxr * sy * a;
      if (Z != 0.0f) {
        // The picture seen from 10000 pixels in front of the screen.
        const float k = (10000.0f - Z) / 10000.0f;
        X *= k;
        Y *= k;
      }
      x = cx + X;
      y = cy + Y;
    }
  } else if (s.rotZ != 0.0f) {
    const float psi = s.rotZ * kDegreesToRadians;
    const float c = std::cos(psi), sn = std::sin(psi);
    for (int32_t i = 0; i < count; ++i) {
      float& x = xs[static_cast<ptrdiff_t>(i) * stride];
      float& y = ys[static_cast<ptrdiff_t>(i) * stride];
      const float dx = x - cx, dy = y - cy;
      // A positive angle turns anticlockwise on the screen, where y grows downwards: at 90 degrees
      // a point 10 to the right of the centre goes to 10 above it.
      x = cx + c * dx + sn * dy;
      y = cy + c * dy - sn * dx;
    }
  }
  object->dirty &= ~(kDirtyTransform | kDirtyRect);
}

// Offsets and clips are scenario numbers of any size: their sums saturate rather than wrap.
int32_t SaturatedSum(int32_t a, int32_t b) {
  // The sum is made in 64 bits before clamping: INT32_MAX plus 1 stays INT32_MAX.
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, INT32_MIN, INT32_MAX));
}

// With kDirtyRect set, cuts the visible source rectangle and rebuilds the quads from it; without
// it the existing quads are just transformed again. In that second case the work corners must
// already be fresh copies of the base, as RefreshGeometry leaves them.
void BuildTileGeometry(GraphicObject* object) {
  GraphicObject* o = object;
  ObjectState& s = o->live;
  if (o->dirty & kDirtyRect) {
    Rect full{s.offsetX, s.offsetY, SaturatedSum(s.offsetX, o->width), SaturatedSum(s.offsetY, o->height)};
    // The clip is relative to the offset: offset 100, width 200 and a clip from 50 to 400 give 100
    // to 300 and 150 to 500, so the source runs from 150 to 300.
    Rect clip{SaturatedSum(s.offsetX, s.clip.left), SaturatedSum(s.offsetY, s.clip.top),
              SaturatedSum(s.offsetX, s.clip.right), SaturatedSum(s.offsetY, s.clip.bottom)};
    Rect source;
    if (!IntersectRects(full, clip, source) || source.right <= source.left || source.bottom <= source.top) {
      // Nothing is drawn while setUp is 0. The dirty flags stay set, so a later live draw tries
      // again.
      s.setUp = 0;
      return;
    }
    s.setUp = 1;
    s.drawSource = source;
    int32_t quads = 0;
    if (o->graphic != nullptr) {
      EnsureQuadArrays(s, o->geometry, std::max(o->quadCount, o->graphic->tileCount));
      quads = GetGraphicTileQuads(o->graphic, s.offsetX, s.offsetY, source, s.visible, s.baseCorners, s.texCoords);
      quads = std::min(quads, kMaxTileQuads);
    } else {
      // Without a cached graphic the picture is a single quad. Its corners are relative to the
      // offset, its texture coordinates to the whole texture: source left 150, offset 100 and
      // texture width 400 give corner 50 and u 0.375.
      EnsureQuadArrays(s, o->geometry, 1);
      float l = static_cast<float>(int64_t{source.left} - s.offsetX);
      float r = static_cast<float>(int64_t{source.right} - s.offsetX);
      float t = static_cast<float>(int64_t{source.top} - s.offsetY);
      float b = static_cast<float>(int64_t{source.bottom} - s.offsetY);
      // A missing texture size counts as 1, which avoids a division by zero.
      float tw = o->textureWidth > 0 ? static_cast<float>(o->textureWidth) : 1.0f;
      float th = o->textureHeight > 0 ? static_cast<float>(o->textureHeight) : 1.0f;
      const float p[8] = {l, r, l, r, t, t, b, b};
      const float q[8] = {static_cast<float>(source.left) / tw,  static_cast<float>(source.right) / tw,
                          static_cast<float>(source.left) / tw,  static_cast<float>(source.right) / tw,
                          static_cast<float>(source.top) / th,   static_cast<float>(source.top) / th,
                          static_cast<float>(source.bottom) / th, static_cast<float>(source.bottom) / th};
      std::copy(p, p + 8, s.baseCorners.begin());
      std::copy(q, q + 8, s.texCoords.begin());
      s.visible[0] = 1;
      quads = 1;
    }
    if (quads <= 0) {
      s.setUp = 0;
      return;
    }
    o->quadCount = quads;
    size_t n = std::min(s.baseCorners.size(), s.workCorners.size());
    // The base corners have just changed, so the copy made by RefreshGeometry is out of date and
    // must be made again before the transform.
    std::copy_n(s.baseCorners.begin(), n, s.workCorners.begin());
  }
  int32_t quads = QuadsHeld(o, s);
  if (quads <= 0) {
    // With no quads TransformObjectPoints does not run, so its clearing of the flags is done here.
    o->dirty &= ~(kDirtyTransform | kDirtyRect);
    return;
  }
  // Each quad is 4 x then 4 y: the x of point k of quad i is at 8i + k.
  for (int32_t i = 0; i < quads; ++i) {
    float* c = &s.workCorners[static_cast<size_t>(i) * 8];
    TransformObjectPoints(o, c, c + 4, 4, 1);
  }
}

void BuildMeshGeometry(GraphicObject* object) {
  GraphicObject* o = object;
  ObjectState& s = o->live;
  int32_t points = PointsHeld(o, s);
  size_t n = std::min(s.baseCorners.size(), s.workCorners.size());
  std::copy_n(s.baseCorners.begin(), n, s.workCorners.begin());
  if (o->dirty & kDirtyRect) {
    float tw = o->textureWidth > 0 ? static_cast<float>(o->textureWidth) : 1.0f;
    float th = o->textureHeight > 0 ? static_cast<float>(o->textureHeight) : 1.0f;
    for (int32_t i = 0; i < points; ++i) {
      auto k = static_cast<size_t>(i) * 2;
      // Taken from the base corners, before any transform, so the texture turns and stretches with
      // the mesh. An x of 120, an origin of 20 and a width of 200 give u 0.5.
      s.texCoords[k] = (s.baseCorners[k] - s.textureOriginX) / tw;
      s.texCoords[k + 1] = (s.baseCorners[k + 1] - s.textureOriginY) / th;
    }
    s.setUp = 1;
  }
  if (points > 0) {
    TransformObjectPoints(o, s.workCorners.data(), s.workCorners.data() + 1, points, 2);
  } else {
    o->dirty &= ~(kDirtyTransform | kDirtyRect);
  }
}

// The corners are not built here, only transformed from the base; a dirty rectangle just marks the
// state as ready to draw. The flags are cleared again at the end for an object with no quads.
void TransformColourQuads(GraphicObject* object) {
  GraphicObject* o = object;
  ObjectState& s = o->live;
  if (o->dirty & kDirtyRect) {
    o->dirty &= ~kDirtyRect;
    s.setUp = 1;
  }
  int32_t quads = QuadsHeld(o, s);
  for (int32_t i = 0; i < quads; ++i) {
    float* c = &s.workCorners[static_cast<size_t>(i) * 8];
    TransformObjectPoints(o, c, c + 4, 4, 1);
  }
  o->dirty &= ~(kDirtyTransform | kDirtyRect);
}

int32_t GetObjectTextureCount(const GraphicObject* object) {
  if (object == nullptr) return 0;
  switch (ObjectKindClass(object->kind)) {
    case kKindClassPicture: return object->quadCount;
    case kKindClassMovie: return 1;
    default: return 0;
  }
}

IDirect3DTexture9* GetObjectTexture(const GraphicObject* object, int32_t index) {
  if (object == nullptr) return nullptr;
  // Asking the player moves it on from clip to clip, so a movie object asks once a draw.
  if (ObjectKindClass(object->kind) == kKindClassMovie) return index == 0 ? GetMovieTexture(object->movie) : nullptr;
  if (ObjectKindClass(object->kind) != kKindClassPicture) return nullptr;
  if (index < 0 || index >= object->quadCount) return nullptr;
  return GraphicTexture(object->graphic, index);
}

// Repeats one quad over the 1024 x 640 screen along the axes in chainMode. Texture, blend state
// and colour are the caller's to set; corners and uv each hold four x or u values and then four y
// or v values.
void DrawRepeatedTiles(GraphicObject* object, int32_t chainMode, const float* corners, const float* uv, int live,
                       int map) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr || object == nullptr) return;
  ObjectState& s = StateOf(object, live);
  if (s.life & (kLifeDeleted | kLifeNotDrawn)) return;
  const int32_t w = object->width, h = object->height;
  int32_t e = static_cast<int32_t>(s.x), n = 1;
  if ((chainMode & kChainX) && w > 0) {
    e = static_cast<int32_t>(s.x) % w;
    // Starting at or left of the edge leaves no gap: width 300 at x 100 starts at -200 and needs 5
    // columns, -200, 100, 400, 700 and 1000. A negative remainder already starts there.
    if (e > 0) e -= w;
    n = 0;
    for (int32_t x = e; x < 1024; x += w) ++n;
  }
  int32_t f = static_cast<int32_t>(s.y), m = 1;
  if ((chainMode & kChainY) && h > 0) {
    f = static_cast<int32_t>(s.y) % h;
    if (f > 0) f -= h;
    m = 0;
    for (int32_t y = f; y < 640; y += h) ++m;
  }
  for (int32_t row = 0; row < m; ++row) {
    const float fy = static_cast<float>(f + row * h);
    for (int32_t col = 0; col < n; ++col) {
      const float ex = static_cast<float>(e + col * w);
      for (int j = 0; j < 4; ++j) PutVertex(j, ex - 0.5f + corners[j], fy - 0.5f + corners[4 + j], uv[j], uv[4 + j], map);
      DrawTemplateQuad(d);
    }
  }
}

// Draws each pixel row of the tiles with its own sideways shift from a sine, the phase growing by
// rasterStep per row. The caller sets colour and blend state.
void DrawRasterWave(GraphicObject* object, ObjectState& s, int map) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return;
  // A speed of 333 with a step of 0.1 moves the phase on by 1 at each updating draw.
  if (RasterUpdateFlag) s.rasterPhase += static_cast<float>(s.rasterSpeed) * s.rasterStep / 33.3f;
  const float th = object->textureHeight > 0 ? static_cast<float>(object->textureHeight)
                                             : (object->graphic ? static_cast<float>(object->graphic->tileHeight) : 1.0f);
  const float rowV = 1.0f / (th > 0 ? th : 1.0f);
  const float sy = s.scaleY / 100.0f;
  float phase = s.rasterPhase, rowPhase = phase, lastTop = 0;
  bool first = true;
  int32_t quads = QuadsHeld(object, s);
  for (int32_t i = 0; i < quads; ++i) {
    IDirect3DTexture9* texture = GetObjectTexture(object, i);
    if (texture == nullptr || !s.visible[static_cast<size_t>(i)]) continue;
    const float* base = &s.baseCorners[static_cast<size_t>(i) * 8];
    const float* c = &s.workCorners[static_cast<size_t>(i) * 8];
    const float* t = &s.texCoords[static_cast<size_t>(i) * 8];
    // Tiles with the same top edge start from the same phase, so the wave runs unbroken across
    // them; a new top edge goes on from the phase where the tile before it ended. This needs the
    // tiles row by row.
    if (first || base[4] != lastTop) {
      rowPhase = phase;
      lastTop = base[4];
      first = false;
    }
    phase = rowPhase;
    SetD3DTexture(texture);
    const int32_t rows = static_cast<int32_t>(base[6] - base[4]);
    float v = t[4];
    for (int32_t r = 0; r < rows; ++r) {
      const float shift = std::sin(phase) * s.rasterAmplitude - 0.5f;
      const float left = s.x + c[0] + shift, right = s.x + c[1] + shift;
      // Unmapped and at full height a row is exactly one pixel high, so a line is enough.
      // Otherwise each row is a strip sy high: at scale 200, row 3 starts 6 pixels below the top.
      if (!map && sy == 1.0f) {
        const float y = s.y + c[4] + static_cast<float>(r);
        PutVertex(0, left, y, t[0], v, 0);
        PutVertex(1, right, y, t[1], v, 0);
        d->DrawPrimitiveUP(platform::D3DPT_LINELIST, 1, QuadTemplate.data(), sizeof(QuadVertex));
      } else {
        const float y = s.y + c[4] - 0.5f + static_cast<float>(r) * sy;
        PutVertex(0, left, y, t[0], v, map);
        PutVertex(1, right, y, t[1], v, map);
        PutVertex(2, left, y + sy, t[0], v + rowV, map);
        PutVertex(3, right, y + sy, t[1], v + rowV, map);
        DrawTemplateQuad(d);
      }
      v += rowV;
      phase += s.rasterStep;
    }
  }
}

void DrawColourQuads(GraphicObject* object, int live, int map) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr || object == nullptr) return;
  ObjectState& s = StateOf(object, live);
  if (Hidden(s)) return;
  // With no texture bound, the picture comes from the four corner colours of each quad, blended
  // across it.
  SetD3DTexture(nullptr);
  SetBlendState(object->kind & kKindBlendKeyMask);
  const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
  int32_t quads = QuadsHeld(object, s);
  for (int32_t i = 0; i < quads; ++i) {
    const float* c = &s.workCorners[static_cast<size_t>(i) * 8];
    for (int j = 0; j < 4; ++j) {
      PutVertex(j, s.x + c[j], s.y + c[4 + j], us[j], vs[j], map);
      QuadTemplate[static_cast<size_t>(j)].diffuse = s.appliedColours[static_cast<size_t>(i) * 4 + j];
    }
    DrawTemplateQuad(d);
  }
}

// A hidden object takes its children with it, while one that is just transparent or not set up
// still draws them. In both cases a filter must close its capture, or the objects after it would
// go on into the capture's texture.
void DrawObjectDirect3D(GraphicObject* object, int live, int map) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr || object == nullptr) return;
  GraphicObject* o = object;
  ObjectState& s = StateOf(o, live);
  if (Hidden(s)) {
    if (o->geometry == kGeometryFilter) CloseCaptureOfFilter(o, live, map);
    return;
  }
  for (GraphicObject* child : o->children) {
    if (child != nullptr && (child->attach & kAttachDrawnBefore)) DrawObjectDirect3D(child, live, map);
  }
  // The frame copy is drawn with the corners it holds, since RefreshGeometry works on the live
  // state.
  if (live && !scaled && (o->dirty & (kDirtyTransform | kDirtyRect))) RefreshGeometry(o);
  if (s.setUp != 0 && s.alpha > 0) {
    switch (o->geometry) {
      case kGeometryTiles:
        SetTemplateColour(s.colour);
        SetBlendState(o->kind & kKindBlendKeyMask);
        if (s.rasterOn) {
          DrawRasterWave(o, s, map);
        } else {
          DrawTiles(o, s, map);
        }
        break;
      case kGeometryMesh: DrawMesh(o, s, map); break;
      case kGeometryColourQuads: DrawColourQuads(o, live, map); break;
      case kGeometryCapture: DrawCapture(o); break;
      case kGeometryFilter: DrawFilter(o, live, map); break;
      default: break;
    }
  } else if (o->geometry == kGeometryFilter) {
    CloseCaptureOfFilter(o, live, map);
  }
  for (GraphicObject* child : o->children) {
    if (child != nullptr && !(child->attach & kAttachDrawnBefore)) DrawObjectDirect3D(child, live, map);
  }
}

// The former scale is put back afterwards, so the call may stand inside another scaled drawing.
// The scale is shared state that PutVertex reads, and children drawn by the recursion get it too.
void DrawObjectScaled(GraphicObject* object, float fx, float fy) {
  const bool was = scaled;
  const float ox = scale_x, oy = scale_y;
  scaled = true;
  scale_x = fx;
  scale_y = fy;
  DrawObjectDirect3D(object, 1, 0);
  scaled = was;
  scale_x = ox;
  scale_y = oy;
}

// Draws the picture named by the object's second alternative name in its place, at its own size,
// with the object's colour and blend state. The children are still drawn scaled around it, even if
// the substitute cannot be made.
void DrawObjectForThumbnail(GraphicObject* object, float fx, float fy) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr || object == nullptr) return;
  GraphicObject* o = object;
  for (GraphicObject* child : o->children) {
    if (child != nullptr && (child->attach & kAttachDrawnBefore)) DrawObjectScaled(child, fx, fy);
  }
  // The extra byte keeps the name terminated when it fills the whole field.
  char name[kObjectNameSize + 1] = {};
  std::copy_n(o->altNames[1], kObjectNameSize, name);
  GraphicObject* sub = CreateObjectFromName(name, -1, nullptr, 0, 0, nullptr);
  if (sub != nullptr) {
    sub->live.x = sub->live.y = 0;
    sub->dirty |= kDirtyTransform | kDirtyRect;
    // The object itself is not drawn, but its setUp decides below whether the substitute is shown,
    // so it must be up to date.
    if (o->dirty & (kDirtyTransform | kDirtyRect)) RefreshGeometry(o);
    RefreshGeometry(sub);
    const ObjectState& s = o->live;
    ObjectState& ss = sub->live;
    if (s.setUp != 0 && s.alpha > 0 && ss.setUp != 0) {
      SetTemplateColour(s.colour);
      SetBlendState(o->kind & kKindBlendKeyMask);
      const bool was = scaled;
      scaled = false;
      // The substitute stands at the origin, so its tiles are drawn at their own corners.
      DrawTiles(sub, ss, 0);
      scaled = was;
    }
    // The substitute never stood in the list: it goes at once.
    SetD3DTexture(nullptr);
    DestroyObject(sub, 1);
  }
  for (GraphicObject* child : o->children) {
    if (child != nullptr && !(child->attach & kAttachDrawnBefore)) DrawObjectScaled(child, fx, fy);
  }
}

int DrawSceneScaled(int32_t width, int32_t height) {
  IDirect3DDevice9* d = GetD3DDevice();
  if (d == nullptr) return 0;
  d->Clear(0, nullptr, platform::D3DCLEAR_TARGET | platform::D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  d->BeginScene();
  // A thumbnail of 256 x 160 gives 0.25 for both factors.
  const float fx = static_cast<float>(width) * (1.0f / 1024.0f), fy = static_cast<float>(height) / 640.0f;
  const ObjectList& list = LiveObjectList();
  for (int32_t i = 0; i < std::min(list.count, kObjectListSlots); ++i) {
    GraphicObject* o = list.slots[static_cast<size_t>(i)];
    if (o == nullptr) continue;
    // The list is in layer order, so no later object can belong to the thumbnail.
    if (o->layer >= kSystemLayerBand) break;
    if ((o->live.show & 5) != 5) continue;
    if (o->altNames[1][0] != 0) {
      DrawObjectForThumbnail(o, fx, fy);
    } else {
      DrawObjectScaled(o, fx, fy);
    }
  }
  CloseOpenCaptures();
  SetD3DTexture(nullptr);
  d->EndScene();
  return 1;
}

// Closes the newest first, because captures can nest: the second keeps the first one's texture
// surface as its former target, and the first keeps the back buffer. In this order the back buffer
// is the last target set.
void CloseOpenCaptures() {
  while (!open_captures.empty()) {
    GraphicObject* capture = open_captures.back();
    open_captures.pop_back();
    CloseCapture(capture);
  }
}

int32_t OpenCaptureCount() { return static_cast<int32_t>(open_captures.size()); }

}  // namespace kirto
