#pragma once

// Right-hand sides that are worked on together are interleaved: one row of all W of them is W
// consecutive numbers. Vector instructions then apply the same operations to each, in its own lane.

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <span>

#include "common/error.hpp"
#include "tivak/dense/vectorised.hpp"

namespace tivak {

/// The most right-hand sides that share one traversal of the factor. A row is then one cache line;
/// with more, the vectors of a mid-sized system leave the cache and the solves become slower.
inline constexpr int kMaxSolveWidth = 8;

/// Writes vectors of n entries, one after the other in `columns`, into the first lanes of n rows.
/// The other lanes become 0.
template <int W>
void interleave(std::span<const double> columns, std::size_t n, double* rows) {
  const std::size_t count = columns.size() / n;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t lane = 0; lane < W; ++lane) {
      rows[i * W + lane] = lane < count ? columns[lane * n + i] : 0.0;
    }
  }
}

/// The way back, for the wanted lanes.
template <int W>
void deinterleave(const double* rows, std::size_t n, std::span<double> columns,
                  std::bitset<W> wanted) {
  const std::size_t count = columns.size() / n;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t lane = 0; lane < W; ++lane) {
      if (lane < count && wanted[lane]) columns[lane * n + i] = rows[i * W + lane];
    }
  }
}

/// Calls `work.operator()<W>()` for the least width W that holds `count` right-hand sides, compiled
/// for the vector instructions that the processor has.
template <int W = 1, class Work>
void with_width_for(int count, const Work& work) {
  if constexpr (W < kMaxSolveWidth) {
    if (count > W) return with_width_for<std::max(4, 2 * W)>(count, work);
  }
  velkin::require(count <= W, "{} right-hand sides do not fit {} lanes", count, W);
  run_vectorised([&work] { work.template operator()<W>(); });
}

/// Splits vectors of n entries into blocks of at most `kMaxSolveWidth`, and calls
/// `work.operator()<W>(block)` for each as `with_width_for` does.
template <class Work>
void for_each_block(std::span<double> columns, std::size_t n, const Work& work) {
  while (!columns.empty()) {
    const auto block = columns.first(std::min(columns.size(), kMaxSolveWidth * n));
    with_width_for(static_cast<int>(block.size() / n),
                   [&]<int W>() { work.template operator()<W>(block); });
    columns = columns.subspan(block.size());
  }
}

}  // namespace tivak
