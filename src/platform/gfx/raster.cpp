// Triangle and line setup and scan conversion, in exact integer arithmetic on positions
// snapped to 1/256 pixel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "platform/gfx/raster.h"

namespace kirto::platform::gfx {

namespace {

using i128 = __int128;

constexpr int kMaxTexSets = 8;
// Positions beyond this many pixels, or texel coordinates beyond this many texels, are
// dropped with their primitive before any conversion.
constexpr double kMaxPosition = 4194304.0;  // 2^22
constexpr double kMaxTexel = 1048576.0;     // 2^20
constexpr int64_t kMaxGradient = int64_t{1} << 56;

struct Layout {
  UINT diffuse = 0;  // offsets; 0 = absent (position comes first)
  int tex_sets = 0;
  UINT tex[kMaxTexSets] = {};
  int tex_floats[kMaxTexSets] = {};
  UINT size = 0;
};

bool MakeLayout(DWORD fvf, Layout* l) {
  if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW) return false;
  if (fvf & 0x10) return false;  // a normal makes no sense with transformed positions
  UINT off = 16;
  if (fvf & 0x20) off += 4;  // point size
  if (fvf & D3DFVF_DIFFUSE) {
    l->diffuse = off;
    off += 4;
  }
  if (fvf & D3DFVF_SPECULAR) off += 4;
  l->tex_sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  if (l->tex_sets > kMaxTexSets) return false;
  for (int i = 0; i < l->tex_sets; ++i) {
    static constexpr int kFloats[4] = {2, 3, 4, 1};
    l->tex[i] = off;
    l->tex_floats[i] = kFloats[(fvf >> (16 + 2 * i)) & 3];
    off += 4 * static_cast<UINT>(l->tex_floats[i]);
  }
  l->size = off;
  return true;
}

struct Vertex {
  bool ok = false;
  int64_t x = 0;  // 1/256 pixel
  int64_t y = 0;
  uint32_t diffuse = 0xFFFFFFFF;
  float tex[kMaxTexSets][2] = {};
};

// std::llround (halves away from zero) for |v| < 2^62, without the library call: the
// truncation and the fraction left are exact.
int64_t RoundHalfAway(double v) {
  int64_t i = static_cast<int64_t>(v);
  double rest = v - static_cast<double>(i);
  return rest >= 0.5 ? i + 1 : (rest <= -0.5 ? i - 1 : i);
}

float ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}

void DecodeVertex(const Layout& l, const uint8_t* p, Vertex* v) {
  float x = ReadFloat(p), y = ReadFloat(p + 4);
  v->ok = std::isfinite(x) && std::isfinite(y) && std::fabs(x) <= kMaxPosition && std::fabs(y) <= kMaxPosition;
  if (!v->ok) return;
  v->x = RoundHalfAway(static_cast<double>(x) * 256.0);
  v->y = RoundHalfAway(static_cast<double>(y) * 256.0);
  if (l.diffuse != 0) std::memcpy(&v->diffuse, p + l.diffuse, 4);
  for (int i = 0; i < l.tex_sets; ++i) {
    v->tex[i][0] = ReadFloat(p + l.tex[i]);
    v->tex[i][1] = l.tex_floats[i] >= 2 ? ReadFloat(p + l.tex[i] + 4) : 0.0f;
  }
}

// floor(n / d) for d > 0 (in 64 bits where both fit: a division of 128 bits is slow).
i128 FloorDiv(i128 n, i128 d) {
  constexpr i128 kFits = i128{1} << 62;
  if (n > -kFits && n < kFits && d < kFits) {
    int64_t n64 = static_cast<int64_t>(n), d64 = static_cast<int64_t>(d);
    int64_t q = n64 / d64;
    if (n64 % d64 != 0 && n64 < 0) --q;
    return q;
  }
  i128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}
i128 RoundDiv(i128 n, i128 d) {
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return FloorDiv(2 * n + d, 2 * d);
}

int64_t CeilDiv256(int64_t v) { return (v + 255) >> 8; }

// The plane through three attribute values at three positions (D is their doubled area).
bool MakePlane(const Vertex* const v[3], const int64_t a[3], i128 D, Plane* out) {
  i128 dx1 = v[1]->x - v[0]->x, dy1 = v[1]->y - v[0]->y;
  i128 dx2 = v[2]->x - v[0]->x, dy2 = v[2]->y - v[0]->y;
  i128 da1 = a[1] - a[0], da2 = a[2] - a[0];
  i128 nx = da1 * dy2 - da2 * dy1;
  i128 ny = da2 * dx1 - da1 * dx2;
  i128 gx = RoundDiv(nx * (i128{1} << 24), D);
  i128 gy = RoundDiv(ny * (i128{1} << 24), D);
  if (gx > kMaxGradient || gx < -kMaxGradient || gy > kMaxGradient || gy < -kMaxGradient) return false;
  out->gx = static_cast<int64_t>(gx);
  out->gy = static_cast<int64_t>(gy);
  out->a = RoundDiv((static_cast<i128>(a[0]) * D - nx * v[0]->x - ny * v[0]->y) * (i128{1} << 16), D);
  return true;
}

