#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/large_vector.hpp"

namespace tivak::ordering {

/// A vertex with its gain, as one number: a greater gain ranks higher, then a lower vertex.
class RankedVertex {
 public:
  /// Ranks below every vertex.
  RankedVertex() = default;
  RankedVertex(int gain, int vertex)
      : key_(std::int64_t{gain} * (std::int64_t{1} << 32) + static_cast<std::uint32_t>(~vertex)) {}

  [[nodiscard]] int gain() const { return static_cast<int>(key_ >> 32); }
  [[nodiscard]] int vertex() const { return ~static_cast<int>(key_); }

  bool operator==(const RankedVertex&) const = default;
  bool operator<(const RankedVertex& other) const { return key_ < other.key_; }

 private:
  std::int64_t key_ = std::numeric_limits<std::int64_t>::min();
};

/// The best of the vertices 0 … n − 1, as a tournament tree: it is built in linear time, and a
/// change climbs only as far as it alters a winner.
class GainQueue {
 public:
  /// `rank_of(v)` is the `RankedVertex` of v, or the default one to leave v out.
  template <class RankOf>
  void assign(int n, const RankOf& rank_of) {
    leaves_ = n;
    tree_.resize(2 * leaves_);
    for (int v = 0; v < n; ++v) tree_[leaves_ + v] = rank_of(v);
    for (std::size_t node = leaves_; node-- > 1;) {
      tree_[node] = std::max(tree_[2 * node], tree_[2 * node + 1]);
    }
  }

  [[nodiscard]] bool empty() const { return tree_[1] == RankedVertex(); }
  [[nodiscard]] int top() const { return tree_[1].vertex(); }

  void set(int v, RankedVertex rank) {
    for (std::size_t node = leaves_ + v; node > 0 && tree_[node] != rank; node /= 2) {
      tree_[node] = rank;
      rank = std::max(rank, tree_[node ^ 1]);
    }
  }

 private:
  std::size_t leaves_ = 0;
  velkin::LargeVector<RankedVertex> tree_;  ///< The children of node k are 2k and 2k + 1.
};

}  // namespace tivak::ordering
