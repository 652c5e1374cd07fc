#pragma once

#include <cstdint>
#include <vector>

#include "tivak-ordering-core/multilevel/graph.hpp"
#include "tivak-ordering-core/multilevel/rng.hpp"

namespace tivak::ordering {

struct CoarseLevel {
  Graph graph;
  LargeVector<int> cmap;  ///< The coarse vertex of each vertex of the finer graph.
};

struct CoarseningSettings {
  int coarsen_to;                ///< Coarsening stops at this many vertices.
  double matching_ratio = 0.85;  ///< Coarse-to-fine ratio above which two-hop matching is added.
};

/// Contracts a heavy-edge matching, found in random order. If that leaves too many vertices, the
/// single ones that share a neighbour are paired as well, and `two_hop_count` rises by one.
[[nodiscard]] CoarseLevel coarsen_level(const Graph& graph, double matching_ratio, Rng& rng,
                                        std::int64_t& two_hop_count);

/// Ever coarser graphs, until one is small enough or contraction stalls. Empty if the graph is
/// small enough as it is, or stalls at once.
[[nodiscard]] std::vector<CoarseLevel> coarsen_hierarchy(const Graph& graph,
                                                         const CoarseningSettings& settings,
                                                         Rng& rng, std::int64_t& two_hop_count);

}  // namespace tivak::ordering