// Along a line: the attribute as a function of the major axis alone.
Plane MakeLinePlane(int64_t a0, int64_t a1, int64_t p0, int64_t p1, bool x_major) {
  i128 dp = p1 - p0, da = a1 - a0;
  Plane pl;
  i128 g = RoundDiv(da * (i128{1} << 24), dp);
  g = std::clamp<i128>(g, -kMaxGradient, kMaxGradient);
  (x_major ? pl.gx : pl.gy) = static_cast<int64_t>(g);
  pl.a = RoundDiv((static_cast<i128>(a0) * dp - da * p0) * (i128{1} << 16), dp);
  return pl;
}

int64_t FloorDiv256(int64_t v) { return v >> 8; }

i128 Area(const Vertex& a, const Vertex& b, const Vertex& c) {
  return static_cast<i128>(b.x - a.x) * (c.y - a.y) - static_cast<i128>(c.x - a.x) * (b.y - a.y);
}

// ceil(x / 256) of the edge a-b (a above b) at height y (all in 1/256 pixel).
int64_t EdgeColumn(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t y) {
  i128 dy = by - ay;
  i128 n = static_cast<i128>(ax) * dy + static_cast<i128>(bx - ax) * (y - ay);
  return static_cast<int64_t>(-FloorDiv(-n, dy * 256));
}

}  // namespace

// Sets up the primitives of a run: the planes of every attribute, the rows and columns
// each covers, the column steps of scaled quads.
class RunBuilder {
 public:
  RunBuilder(PreparedDraws* run, uint32_t state, const Layout& layout)
      : run_(*run), draw_(run->states_[state].draw), state_(state), layout_(layout), quad_attrs_(run->quad_attrs_) {}

  void Strip(const std::vector<Vertex>& v, UINT triangles) {
    if (triangles == 2 && Rectangle(v[0], v[1], v[2], v[3])) return;
    for (UINT i = 0; i < triangles; ++i) Triangle(v[i], v[i + 1], v[i + 2]);
  }

  void Lines(const std::vector<Vertex>& v, UINT lines) {
    for (UINT i = 0; i < lines; ++i) Line(v[2 * i], v[2 * i + 1]);
  }

  // Whether the draws' vertices have a colour and one texture reads a pair of texel
  // coordinates of theirs: the glyph and sprite quads.
  bool ReadsQuadVertices() const {
    const int set = draw_.slots[0].coord_set;
    return draw_.fast && draw_.slot_count == 1 && layout_.diffuse != 0 && set < layout_.tex_sets &&
           layout_.tex_floats[set] >= 2;
  }

