/*
 * Combines the rectangles of two stages into pieces that carry one value per corner. Combine
 * intersects the pieces of list 1 with those of list 2, emits each overlap with the values added
 * and notes it as a hole in both pieces. MergeHoles then joins neighbouring holes, and CutHoles
 * yields what is left around them. New corners take their values bilinearly from the piece they
 * were cut from, so cutting does not move its gradient.
 */
#include "graphics/scene/tile_rects.h"

#include <algorithm>

namespace kirto {
namespace {

// The strict comparison treats rectangles that merely share an edge as apart, so no empty piece
// arises. On success the edges of out are written, but not its values or tile.
bool Overlap(const TileRect& a, const TileRect& b, TileRect* out) {
  float x0 = std::max(a.x0, b.x0), x1 = std::min(a.x1, b.x1);
  float y0 = std::max(a.y0, b.y0), y1 = std::min(a.y1, b.y1);
  if (!(x0 < x1 && y0 < y1)) return false;
  if (out != nullptr) {
    out->x0 = x0;
    out->x1 = x1;
    out->y0 = y0;
    out->y1 = y1;
  }
  return true;
}

}  // namespace

float TileRectValueAt(const TileRect& r, float x, float y) {
  float w = r.x1 - r.x0, h = r.y1 - r.y0;
  float tx = w > 0 ? (x - r.x0) / w : 0.0f;
  float ty = h > 0 ? (y - r.y0) / h : 0.0f;
  float top = r.value[0] + (r.value[1] - r.value[0]) * tx;
  float bottom = r.value[2] + (r.value[3] - r.value[2]) * tx;
  return top + (bottom - top) * ty;
}

TileRect WithValuesFrom(const TileRect& from, float x0, float y0, float x1, float y1) {
  // Copying first carries the tile index over.
  TileRect r = from;
  r.x0 = x0;
  r.y0 = y0;
  r.x1 = x1;
  r.y1 = y1;
  r.value[0] = TileRectValueAt(from, x0, y0);
  r.value[1] = TileRectValueAt(from, x1, y0);
  r.value[2] = TileRectValueAt(from, x0, y1);
  r.value[3] = TileRectValueAt(from, x1, y1);
  return r;
}

void MergeHoles(std::vector<TileRect>* holes) {
  bool merged = true;
  while (merged) {
    // The erase shifts the elements the references point at, so a merge leaves both loops and the
    // scan restarts. The grown hole may also fit one that was passed over before.
    merged = false;
    for (size_t i = 0; i < holes->size() && !merged; ++i) {
      for (size_t j = i + 1; j < holes->size() && !merged; ++j) {
        TileRect& a = (*holes)[i];
        const TileRect& b = (*holes)[j];
        bool columns = a.x0 == b.x0 && a.x1 == b.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
        bool rows = a.y0 == b.y0 && a.y1 == b.y1 && a.x0 <= b.x1 && b.x0 <= a.x1;
        if (!columns && !rows) continue;
        a.x0 = std::min(a.x0, b.x0);
        a.x1 = std::max(a.x1, b.x1);
        a.y0 = std::min(a.y0, b.y0);
        a.y1 = std::max(a.y1, b.y1);
        holes->erase(holes->begin() + static_cast<std::ptrdiff_t>(j));
        merged = true;
      }
    }
  }
}

std::vector<TileRect> CutHoles(const TileRect& r, const std::vector<TileRect>& holes) {
  std::vector<TileRect> pieces{r};
  for (const TileRect& hole : holes) {
    std::vector<TileRect> next;
    for (const TileRect& p : pieces) {
      TileRect cut;
      if (!Overlap(p, hole, &cut)) {
        next.push_back(p);
        continue;
      }
      // Left and right pieces take the full height, top and bottom ones just the cut's width, so
      // they never overlap. A hole 10..20 square in a 0..30 piece leaves columns 0..10 and 20..30
      // and two 10 x 10 blocks.
      if (p.x0 < cut.x0) next.push_back(WithValuesFrom(r, p.x0, p.y0, cut.x0, p.y1));
      if (cut.x1 < p.x1) next.push_back(WithValuesFrom(r, cut.x1, p.y0, p.x1, p.y1));
      if (p.y0 < cut.y0) next.push_back(WithValuesFrom(r, cut.x0, p.y0, cut.x1, cut.y0));
      if (cut.y1 < p.y1) next.push_back(WithValuesFrom(r, cut.x0, cut.y1, cut.x1, p.y1));
    }
    pieces = std::move(next);
  }
  return pieces;
}

void TileRectLists::Combine() {
  // Results are appended, so list 3 must be empty beforehand.
  std::vector<TileRect>& one = lists[0];
  std::vector<TileRect>& two = lists[1];
  std::vector<TileRect>& out = lists[2];
  std::vector<std::vector<TileRect>> holesOne(one.size()), holesTwo(two.size());
  for (size_t i = 0; i < one.size(); ++i) {
    for (size_t j = 0; j < two.size(); ++j) {
      TileRect cut;
      if (!Overlap(one[i], two[j], &cut)) continue;
      TileRect a = WithValuesFrom(one[i], cut.x0, cut.y0, cut.x1, cut.y1);
      TileRect b = WithValuesFrom(two[j], cut.x0, cut.y0, cut.x1, cut.y1);
      TileRect sum = b;
      // Two complete stages give 128 + 128 = 256, capped to 255.
      for (int k = 0; k < 4; ++k) sum.value[k] = std::min(255.0f, a.value[k] + b.value[k]);
      out.push_back(sum);
      holesOne[i].push_back(cut);
      holesTwo[j].push_back(cut);
    }
  }
  auto rest = [&out](const std::vector<TileRect>& list, std::vector<std::vector<TileRect>>& holes) {
    for (size_t i = 0; i < list.size(); ++i) {
      MergeHoles(&holes[i]);
      for (const TileRect& piece : CutHoles(list[i], holes[i])) out.push_back(piece);
    }
  };
  rest(one, holesOne);
  rest(two, holesTwo);
}

}  // namespace kirto
