#pragma once

#include <array>
#include <span>
#include <vector>

#include "tivak/sparse/pattern.hpp"

namespace tivak {

/// A graph in which each likely 2x2 pivot is one vertex. The pairs are numbered first.
struct PairCompression {
  std::vector<int> map;                   ///< The compressed vertex of each index.
  std::vector<std::array<int, 2>> pairs;  ///< The smaller index first.
  std::vector<int> singles;

  [[nodiscard]] int size() const { return static_cast<int>(pairs.size() + singles.size()); }

  /// The one or two indices that a compressed vertex stands for.
  [[nodiscard]] std::span<const int> members(int vertex) const {
    if (vertex < std::ssize(pairs)) return pairs[vertex];
    return {&singles[vertex - pairs.size()], 1};
  }
};

/// Cuts the cycles and paths of a matching into pairs. An index without a partner has a negative
/// one.
[[nodiscard]] PairCompression ldlt_compress(std::span<const int> partner);

/// The graph of the compressed vertices, without diagonal. Both patterns hold both triangles.
[[nodiscard]] Pattern compressed_pattern(const Pattern& full, const PairCompression& compression);

/// The order of the indices that an order of the compressed vertices stands for.
[[nodiscard]] std::vector<int> expand_order(std::span<const int> order,
                                            const PairCompression& compression);

}  // namespace tivak