  // A quad of such vertices (`stride` apart) that reads one texel a pixel, set up straight
  // from its vertices as Rectangle would set it up, without decoding them for every case;
  // false when it is not such a quad, and then nothing is added.
  bool TexelQuad(const uint8_t* p, UINT stride) {
    Vertex v[4];
    int64_t s[4], t[4];
    const SamplerSlot& sl = draw_.slots[0];
    const UINT diffuse = layout_.diffuse, tex = layout_.tex[sl.coord_set];
    float x[4], y[4], u[4], w[4];
    for (int k = 0; k < 4; ++k, p += stride) {
      x[k] = ReadFloat(p);
      y[k] = ReadFloat(p + 4);
      u[k] = ReadFloat(p + tex);
      w[k] = ReadFloat(p + tex + 4);
      std::memcpy(&v[k].diffuse, p + diffuse, 4);
    }
    auto snap = [&](int k) {
      // Not finite, or far off: the general path drops or draws it.
      if (!(std::fabs(x[k]) <= kMaxPosition) || !(std::fabs(y[k]) <= kMaxPosition)) return false;
      v[k].ok = true;
      v[k].x = RoundHalfAway(static_cast<double>(x[k]) * 256.0);
      v[k].y = RoundHalfAway(static_cast<double>(y[k]) * 256.0);
      const double su = static_cast<double>(u[k]) * sl.texture.width;
      const double sv = static_cast<double>(w[k]) * sl.texture.height;
      if (!(std::fabs(su) <= kMaxTexel) || !(std::fabs(sv) <= kMaxTexel)) return false;
      s[k] = RoundHalfAway(su * 65536.0);
      t[k] = RoundHalfAway(sv * 65536.0);
      return true;
    };
    // A strip whose top right corner shares x and u with the bottom right and y and v with
    // the top left (and the bottom left the other way round), as a sprite's does, has two
    // values of each to snap.
    const bool sides = x[1] == x[3] && u[1] == u[3] && y[1] == y[0] && w[1] == w[0] && x[2] == x[0] &&
                       u[2] == u[0] && y[2] == y[3] && w[2] == w[3];
    if (sides) {
      if (!snap(0) || !snap(3)) return false;
      for (const auto& [k, across, down] : {std::array{1, 3, 0}, std::array{2, 0, 3}}) {
        v[k].ok = true;
        v[k].x = v[across].x;
        s[k] = s[across];
        v[k].y = v[down].y;
        t[k] = t[down];
      }
    } else {
      for (int k = 0; k < 4; ++k)
        if (!snap(k)) return false;
    }
    const bool corners = (v[1].x == v[0].x && v[1].y == v[3].y && v[2].x == v[3].x && v[2].y == v[0].y) ||
                         (v[1].x == v[3].x && v[1].y == v[0].y && v[2].x == v[0].x && v[2].y == v[3].y);
    const Vertex* const quad[4] = {&v[0], &v[1], &v[2], &v[3]};
    if (!corners || !TexelForPixel(quad, s, t, &quad_attrs_)) return false;
    // One texel a pixel at every corner of a rectangle: its texel coordinates lie on one
    // plane, as Rectangle requires.
    int64_t xmin = std::min(v[0].x, v[3].x), xmax = std::max(v[0].x, v[3].x);
    int64_t ymin = std::min(v[0].y, v[3].y), ymax = std::max(v[0].y, v[3].y);
    if (xmin == xmax || ymin == ymax) return true;  // no area
    int64_t col0 = std::max<int64_t>(CeilDiv256(xmin), 0), col1 = std::min<int64_t>(CeilDiv256(xmax), draw_.width);
    int64_t row0 = std::max<int64_t>(CeilDiv256(ymin), 0), row1 = std::min<int64_t>(CeilDiv256(ymax), draw_.height);
    if (col0 >= col1 || row0 >= row1) return true;  // outside the target
    // The plan of the last quad of this colour gives the kernel (TexelForPixel has just
    // made sure the combine is that colour's).
    PreparedDraws::State& st = run_.states_[state_];
    WholeTexelPlan plan;
    const int r0 = static_cast<int>(row0), r1 = static_cast<int>(row1), c0 = static_cast<int>(col0),
              c1 = static_cast<int>(col1);
    const bool planned = st.planned ? ReplanWholeTexelRows(draw_, quad_attrs_, st.plan, r0, r1, c0, c1, &plan)
                                    : PlanWholeTexelRows(draw_, quad_attrs_, r0, r1, c0, c1, &plan);
    if (!planned || plan.kernel == WholeTexelPlan::Kernel::kFinish) return false;
    st.plan = plan;
    st.planned = true;
    run_.order_.push_back(static_cast<uint32_t>(run_.quads_.size()) | PreparedDraws::kQuad);
    run_.quads_.push_back(PreparedTexelQuad{state_, static_cast<int>(row0), static_cast<int>(row1), plan});
    return true;
  }

 private:
  // Texel coordinates of a vertex for a slot, 16 fractional bits; false when out of range.
  bool TexelCoords(const Vertex& v, int slot, int64_t* s, int64_t* t) const {
    const SamplerSlot& sl = draw_.slots[slot];
    float u = 0.0f, w = 0.0f;
    if (sl.coord_set < layout_.tex_sets) {
      u = v.tex[sl.coord_set][0];
      w = v.tex[sl.coord_set][1];
    }
    double su = static_cast<double>(u) * sl.texture.width, sv = static_cast<double>(w) * sl.texture.height;
    if (!std::isfinite(su) || !std::isfinite(sv) || std::fabs(su) > kMaxTexel || std::fabs(sv) > kMaxTexel) return false;
    *s = RoundHalfAway(su * 65536.0);
    *t = RoundHalfAway(sv * 65536.0);
    return true;
  }

  // Magnification or minification from the slot's texel steps per pixel.
  void ChooseFilters(PrimitiveAttributes* a) const {
    for (int s = 0; s < draw_.slot_count; ++s) {
      double ux = static_cast<double>(a->u[s].gx), vx = static_cast<double>(a->v[s].gx);
      double uy = static_cast<double>(a->u[s].gy), vy = static_cast<double>(a->v[s].gy);
      double one = 18446744073709551616.0;  // (2^32)^2: one texel per pixel, squared
      bool minify = std::max(ux * ux + vx * vx, uy * uy + vy * vy) > one;
      a->linear[s] = minify ? draw_.slots[s].min_linear : draw_.slots[s].mag_linear;
    }
  }

  // The planes of a primitive through three of its vertices; false when it is dropped.
  bool Setup(const Vertex* const v[3], i128 D, PrimitiveAttributes* a) const {
    a->constant_diffuse = v[0]->diffuse == v[1]->diffuse && v[0]->diffuse == v[2]->diffuse;
    a->diffuse = v[0]->diffuse;
    if (!a->constant_diffuse) {
      for (int ch = 0; ch < 4; ++ch) {
        int64_t c[3];
        for (int k = 0; k < 3; ++k) c[k] = (v[k]->diffuse >> (8 * ch)) & 0xFF;
        if (!MakePlane(v, c, D, &a->colour[ch])) return false;
      }
    }
    for (int s = 0; s < draw_.slot_count; ++s) {
      int64_t su[3], sv[3];
      for (int k = 0; k < 3; ++k) {
        if (!TexelCoords(*v[k], s, &su[k], &sv[k])) return false;
      }
      if (!MakePlane(v, su, D, &a->u[s]) || !MakePlane(v, sv, D, &a->v[s])) return false;
    }
    ChooseFilters(a);
    ChooseCombine(draw_, a);
    return true;
  }

