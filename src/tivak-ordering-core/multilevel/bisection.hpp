#pragma once

#include <functional>

#include "tivak-ordering-core/multilevel/coarsen.hpp"
#include "tivak-ordering-core/multilevel/fm_refine.hpp"
#include "tivak-ordering-core/ordering.hpp"

namespace tivak::ordering {

struct BisectionSettings {
  CoarseningSettings coarsening;
  int ntrials;    ///< Bisections tried on the coarsest graph.
  FmSettings fm;  ///< For the refinement of those trials.
};

/// Improves a bisection that has just been carried to a finer graph.
using LevelRefiner = std::function<void(const Graph&, Labels&, const FmSettings&)>;

/// Coarsens the graph, bisects the coarsest one, and carries that bisection back level by level.
[[nodiscard]] Labels multilevel_bisection(const Graph& graph, const BisectionSettings& settings,
                                          const LevelRefiner& refine, Rng& rng,
                                          DissectionCounters& counters);

}  // namespace tivak::ordering
