/*
 * Sorts a set of points into a grid of cells so that points close together lie close together in
 * memory. Build picks the axes by extent, packs each point's cell into one key, radix-sorts the
 * keys and copies the points in that order. Two index levels then sit on top: a layer gives its
 * range of columns, a column its range of sorted points. Only occupied columns are stored, and
 * each Build replaces the previous grid.
 */
#include "engine/physics/detail/ball_grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace engine::physics_detail {

namespace {
// Cells per axis at most, by rank: the key of a cell fits 32 bits. A set spread wider shares
// its outermost cells (more pairs to test, none missed).
constexpr std::uint32_t kMaxCells[3] = {1u << 12, 1u << 10, 1u << 10};
}  // namespace

// With room for count points made here, a Build of up to that many allocates nothing.
void BallGrid::Reserve(std::size_t count) {
  for (auto* v : {&keys_, &scratchKeys_, &scratchOrder_, &order_, &along_, &columnLayer_, &columnAcross_}) {
    v->reserve(count);
  }
  sorted_.reserve(count + 4);
  columnStart_.reserve(count + 1);
  layerColumn_.reserve(kMaxCells[0] + 1);
  counts_.reserve(256);
}

void BallGrid::Build(std::span<const Vector4> points, float cell) {
  count_ = points.size();
  columnStart_.clear();
  columnLayer_.clear();
  columnAcross_.clear();
  layerColumn_.clear();
  if (count_ == 0) {
    layers_ = 0;
    columnStart_.push_back(0);
    layerColumn_.push_back(0);
    return;
  }
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float lo[3] = {kInf, kInf, kInf}, hi[3] = {-kInf, -kInf, -kInf};
  // A NaN coordinate fails both comparisons, so it never moves the bounds.
  for (const Vector4& p : points) {
    for (int k = 0; k < 3; ++k) {
      if (p[k] < lo[k]) lo[k] = p[k];
      if (p[k] > hi[k]) hi[k] = p[k];
    }
  }
  float extent[3];
  for (int k = 0; k < 3; ++k) {
    if (!(lo[k] <= hi[k])) lo[k] = hi[k] = 0.f;  // nothing finite
    lo_[k] = lo[k];
    hi_[k] = hi[k];
    extent[k] = hi[k] - lo[k];
  }
  // Layers along the longest axis, columns along the next.
  axis_[0] = 0, axis_[1] = 1, axis_[2] = 2;
  // Insertion sort, longest first; extents 2, 9, 5 give axes 1, 2, 0, and ties keep the lower axis
  // first.
  for (int i = 1; i < 3; ++i) {
    for (int j = i; j > 0 && extent[axis_[j]] > extent[axis_[j - 1]]; --j) std::swap(axis_[j], axis_[j - 1]);
  }
  inverse_ = 1.f / cell;
  for (int k = 0; k < 3; ++k) {
    const int axis = axis_[k];
    const float cells = std::floor(extent[axis] * inverse_) + 1.f;
    // Compared as a float before the cast, since converting a value too large for the integer is
    // undefined.
    dims_[axis] = cells < static_cast<float>(kMaxCells[k]) ? static_cast<std::uint32_t>(cells) : kMaxCells[k];
  }
  const std::uint32_t across = dims_[axis_[1]], along = dims_[axis_[2]];
  keys_.resize(count_);
  order_.resize(count_);
  std::uint32_t top = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    const Vector4& p = points[i];
    // With across 3 and along 4, cell (2, 1, 3) gets key (2 * 3 + 1) * 4 + 3 = 31.
    const std::uint32_t key =
        (CellOf(p[axis_[0]], axis_[0]) * across + CellOf(p[axis_[1]], axis_[1])) * along + CellOf(p[axis_[2]], axis_[2]);
    keys_[i] = key;
    order_[i] = static_cast<std::uint32_t>(i);
    top = std::max(top, key);
  }
  // Radix sort by bytes, stable: equal cells keep the input order.
  scratchKeys_.resize(count_);
  scratchOrder_.resize(count_);
  counts_.resize(256);
  // Only the bytes the largest key uses are sorted: a top of 300 takes two passes, 0 none.
  for (int shift = 0; shift < static_cast<int>(std::bit_width(top)); shift += 8) {
    std::fill(counts_.begin(), counts_.end(), 0u);
    for (std::size_t i = 0; i < count_; ++i) ++counts_[(keys_[i] >> shift) & 255u];
    std::uint32_t at = 0;
    for (std::uint32_t& c : counts_) {
      const std::uint32_t n = c;
      c = at;
      at += n;
    }
    for (std::size_t i = 0; i < count_; ++i) {
      const std::uint32_t slot = counts_[(keys_[i] >> shift) & 255u]++;
      scratchKeys_[slot] = keys_[i];
      scratchOrder_[slot] = order_[i];
    }
    keys_.swap(scratchKeys_);
    order_.swap(scratchOrder_);
  }
  sorted_.resize(count_);
  along_.resize(count_);
  constexpr float kFar = 1e30f;  // never near anything
  for (int pad = 0; pad < 4; ++pad) sorted_.emplace_back(kFar, kFar, kFar, 0.f);
  std::uint32_t column = ~0u;
  for (std::size_t k = 0; k < count_; ++k) {
    sorted_[k] = points[order_[k]];
    // Undoes the packing: key 31 gives 31 % 4 = 3 along and column 7, which is layer 2, across 1.
    along_[k] = keys_[k] % along;
    const std::uint32_t c = keys_[k] / along;
    if (c != column) {
      column = c;
      columnStart_.push_back(static_cast<std::uint32_t>(k));
      columnLayer_.push_back(c / across);
      columnAcross_.push_back(c % across);
    }
  }
  // The closing entry lets the last column end where a next one would start.
  columnStart_.push_back(static_cast<std::uint32_t>(count_));
  layers_ = dims_[axis_[0]];
  layerColumn_.resize(layers_ + 1);
  std::uint32_t c = 0;
  const std::uint32_t columns = static_cast<std::uint32_t>(columnLayer_.size());
  // An empty layer gets the same start as the next: columns in layers 0, 0, 2 of three give 0, 2,
  // 2, 3.
  for (std::uint32_t layer = 0; layer <= layers_; ++layer) {
    while (c < columns && columnLayer_[c] < layer) ++c;
    layerColumn_[layer] = c;
  }
}

}  // namespace engine::physics_detail