  // The glyph and sprite quad: one colour, one texture whose texel coordinates move by
  // exactly one texel with each pixel across and down. Its planes are then exact without
  // any division (the plane through three such points is the function itself, which the
  // rounded divisions of Setup give back unchanged), so they are written down directly.
  // s and t are the corners' texel coordinates of slot 0, as TexelCoords gives them.
  bool TexelForPixel(const Vertex* const corners[4], const int64_t s[4], const int64_t t[4], PrimitiveAttributes* a) {
    if (!draw_.fast || draw_.slot_count != 1) return false;
    const Vertex& v0 = *corners[0];
    if (corners[1]->diffuse != v0.diffuse || corners[2]->diffuse != v0.diffuse || corners[3]->diffuse != v0.diffuse)
      return false;
    // s - 256 x and t - 256 y (1/65536 texel against 1/256 pixel) the same at every corner.
    const int64_t cu = s[0] - 256 * v0.x, cv = t[0] - 256 * v0.y;
    for (int k = 1; k < 4; ++k)
      if (s[k] - 256 * corners[k]->x != cu || t[k] - 256 * corners[k]->y != cv) return false;
    a->constant_diffuse = true;
    a->diffuse = v0.diffuse;
    a->u[0] = Plane{static_cast<i128>(cu) * 65536, int64_t{1} << 32, 0};
    a->v[0] = Plane{static_cast<i128>(cv) * 65536, 0, int64_t{1} << 32};
    a->linear[0] = draw_.slots[0].mag_linear;  // one texel a pixel magnifies
    CombineOneColour(a);
    return true;
  }

  // ChooseCombine for a constant colour, which decides it with the state alone: the last
  // colour's choice is kept.
  void CombineOneColour(PrimitiveAttributes* a) {
    PreparedDraws::State& st = run_.states_[state_];
    if (!st.combined || st.quad_diffuse != a->diffuse) {
      ChooseCombine(draw_, a);
      st.combined = true;
      st.planned = false;
      st.quad_diffuse = a->diffuse;
      st.combine = a->combine;
      std::copy(a->affine_m, a->affine_m + 4, st.affine_m);
      std::copy(a->affine_k, a->affine_k + 4, st.affine_k);
      st.affine_slot = a->affine_slot;
      st.affine_identity = a->affine_identity;
      return;
    }
    // What ChooseCombine leaves unwritten is read only under the combine that writes it.
    a->combine = st.combine;
    std::copy(st.affine_m, st.affine_m + 4, a->affine_m);
    std::copy(st.affine_k, st.affine_k + 4, a->affine_k);
    a->affine_slot = st.affine_slot;
    a->affine_identity = st.affine_identity;
  }

  // A new primitive at the end of the run, its attributes left to be filled in.
  PreparedPrimitive& Add(PreparedPrimitive::Kind kind, int64_t row0, int64_t row1) {
    run_.order_.push_back(static_cast<uint32_t>(run_.prims_.size()));
    PreparedPrimitive& p = run_.prims_.emplace_back();
    p.kind = kind;
    p.state = state_;
    p.row0 = static_cast<int>(std::max<int64_t>(row0, 0));
    p.row1 = static_cast<int>(std::min<int64_t>(row1, draw_.height));
    return p;
  }

  // Takes back the primitive Add made last.
  void Drop() {
    run_.prims_.pop_back();
    run_.order_.pop_back();
  }

