// Draws set up once, their states shared, then rasterized in order: a kept frame's glyph
// quads alternate between a few states that are resolved once for the whole frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/gfx/pipeline.h"

namespace kirto::platform::gfx {

// One primitive after set-up.
struct PreparedPrimitive {
  enum class Kind : uint8_t { kRectangle, kTriangle, kLine } kind = Kind::kRectangle;
  uint32_t state = 0;  // the draw state it is drawn with (see PreparedDraws::AddState)
  int row0 = 0;        // the target rows it may touch, [row0, row1)
  int row1 = 0;
  int col0 = 0;  // kRectangle: its columns, [col0, col1)
  int col1 = 0;
  // kTriangle: the corners top to bottom; kLine: its start and end (1/256 pixel).
  int64_t x[3] = {};
  int64_t y[3] = {};
  // Where the column steps of each slot lie in the store (kNone: none).
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  uint32_t steps_at[kStages] = {kNone, kNone, kNone, kNone};
  uint32_t groups_at[kStages] = {kNone, kNone, kNone, kNone};
  WholeTexelPlan whole;  // kRectangle: its rows through one row kernel, where they go so
  PrimitiveAttributes attrs;
};

// The glyph and sprite quad whose rows go to a row kernel that needs nothing but its plan:
// kept apart from PreparedPrimitive, which is about ten times its size and would be set up
// and read for every glyph quad of a frame.
struct PreparedTexelQuad {
  uint32_t state = 0;
  int row0 = 0;  // its rows, [row0, row1), never empty
  int row1 = 0;
  WholeTexelPlan whole;
};

// A sequence of draws into one target, each with one of a few states, set up once.
class PreparedDraws {
 public:
  void Clear();
  // Resolves a draw state (every setup's target the same); its number for AddDraws.
  uint32_t AddState(const DrawSetup& setup);
  // Sets up the primitives of draws in a state, after those already added. Primitives
  // that are dropped (non-finite or huge coordinates, no area, outside the target) are
  // left out.
  void AddDraws(uint32_t state, const DrawCall* calls, size_t n);
  // After the last AddDraws, before the first Rasterize.
  void Finish();

  size_t size() const { return order_.size(); }

  // Every primitive in order, in the target's rows [from, to).
  void RasterizeAll(int from = 0, int to = INT32_MAX) const;

 private:
  friend class RunBuilder;
  struct State {
    PreparedDraw draw;
    DWORD fvf = 0;
    // The combine of the last one-colour quad set up in this state (quad_diffuse its
    // colour), and the plan of the last glyph or sprite quad of that colour: the quads of a
    // line of text share both.
    bool combined = false;
    bool planned = false;
    uint32_t quad_diffuse = 0;
    PrimitiveAttributes::Combine combine = PrimitiveAttributes::Combine::kFixed;
    uint32_t affine_m[4] = {};
    uint32_t affine_k[4] = {};
    int affine_slot = -1;
    bool affine_identity = false;
    WholeTexelPlan plan;
  };
  std::vector<State> states_;
  size_t state_count_ = 0;  // states_ beyond this are kept for their storage
  std::vector<PreparedPrimitive> prims_;
  std::vector<PreparedTexelQuad> quads_;
  // Every primitive in draw order: an index into prims_, or with kQuad into quads_.
  static constexpr uint32_t kQuad = 0x80000000u;
  std::vector<uint32_t> order_;
  // The attributes of each glyph or sprite quad while it is planned: one set serves them
  // all (a frame's outline quads alternate their states, a run of one quad each).
  PrimitiveAttributes quad_attrs_;
  // The column steps of the scaled quads, and the same in groups, kept from frame to frame:
  // the first *_used_ entries are in use, found by steps_index_ (the rest is storage kept
  // from before); steps_needed_ counts this frame's.
  struct StepsKey {
    int64_t first = 0;  // the u plane at the first column
    int64_t step = 0;
    int64_t count = 0;
    bool groups = false;
    bool operator==(const StepsKey& o) const {
      return first == o.first && step == o.step && count == o.count && groups == o.groups;
    }
  };
  struct StepsHash {
    size_t operator()(const StepsKey& k) const {
      const uint64_t words[3] = {static_cast<uint64_t>(k.first), static_cast<uint64_t>(k.step),
                                 static_cast<uint64_t>(k.count) << 1 | (k.groups ? 1 : 0)};
      return HashWords(words, 3);
    }
  };
  std::vector<ColumnStep> steps_;
  std::vector<ColumnGroup> groups_;
  size_t steps_used_ = 0;
  size_t groups_used_ = 0;
  size_t steps_needed_ = 0;
  std::unordered_map<StepsKey, std::pair<uint32_t, uint32_t>, StepsHash> steps_index_;
  // The steps (and with groups, the groups) of columns [x0, x1) of plane u: their places in
  // the stores.
  void ColumnStepsOf(const Plane& u, int x0, int x1, bool groups, uint32_t* steps_at, uint32_t* groups_at);
  // The bands of rows drawn in turn (see PlanBands): band_rows_ rows each (0: the whole
  // target in one), band b's primitives their numbers in order_ at band_entries_
  // [band_starts_[b], band_starts_[b + 1]).
  int band_rows_ = 0;
  std::vector<uint32_t> band_starts_;
  std::vector<uint32_t> band_entries_;
  std::vector<uint32_t> band_fill_;

  // n entries of a store at its end of use, the store grown where it is short; their index.
  template <typename T>
  static size_t Take(std::vector<T>* store, size_t* used, size_t n) {
    const size_t at = *used;
    if (store->size() < at + n) store->resize(at + n);
    *used = at + n;
    return at;
  }

  void PlanBands();
  // Its rows within [band0, band1).
  void Rasterize(const PreparedPrimitive& p, int band0, int band1) const;
};

}  // namespace kirto::platform::gfx
