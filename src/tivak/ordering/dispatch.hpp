#pragma once

#include <span>
#include <vector>

#include "tivak/sparse/pattern.hpp"
#include "tivak/types.hpp"

namespace tivak {

struct FillOrdering {
  std::vector<int> perm;       ///< The vertex at each position.
  OrderingMethod method_used;  ///< `Amd` for a `ScotchND` that found no separator.
};

/// Runs one of the five orderings (not `Auto` or `AutoRace`) on a pattern with both triangles.
[[nodiscard]] Result<FillOrdering> dispatch_ordering(const Pattern& full, OrderingMethod method);

/// Checks that what an ordering returned has n entries, which are the n vertices.
[[nodiscard]] Result<void> check_ordering(std::span<const int> perm, int n);

}  // namespace tivak