  // A quad whose four corners make an axis-aligned rectangle, with every attribute on one
  // plane, covers exactly the rectangle's pixels: draw it as one.
  bool Rectangle(const Vertex& v0, const Vertex& v1, const Vertex& v2, const Vertex& v3) {
    if (!v0.ok || !v1.ok || !v2.ok || !v3.ok) return false;
    bool corners = (v1.x == v0.x && v1.y == v3.y && v2.x == v3.x && v2.y == v0.y) ||
                   (v1.x == v3.x && v1.y == v0.y && v2.x == v0.x && v2.y == v3.y);
    if (!corners) return false;
    for (int ch = 0; ch < 4; ++ch) {
      int64_t c0 = (v0.diffuse >> (8 * ch)) & 0xFF, c1 = (v1.diffuse >> (8 * ch)) & 0xFF;
      int64_t c2 = (v2.diffuse >> (8 * ch)) & 0xFF, c3 = (v3.diffuse >> (8 * ch)) & 0xFF;
      if (c3 != c1 + c2 - c0) return false;
    }
    // Slot 0's texel coordinates are kept for TexelForPixel, which reads no other slot.
    const Vertex* const quad[4] = {&v0, &v1, &v2, &v3};
    int64_t s0[4] = {}, t0[4] = {};
    for (int s = 0; s < draw_.slot_count; ++s) {
      int64_t su[4], sv[4];
      for (int k = 0; k < 4; ++k)
        if (!TexelCoords(*quad[k], s, &su[k], &sv[k])) return false;
      if (su[3] != su[1] + su[2] - su[0] || sv[3] != sv[1] + sv[2] - sv[0]) return false;
      if (s == 0) {
        std::memcpy(s0, su, sizeof su);
        std::memcpy(t0, sv, sizeof sv);
      }
    }
    i128 D = Area(v0, v1, v2);
    if (D == 0) return true;  // no area: nothing to draw either way
    int64_t xmin = std::min(v0.x, v3.x), xmax = std::max(v0.x, v3.x);
    int64_t ymin = std::min(v0.y, v3.y), ymax = std::max(v0.y, v3.y);
    int64_t col0 = std::max<int64_t>(CeilDiv256(xmin), 0), col1 = std::min<int64_t>(CeilDiv256(xmax), draw_.width);
    int64_t row0 = std::max<int64_t>(CeilDiv256(ymin), 0), row1 = std::min<int64_t>(CeilDiv256(ymax), draw_.height);
    if (col0 >= col1 || row0 >= row1) return true;  // outside the target
    // Every field the plan reads is written afresh for each quad, so one set of attributes
    // serves them all.
    const bool texel_for_pixel = TexelForPixel(quad, s0, t0, &quad_attrs_);
    if (texel_for_pixel) {
      WholeTexelPlan plan;
      if (PlanWholeTexelRows(draw_, quad_attrs_, static_cast<int>(row0), static_cast<int>(row1), static_cast<int>(col0),
                             static_cast<int>(col1), &plan) &&
          plan.kernel != WholeTexelPlan::Kernel::kFinish) {
        run_.order_.push_back(static_cast<uint32_t>(run_.quads_.size()) | PreparedDraws::kQuad);
        run_.quads_.push_back(PreparedTexelQuad{state_, static_cast<int>(row0), static_cast<int>(row1), plan});
        return true;
      }
    }
    PrimitiveAttributes a;
    if (!texel_for_pixel || !TexelForPixel(quad, s0, t0, &a)) {
      const Vertex* tri[3] = {&v0, &v1, &v2};
      if (!Setup(tri, D, &a)) return false;
      a.constant_diffuse = a.constant_diffuse && v3.diffuse == v0.diffuse;
    }
    PreparedPrimitive& p = Add(PreparedPrimitive::Kind::kRectangle, row0, row1);
    p.col0 = static_cast<int>(col0);
    p.col1 = static_cast<int>(col1);
    if (draw_.fast) {
      // A scaled quad computes each pixel column's texel and weights once for all rows.
      a.columns_x0 = p.col0;
      for (int s = 0; s < draw_.slot_count; ++s) {
        const Plane& u = a.u[s];
        if (!a.linear[s] || u.gy != 0 || a.v[s].gx != 0 || u.gx == int64_t{1} << 32) continue;
        run_.ColumnStepsOf(u, p.col0, p.col1, draw_.kernels != &NarrowKernels(), &p.steps_at[s], &p.groups_at[s]);
      }
    }
    p.attrs = a;
    PlanWholeTexelRows(draw_, p.attrs, p.row0, p.row1, p.col0, p.col1, &p.whole);
    return true;
  }

  void Triangle(const Vertex& p0, const Vertex& p1, const Vertex& p2) {
    if (!p0.ok || !p1.ok || !p2.ok) return;
    i128 D = Area(p0, p1, p2);
    if (D == 0) return;
    const Vertex* tri[3] = {&p0, &p1, &p2};
    PrimitiveAttributes a;
    if (!Setup(tri, D, &a)) return;
    const Vertex* s[3] = {&p0, &p1, &p2};
    std::sort(s, s + 3, [](const Vertex* l, const Vertex* r) { return l->y < r->y; });
    PreparedPrimitive& p = Add(PreparedPrimitive::Kind::kTriangle, CeilDiv256(s[0]->y), CeilDiv256(s[2]->y));
    if (p.row0 >= p.row1) {
      Drop();
      return;
    }
    for (int k = 0; k < 3; ++k) {
      p.x[k] = s[k]->x;
      p.y[k] = s[k]->y;
    }
    p.attrs = a;
  }

