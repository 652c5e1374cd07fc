#pragma once

#include "tivak-ordering-core/multilevel/fm_refine.hpp"
#include "tivak-ordering-core/multilevel/rng.hpp"

namespace tivak::ordering {

/// Grows part 0 breadth first from a random vertex, until it weighs `target` or its component is
/// used up.
[[nodiscard]] Labels grow_bfs(const Graph& graph, int target, Rng& rng);

/// Like `grow_bfs`, but always takes the vertex that is most heavily joined to part 0. The first
/// vertex is taken whatever the target.
[[nodiscard]] Labels grow_greedy(const Graph& graph, int target, Rng& rng);

/// The first of the smallest cuts among `ntrials` refined bisections, grown greedily and breadth
/// first in turn. Without a trial, everything is in part 0.
[[nodiscard]] Labels initial_bisection(const Graph& graph, int ntrials, const FmSettings& fm,
                                       Rng& rng);

}  // namespace tivak::ordering
