#pragma once
// A grid of spheres sorted cell by cell: cells as wide as the largest pair's reach, so spheres
// that touch lie in the same or neighbouring cells. The order is by layer along the longest
// axis of the set, then by column across it, then along the column, so a layer is one stretch of
// the order (the slabs of the solve are whole layers) and the neighbours of a cell are a few
// short stretches of one column each. Sorting is a stable radix sort: the order depends on the
// positions and the input order alone.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.hpp"

namespace engine::physics_detail {

class BallGrid {
 public:
  void Reserve(std::size_t count);
  // Sorts `points` (centre, radius) into cells of `cell` units.
  void Build(std::span<const Vector4> points, float cell);
  void Clear() { count_ = 0; }

  std::size_t size() const { return count_; }
  // Grid order to input index.
  std::span<const std::uint32_t> order() const { return {order_.data(), count_}; }
  const Vector4& point(std::size_t k) const { return sorted_[k]; }
  // The points in grid order, and four far ones after them (so four may be read from any entry).
  const Vector4* points() const { return sorted_.data(); }
  std::uint32_t layers() const { return layers_; }
  // The first entry of a layer; layerBegin(layers()) is size().
  std::uint32_t layerBegin(std::uint32_t layer) const { return columnStart_[layerColumn_[layer]]; }

  // f(i, begin, end): the entries j in [begin, end) are in the same or a neighbouring cell as
  // entry i, each two entries once, i < j in grid order, for the entries i of layers
  // [first, end); j lies in those layers or in layer `end`.
  template <class F>
  void ForEachNearPair(std::uint32_t first, std::uint32_t end, F&& f) const;
  // f(k) for the entries whose cell lies in the cells the box covers (a superset of the
  // spheres the box meets: the caller tests them), in layers [first, end) only.
  template <class F>
  void ForEachInBox(const Vector3& min, const Vector3& max, F&& f) const {
    ForEachInBox(min, max, 0, layers_, f);
  }
  template <class F>
  void ForEachInBox(const Vector3& min, const Vector3& max, std::uint32_t first, std::uint32_t end, F&& f) const;

 private:
  std::uint32_t CellOf(float v, int axis) const {
    float f = (v - lo_[axis]) * inverse_;
    if (!(f >= 0.f)) f = 0.f;  // below, or not a number
    const float top = static_cast<float>(dims_[axis] - 1);
    return f > top ? dims_[axis] - 1 : static_cast<std::uint32_t>(f);
  }

  std::size_t count_ = 0;
  int axis_[3] = {0, 1, 2};  // the layer axis, the column axis, the axis along a column
  float lo_[3] = {0.f, 0.f, 0.f}, hi_[3] = {0.f, 0.f, 0.f};  // the entries' bounds
  float inverse_ = 1.f;
  std::uint32_t dims_[3] = {1, 1, 1};
  std::uint32_t layers_ = 0;
  std::vector<std::uint32_t> keys_, scratchKeys_, scratchOrder_, order_;
  std::vector<Vector4> sorted_;
  std::vector<std::uint32_t> along_;  // by entry: its cell along the column
  // Columns in order: first entry, layer, place in the layer.
  std::vector<std::uint32_t> columnStart_, columnLayer_, columnAcross_;
  std::vector<std::uint32_t> layerColumn_;  // first column of each layer, and the end
  std::vector<std::uint32_t> counts_;
};

template <class F>
void BallGrid::ForEachNearPair(std::uint32_t first, std::uint32_t end, F&& f) const {
  if (first >= end) return;
  // The four columns after a column: the next across in its layer, and three in the next layer.
  struct Window {
    std::uint32_t lo, hi, stop;
  };
  const std::uint32_t columnsEnd = layerColumn_[end];
  std::uint32_t cursor = 0;  // in the next layer, moves forward as the columns do
  std::uint32_t cursorLayer = ~0u;
  for (std::uint32_t c = layerColumn_[first]; c < columnsEnd; ++c) {
    const std::uint32_t layer = columnLayer_[c], across = columnAcross_[c];
    Window windows[4];
    int count = 0;
    if (c + 1 < columnStart_.size() - 1 && columnLayer_[c + 1] == layer && columnAcross_[c + 1] == across + 1) {
      windows[count++] = {columnStart_[c + 1], columnStart_[c + 1], columnStart_[c + 2]};
    }
    if (layer + 1 < layers_) {
      if (cursorLayer != layer) {
        cursorLayer = layer;
        cursor = layerColumn_[layer + 1];
      }
      const std::uint32_t nextEnd = layerColumn_[layer + 2];
      while (cursor < nextEnd && columnAcross_[cursor] + 1 < across) ++cursor;
      for (std::uint32_t n = cursor; n < nextEnd && columnAcross_[n] <= across + 1; ++n) {
        windows[count++] = {columnStart_[n], columnStart_[n], columnStart_[n + 1]};
      }
    }
    const std::uint32_t stop = columnStart_[c + 1];
    for (std::uint32_t i = columnStart_[c]; i < stop; ++i) {
      const std::uint32_t cell = along_[i];
      std::uint32_t own = i + 1;
      while (own < stop && along_[own] <= cell + 1) ++own;
      if (own > i + 1) f(i, i + 1, own);
      for (int w = 0; w < count; ++w) {
        Window& win = windows[w];
        while (win.lo < win.stop && along_[win.lo] + 1 < cell) ++win.lo;
        if (win.hi < win.lo) win.hi = win.lo;
        while (win.hi < win.stop && along_[win.hi] <= cell + 1) ++win.hi;
        if (win.hi > win.lo) f(i, win.lo, win.hi);
      }
    }
  }
}

template <class F>
void BallGrid::ForEachInBox(const Vector3& min, const Vector3& max, std::uint32_t first, std::uint32_t end, F&& f) const {
  if (count_ == 0 || first >= end) return;
  std::uint32_t from[3], to[3];
  for (int k = 0; k < 3; ++k) {
    const int axis = axis_[k];
    if (!(max[axis] >= lo_[axis]) || !(min[axis] <= hi_[axis])) return;  // beside every entry
    from[k] = CellOf(min[axis], axis);
    to[k] = CellOf(max[axis], axis);
  }
  from[0] = std::max(from[0], first);
  to[0] = std::min(to[0], end - 1);
  if (from[0] > to[0]) return;
  const std::uint64_t columns = std::uint64_t(to[0] - from[0] + 1) * (to[1] - from[1] + 1);
  if (columns > columnStart_.size()) {
    for (std::uint32_t k = layerBegin(from[0]); k < layerBegin(to[0] + 1); ++k) f(k);
    return;
  }
  for (std::uint32_t layer = from[0]; layer <= to[0]; ++layer) {
    for (std::uint32_t c = layerColumn_[layer]; c < layerColumn_[layer + 1]; ++c) {
      if (columnAcross_[c] < from[1]) continue;
      if (columnAcross_[c] > to[1]) break;
      for (std::uint32_t k = columnStart_[c]; k < columnStart_[c + 1]; ++k) {
        if (along_[k] < from[2]) continue;
        if (along_[k] > to[2]) break;
        f(k);
      }
    }
  }
}

}  // namespace engine::physics_detail
