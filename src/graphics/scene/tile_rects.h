// The rectangle lists of the two-stage tile effect: the pieces each stage adds and their
// combination, where overlapping pieces of the two stages become intersections with
// summed values and the rest of each piece is cut around them.
#pragma once

#include <cstdint>
#include <vector>

namespace kirto {

struct TileRect {
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // screen
  // Corner values: top-left, top-right, bottom-left, bottom-right.
  float value[4] = {};
  int32_t tile = 0;
};

// The value of r at (x, y), interpolated bilinearly from its corners.
float TileRectValueAt(const TileRect& r, float x, float y);
// r with its corner values taken from `from` at r's corners.
TileRect WithValuesFrom(const TileRect& from, float x0, float y0, float x1, float y1);

struct TileRectLists {
  std::vector<TileRect> lists[3];  // stage 1, stage 2, the result
  void Add(int list, const TileRect& r) { lists[list - 1].push_back(r); }
  void Clear() {
    for (auto& l : lists) l.clear();
  }
  // Lists 1 and 2 into list 3: the pieces cover the union without overlap.
  void Combine();
  const std::vector<TileRect>& Result() const { return lists[2]; }
};

// Merges holes with the same left and right edges that overlap or touch vertically, and
// those with the same top and bottom that do so horizontally, until nothing merges.
void MergeHoles(std::vector<TileRect>* holes);
// The pieces of r left when every hole is cut out of it.
std::vector<TileRect> CutHoles(const TileRect& r, const std::vector<TileRect>& holes);

}  // namespace kirto