  void Line(const Vertex& p0, const Vertex& p1) {
    if (!p0.ok || !p1.ok) return;
    int64_t dx = p1.x - p0.x, dy = p1.y - p0.y;
    if (dx == 0 && dy == 0) return;
    bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    int64_t m0 = x_major ? p0.x : p0.y, m1 = x_major ? p1.x : p1.y;
    PrimitiveAttributes a;
    a.constant_diffuse = p0.diffuse == p1.diffuse;
    a.diffuse = p0.diffuse;
    if (!a.constant_diffuse) {
      for (int ch = 0; ch < 4; ++ch)
        a.colour[ch] = MakeLinePlane((p0.diffuse >> (8 * ch)) & 0xFF, (p1.diffuse >> (8 * ch)) & 0xFF, m0, m1, x_major);
    }
    for (int s = 0; s < draw_.slot_count; ++s) {
      int64_t s0, t0, s1, t1;
      if (!TexelCoords(p0, s, &s0, &t0) || !TexelCoords(p1, s, &s1, &t1)) return;
      a.u[s] = MakeLinePlane(s0, s1, m0, m1, x_major);
      a.v[s] = MakeLinePlane(t0, t1, m0, m1, x_major);
    }
    ChooseFilters(&a);
    ChooseCombine(draw_, &a);
    // Rows it may touch: its pixels lie in the rows nearest to it, within a row of its ends.
    PreparedPrimitive& p = Add(PreparedPrimitive::Kind::kLine, FloorDiv256(std::min(p0.y, p1.y)) - 1,
                               CeilDiv256(std::max(p0.y, p1.y)) + 2);
    if (p.row0 >= p.row1) {
      Drop();
      return;
    }
    p.x[0] = p0.x;
    p.y[0] = p0.y;
    p.x[1] = p1.x;
    p.y[1] = p1.y;
    p.attrs = a;
  }

  PreparedDraws& run_;
  const PreparedDraw& draw_;
  uint32_t state_;
  const Layout& layout_;
  PrimitiveAttributes& quad_attrs_;  // see Rectangle
};

void PreparedDraws::Clear() {
  state_count_ = 0;
  prims_.clear();
  quads_.clear();
  order_.clear();
  // The steps kept from earlier frames go when they have grown well past what a frame
  // needs (a scene of moving pictures makes new ones every frame).
  if (steps_used_ > 4 * steps_needed_ + 65536) {
    steps_index_.clear();
    steps_used_ = 0;
    groups_used_ = 0;
  }
  steps_needed_ = 0;
}

void PreparedDraws::ColumnStepsOf(const Plane& u, int x0, int x1, bool groups, uint32_t* steps_at,
                                  uint32_t* groups_at) {
  const size_t n = static_cast<size_t>(x1 - x0);
  steps_needed_ += n;
  // The steps follow from the first column's position, the step and the count alone.
  const StepsKey key{PlaneAt(u, x0, 0), u.gx, static_cast<int64_t>(n), groups};
  auto found = steps_index_.find(key);
  if (found != steps_index_.end()) {
    *steps_at = found->second.first;
    *groups_at = found->second.second;
    return;
  }
  const size_t at = Take(&steps_, &steps_used_, n);
  BuildColumnSteps(u, x0, x1, steps_.data() + at);
  *steps_at = static_cast<uint32_t>(at);
  *groups_at = PreparedPrimitive::kNone;
  if (groups) {
    const size_t g = Take(&groups_, &groups_used_, (n + 7) / 8);
    BuildColumnGroups(steps_.data() + at, static_cast<int>(n), groups_.data() + g);
    *groups_at = static_cast<uint32_t>(g);
  }
  steps_index_.emplace(key, std::make_pair(*steps_at, *groups_at));
}

uint32_t PreparedDraws::AddState(const DrawSetup& setup) {
  if (state_count_ == states_.size()) states_.emplace_back();
  State& s = states_[state_count_];
  PrepareDraw(setup, &s.draw);
  s.fvf = setup.fvf;
  s.combined = false;
  s.planned = false;
  return static_cast<uint32_t>(state_count_++);
}

void PreparedDraws::AddDraws(uint32_t state, const DrawCall* calls, size_t n) {
  Layout layout;
  if (!MakeLayout(states_[state].fvf, &layout)) return;
  RunBuilder builder(this, state, layout);
  const bool quad_vertices = builder.ReadsQuadVertices();
  static std::vector<Vertex> decoded;  // main thread only; kept to save the allocation
  for (size_t c = 0; c < n; ++c) {
    const DrawCall& call = calls[c];
    if (call.count == 0) continue;
    if (quad_vertices && call.type == D3DPT_TRIANGLESTRIP && call.count == 2 && builder.TexelQuad(call.vertices, call.stride))
      continue;
    const UINT vertex_count = call.type == D3DPT_TRIANGLESTRIP ? call.count + 2 : call.count * 2;
    decoded.resize(vertex_count);
    for (UINT i = 0; i < vertex_count; ++i)
      DecodeVertex(layout, call.vertices + static_cast<size_t>(i) * call.stride, &decoded[i]);
    if (call.type == D3DPT_TRIANGLESTRIP) {
      builder.Strip(decoded, call.count);
    } else {
      builder.Lines(decoded, call.count);
    }
  }
}

