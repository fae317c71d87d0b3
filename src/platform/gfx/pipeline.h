// The rasterizer and the pixel pipeline of the software device.
//
// Rules: pixel (i, j) has its centre at (i, j); positions are snapped to 1/256 pixel; the
// top-left fill rule decides pixels on edges; attributes are affine over each triangle,
// kept as exact planes rounded once, so that two triangles of one flat quad evaluate the
// same values; texel space is u x W - 0.5 snapped to 1/256 texel. The fast paths are
// chosen per span from the same plane values and give the same pixels as the general path.
#pragma once

#include <cstdint>

#include "platform/gfx/d3d9.h"
#include "platform/gfx/resources.h"
#include "platform/gfx/row_kernels.h"
#include "platform/gfx/shader.h"

namespace kirto::platform::gfx {

constexpr int kStages = 4;

struct StageStates {
  DWORD colorop = D3DTOP_DISABLE;
  DWORD colorarg1 = D3DTA_TEXTURE;
  DWORD colorarg2 = D3DTA_CURRENT;
  DWORD alphaop = D3DTOP_DISABLE;
  DWORD alphaarg1 = D3DTA_TEXTURE;
  DWORD alphaarg2 = D3DTA_CURRENT;
  DWORD texcoordindex = 0;
};

struct SamplerStates {
  DWORD magfilter = D3DTEXF_POINT;
  DWORD minfilter = D3DTEXF_POINT;
  DWORD addressu = D3DTADDRESS_WRAP;
  DWORD addressv = D3DTADDRESS_WRAP;
};

struct TextureView {
  const uint32_t* texels = nullptr;  // rows of width texels; null when nothing is bound
  int width = 0;
  int height = 0;
  bool opaque = false;  // every texel has alpha 255
  uint64_t serial = 0;  // the texels' write serial: equal serials, equal texels
  // The texels' alphas with 32 readable entries past the last (set for the shaders that
  // read alpha alone), else null.
  const uint16_t* alphas = nullptr;
  // Per row, the texels from its left with alpha 255 (null when not known).
  const int32_t* opaque_runs = nullptr;
  // Per row, the span of texels with alpha above 0 (see Surface::VisibleSpans; null when
  // not known).
  const int32_t* visible_spans = nullptr;
  // The texels' alphas as bytes, in rows of width, when every texel with alpha above 0 is
  // white (see Surface::Coverage), else null.
  const uint8_t* coverage = nullptr;
};

// What one draw reads of the device state.
struct DrawSetup {
  Surface* target = nullptr;
  bool blend_enabled = false;
  DWORD src_blend = D3DBLEND_ONE;
  DWORD dest_blend = D3DBLEND_ZERO;
  const ShaderProgram* shader = nullptr;
  StageStates stages[kStages];
  TextureView textures[kStages];
  SamplerStates samplers[kStages];
  DWORD fvf = 0;
  bool fast_paths = true;
  bool wide_kernels = true;  // the 256-bit row kernels where the processor runs them
  int band_rows = 0;         // rows drawn at a time (0: as many as suit the cache, -1: all)
  bool kept_outlines = true;  // see ShadeRectangle
};

// Bytes of one vertex of a pre-transformed format; 0 for any other format.
UINT VertexSize(DWORD fvf);

// Draws triangle strips or line lists; the caller has checked the type, the count and that
// the stride holds a vertex.
void DrawPrimitives(const DrawSetup& setup, D3DPRIMITIVETYPE type, UINT count, const uint8_t* vertices, UINT stride);

// Draws of one setup, in order: the same pixels as a DrawPrimitives for each, with the
// setup resolved once.
struct DrawCall {
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLESTRIP;
  UINT count = 0;
  const uint8_t* vertices = nullptr;
  UINT stride = 0;
};
void DrawPrimitiveRun(const DrawSetup& setup, const DrawCall* calls, size_t n);

// ---- Shared between the rasterizer and the span shader --------------------------------

// An attribute over the target: value at pixel (x, y) = a + gx x + gy y, with 16 more
// fractional bits than the vertex values it was made from.
struct Plane {
  __int128 a = 0;
  int64_t gx = 0;
  int64_t gy = 0;
};

// A hash of n words, for the tables the rasterizer keeps from frame to frame.
inline size_t HashWords(const uint64_t* words, size_t n) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ words[i]) * 0x100000001B3ull + (h >> 29);
  return static_cast<size_t>(h);
}

inline int64_t PlaneAt(const Plane& p, int x, int y) {
  __int128 v = p.a + static_cast<__int128>(p.gx) * x + static_cast<__int128>(p.gy) * y;
  constexpr __int128 kLimit = static_cast<__int128>(1) << 62;
  if (v > kLimit) v = kLimit;
  if (v < -kLimit) v = -kLimit;
  return static_cast<int64_t>(v);
}

// A texture read by the draw: one per sampled stage, in stage order.
struct SamplerSlot {
  int stage = 0;
  int coord_set = 0;
  TextureView texture;
  bool wrap_u = false;
  bool wrap_v = false;
  bool mag_linear = false;
  bool min_linear = false;
};

// The draw's state, resolved once.
struct PreparedDraw {
  Surface* target = nullptr;  // its rows are settled (see Surface::DeferClear) before they are shaded
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  D3DFORMAT target_format = D3DFMT_A8R8G8B8;
  bool force_alpha = false;  // the target has no alpha: it reads 255
  bool quantize = false;     // the target keeps fewer bits than 8 per channel