void PreparedDraws::Finish() {
  // The stores no longer grow: the column steps can be pointed at.
  for (PreparedPrimitive& p : prims_) {
    for (int s = 0; s < kStages; ++s) {
      if (p.steps_at[s] != PreparedPrimitive::kNone) p.attrs.columns[s] = steps_.data() + p.steps_at[s];
      if (p.groups_at[s] != PreparedPrimitive::kNone) p.attrs.groups[s] = groups_.data() + p.groups_at[s];
    }
  }
  PlanBands();
}

// The target is drawn a band of rows at a time, every primitive over the band in turn, so
// that its rows stay in the cache from the first draw to the last: a frame of 1080 rows is
// larger than the cache, and each picture over it would fetch its rows again. Each pixel
// still meets the draws in their order, so the pixels are the same; a draw that reads the
// target itself is the one exception, and its frame is drawn in one pass.
void PreparedDraws::PlanBands() {
  constexpr size_t kBandBytes = 512 * 1024;
  band_rows_ = 0;
  if (state_count_ > 0) {
    const PreparedDraw& target = states_[0].draw;
    const size_t row_bytes = static_cast<size_t>(std::max(target.width, 1)) * 4;
    const int rows = target.band_rows > 0 ? target.band_rows : std::max(16, static_cast<int>(kBandBytes / row_bytes));
    bool reads_target = false;
    for (size_t s = 0; s < state_count_; ++s) {
      const PreparedDraw& d = states_[s].draw;
      for (int k = 0; k < d.slot_count; ++k) reads_target = reads_target || d.slots[k].texture.texels == target.pixels;
    }
    if (target.band_rows >= 0 && target.height > rows && !reads_target) band_rows_ = rows;
  }
  const size_t bands = band_rows_ > 0 ? static_cast<size_t>((states_[0].draw.height + band_rows_ - 1) / band_rows_) : 1;
  band_starts_.assign(bands + 1, 0);
  if (band_rows_ == 0) {
    band_starts_[1] = static_cast<uint32_t>(order_.size());
    band_entries_.resize(order_.size());
    std::iota(band_entries_.begin(), band_entries_.end(), 0u);
    return;
  }
  // The bands each primitive's rows touch, counted, then the primitives placed in order.
  auto rows_of = [&](uint32_t at, size_t* first, size_t* last) {
    const int r0 = at & kQuad ? quads_[at & ~kQuad].row0 : prims_[at].row0;
    const int r1 = at & kQuad ? quads_[at & ~kQuad].row1 : prims_[at].row1;
    if (r0 >= r1) return false;
    *first = static_cast<size_t>(std::max(r0, 0) / band_rows_);
    *last = std::min(static_cast<size_t>(std::max(r1 - 1, 0) / band_rows_), bands - 1);
    return *first <= *last;
  };
  size_t first = 0, last = 0;
  for (uint32_t at : order_) {
    if (!rows_of(at, &first, &last)) continue;
    for (size_t b = first; b <= last; ++b) ++band_starts_[b + 1];
  }
  for (size_t b = 0; b < bands; ++b) band_starts_[b + 1] += band_starts_[b];
  band_entries_.resize(band_starts_[bands]);
  std::vector<uint32_t>& next = band_fill_;
  next.assign(band_starts_.begin(), band_starts_.end() - 1);
  for (uint32_t i = 0; i < order_.size(); ++i) {
    if (!rows_of(order_[i], &first, &last)) continue;
    for (size_t b = first; b <= last; ++b) band_entries_[next[b]++] = i;
  }
}

void PreparedDraws::Rasterize(const PreparedPrimitive& p, int band0, int band1) const {
  const PreparedDraw& draw = states_[p.state].draw;
  const PrimitiveAttributes& a = p.attrs;
  const int row0 = std::max(p.row0, band0), row1 = std::min(p.row1, band1);
  if (row0 >= row1) return;
  switch (p.kind) {
    case PreparedPrimitive::Kind::kRectangle:
      if (p.whole.kernel != WholeTexelPlan::Kernel::kNone) {
        ShadeWholeTexelRows(draw, &a, p.whole, row0, row1);
      } else {
        ShadeRectangle(draw, a, row0, row1, p.col0, p.col1, p.row0, p.row1);
      }
      return;
    case PreparedPrimitive::Kind::kTriangle:
      for (int row = row0; row < row1; ++row) {
        int64_t y = static_cast<int64_t>(row) * 256;
        int64_t c_long = EdgeColumn(p.x[0], p.y[0], p.x[2], p.y[2], y);
        int64_t c_short = y < p.y[1] ? EdgeColumn(p.x[0], p.y[0], p.x[1], p.y[1], y)
                                     : EdgeColumn(p.x[1], p.y[1], p.x[2], p.y[2], y);
        int64_t col0 = std::max<int64_t>(std::min(c_long, c_short), 0);
        int64_t col1 = std::min<int64_t>(std::max(c_long, c_short), draw.width);
        if (col0 < col1) ShadeSpan(draw, a, row, static_cast<int>(col0), static_cast<int>(col1));
      }
      return;
    case PreparedPrimitive::Kind::kLine:
      break;
  }
  // Pixels whose centres the line passes along its major axis, from its start (included)
  // to its end (left out), each in the row (or column) nearest to the line.
  int64_t dx = p.x[1] - p.x[0], dy = p.y[1] - p.y[0];
  bool x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  int64_t m0 = x_major ? p.x[0] : p.y[0], m1 = x_major ? p.x[1] : p.y[1];
  int64_t n0 = x_major ? p.y[0] : p.x[0], n1 = x_major ? p.y[1] : p.x[1];
  // Major-axis pixels k with k*256 in [m0, m1) (or (m1, m0] going backwards).
  int64_t k0, k1;
  if (m1 > m0) {
    k0 = CeilDiv256(m0);
    k1 = CeilDiv256(m1);
  } else {
    k0 = (m1 >> 8) + 1;
    k1 = (m0 >> 8) + 1;
  }
  int64_t limit_major = x_major ? draw.width : draw.height;
  int64_t limit_minor = x_major ? draw.height : draw.width;
  k0 = std::max<int64_t>(k0, 0);
  k1 = std::min<int64_t>(k1, limit_major);
  if (!x_major) {
    // The major axis runs down the rows.
    k0 = std::max<int64_t>(k0, row0);
    k1 = std::min<int64_t>(k1, row1);
  }
  i128 dm = m1 - m0, dn = n1 - n0;
  int64_t run_start = 0, run_minor = -1;
  auto flush = [&](int64_t end) {
    if (run_minor < 0 || run_minor >= limit_minor || end <= run_start) return;
    if (x_major) {
      if (run_minor >= row0 && run_minor < row1)
        ShadeSpan(draw, a, static_cast<int>(run_minor), static_cast<int>(run_start), static_cast<int>(end));
    } else {
      for (int64_t k = run_start; k < end; ++k)
        ShadeSpan(draw, a, static_cast<int>(k), static_cast<int>(run_minor), static_cast<int>(run_minor) + 1);
    }
  };
  for (int64_t k = k0; k < k1; ++k) {
    // Minor position at this pixel, rounded half up to a pixel.
    i128 num = static_cast<i128>(n0) * dm + dn * (k * 256 - m0) + 128 * dm;
    i128 den = dm * 256;
    if (den < 0) {
      num = -num;
      den = -den;
    }
    int64_t minor = static_cast<int64_t>(FloorDiv(num, den));
    if (minor != run_minor) {
      flush(k);
      run_start = k;
      run_minor = minor;
    }
  }
  flush(k1);
}

void PreparedDraws::RasterizeAll(int from, int to) const {
  const int bands = static_cast<int>(band_starts_.size()) - 1;
  for (int b = 0; b < bands; ++b) {
    const int row0 = std::max(from, band_rows_ > 0 ? b * band_rows_ : 0);
    const int row1 = std::min(to, band_rows_ > 0 ? b * band_rows_ + band_rows_ : INT32_MAX);
    if (row0 >= row1) continue;
    const uint32_t* entries = band_entries_.data() + band_starts_[static_cast<size_t>(b)];
    const size_t n = band_starts_[static_cast<size_t>(b) + 1] - band_starts_[static_cast<size_t>(b)];
    for (size_t e = 0; e < n; ++e) {
      const uint32_t i = entries[e];
      const uint32_t at = order_[i];
      if (!(at & kQuad)) {
        Rasterize(prims_[at], row0, row1);
        continue;
      }
      const PreparedTexelQuad& q = quads_[at & ~kQuad];
      const int r0 = std::max(q.row0, row0), r1 = std::min(q.row1, row1);
      // A glyph's outline is two quads of one rectangle, one after the other.
      if (e + 1 < n && entries[e + 1] == i + 1 && (order_[i + 1] & kQuad)) {
        const PreparedTexelQuad& r = quads_[order_[i + 1] & ~kQuad];
        if (r.row0 == q.row0 && r.row1 == q.row1 &&
            ShadeWholeTexelPair(states_[q.state].draw, q.whole, states_[r.state].draw, r.whole, r0, r1)) {
          ++e;
          continue;
        }
      }
      ShadeWholeTexelRows(states_[q.state].draw, nullptr, q.whole, r0, r1);
    }
  }
}

UINT VertexSize(DWORD fvf) {
  Layout l;
  return MakeLayout(fvf, &l) ? l.size : 0;
}

void DrawPrimitives(const DrawSetup& setup, D3DPRIMITIVETYPE type, UINT count, const uint8_t* vertices, UINT stride) {
  const DrawCall call{type, count, vertices, stride};
  DrawPrimitiveRun(setup, &call, 1);
}

void DrawPrimitiveRun(const DrawSetup& setup, const DrawCall* calls, size_t n) {
  // The state is resolved once for the run: a line of glyphs is a run of small quads.
  static PreparedDraws draws;  // main thread only; kept to save their allocations
  draws.Clear();
  draws.AddDraws(draws.AddState(setup), calls, n);
  draws.Finish();
  draws.RasterizeAll();
}

}  // namespace kirto::platform::gfx