  enum class Blend { kStore, kAlpha, kPair } blend = Blend::kStore;
  DWORD src_blend = D3DBLEND_ONE;
  DWORD dest_blend = D3DBLEND_ZERO;
  // kPair: blends a row of source pixels into the target.
  void (*blend_row)(const uint32_t* src, uint32_t* dst, int n, uint32_t or_mask, DWORD sf, DWORD df) = nullptr;

  const RowKernels* kernels = nullptr;  // never null once prepared
  int band_rows = 0;                    // see DrawSetup
  bool kept_outlines = true;            // see DrawSetup

  const ShaderProgram* shader = nullptr;
  int stage_count = 0;  // stages before the first disabled one
  StageStates stages[kStages];
  bool stage_textured[kStages] = {};
  int slot_of_stage[kStages] = {-1, -1, -1, -1};
  int textured_stages = 0;

  int slot_count = 0;
  SamplerSlot slots[kStages];
  bool fast = true;
};

// Fills steps[x - x0] for x0 <= x < x1 from a u plane that does not change with y.
void BuildColumnSteps(const Plane& u, int x0, int x1, ColumnStep* steps);

// The attributes of one primitive.
struct PrimitiveAttributes {
  bool constant_diffuse = true;
  uint32_t diffuse = 0xFFFFFFFF;
  Plane colour[4];  // channels b, g, r, a in 8-bit units
  Plane u[kStages];  // per slot, in texels
  Plane v[kStages];
  bool linear[kStages] = {};
  // Per slot, for a scaled quad whose u follows x alone and v follows y alone: the column
  // steps of pixels columns_x0 onward (null otherwise).
  const ColumnStep* columns[kStages] = {};
  const ColumnGroup* groups[kStages] = {};  // the same in groups of eight, for the wide kernels (or null)
  int columns_x0 = 0;

  // How the source colour is made, chosen by ChooseCombine once per primitive.
  enum class Combine { kShader, kDiffuse, kAffine, kFixed } combine = Combine::kFixed;
  // kAffine: one textured stage with a constant diffuse colour gives, per channel (b, g, r,
  // a), round(texel x m / 255) + k.
  uint32_t affine_m[4] = {};
  uint32_t affine_k[4] = {};
  int affine_slot = -1;  // the slot whose samples it reads; -1 when none is read
  bool affine_identity = false;
};

void ChooseCombine(const PreparedDraw& draw, PrimitiveAttributes* attrs);

// Resolves the device state of a draw.
void PrepareDraw(const DrawSetup& setup, PreparedDraw* out);

// Shades pixels x0 <= x < x1 of row y (all inside the target).
void ShadeSpan(const PreparedDraw& draw, const PrimitiveAttributes& attrs, int y, int x0, int x1);

// Shades the rectangle [x0, x1) x [y0, y1) (inside the target) of a primitive that covers
// it whole. Where every texture is read one texel per pixel, or through column steps, the
// rows are done from the texels directly; else span by span.
// Rows [row0, row1) are the primitive's own, when given: a glyph outline through the
// four-texture shader keeps its source from frame to frame (see DrawSetup::kept_outlines).
void ShadeRectangle(const PreparedDraw& draw, const PrimitiveAttributes& attrs, int y0, int y1, int x0, int x1,
                    int row0 = 0, int row1 = 0);

// A rectangle whose one sampled texture is read one whole texel a pixel, from inside it:
// its rows go straight to one row kernel. Made once for a rectangle, it serves any of the
// rectangle's rows, which read the same texels with the same kernel.
struct WholeTexelPlan {
  enum class Kernel : uint8_t { kNone, kFinish, kStore, kCopy, kBlend, kAffineBlend, kCoverage } kernel = Kernel::kNone;
  bool reads = false;  // the kernel reads the target
  int x0 = 0, x1 = 0;  // the rectangle's columns
  int y0 = 0;          // its top row, which reads texel `first`
  size_t first = 0;
  int slot = 0;  // the slot it reads, and the combine's factors (see PrimitiveAttributes)
  uint32_t affine_m[4] = {};
  uint32_t affine_k[4] = {};
  bool by_texels = false;  // the kernel was chosen by what the texels read hold
};
// False when the rectangle [x0, x1) x [y0, y1) of the primitive is not drawn that way.
bool PlanWholeTexelRows(const PreparedDraw& draw, const PrimitiveAttributes& attrs, int y0, int y1, int x0, int x1,
                        WholeTexelPlan* plan);
// The same for a rectangle whose draw and combine (attrs past its planes) are those of a
// rectangle planned before as `like`: its kernel is taken from that plan unless the texels
// chose it.
bool ReplanWholeTexelRows(const PreparedDraw& draw, const PrimitiveAttributes& attrs, const WholeTexelPlan& like,
                          int y0, int y1, int x0, int x1, WholeTexelPlan* plan);
// Rows [y0, y1) of a planned rectangle. Only kFinish reads attrs: the other kernels need
// no more than the plan, and attrs may then be null.
void ShadeWholeTexelRows(const PreparedDraw& draw, const PrimitiveAttributes* attrs, const WholeTexelPlan& plan, int y0,
                         int y1);
// Rows [y0, y1) of two planned glyph quads of one rectangle and colour into one target, the
// first then the second (a glyph's two outline pages), in one pass. False, drawing nothing,
// where they are not such a pair.
bool ShadeWholeTexelPair(const PreparedDraw& first_draw, const WholeTexelPlan& first, const PreparedDraw& second_draw,
                         const WholeTexelPlan& second, int y0, int y1);

}  // namespace kirto::platform::gfx
