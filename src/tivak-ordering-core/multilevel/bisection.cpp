/*
 * Bisects a graph through a hierarchy of coarser ones, which is consumed from its coarse end as
 * the labels travel back.
 */
#include "tivak-ordering-core/multilevel/bisection.hpp"

#include "tivak-ordering-core/multilevel/initial_partition.hpp"

namespace tivak::ordering {
namespace {

Labels project(const Labels& coarse, const LargeVector<int>& cmap) {
  Labels fine(cmap.size());
  for (std::size_t v = 0; v < cmap.size(); ++v) fine[v] = coarse[cmap[v]];
  return fine;
}

}  // namespace

Labels multilevel_bisection(const Graph& graph, const BisectionSettings& settings,
                            const LevelRefiner& refine, Rng& rng, DissectionCounters& counters) {
  std::vector<CoarseLevel> levels =
      coarsen_hierarchy(graph, settings.coarsening, rng, counters.two_hop_stages);
  ++counters.bisections;
  counters.levels += std::ssize(levels);
  // With 3 trials, 4 levels and 5 passes this adds (3 + 4) · 5 = 35.
  counters.fm_passes_allowed += (settings.ntrials + std::ssize(levels)) * settings.fm.passes;

  // Evaluated anew at each call: after a pop it yields the next finer graph, and at last `graph`
  // itself.
  const auto coarsest = [&]() -> const Graph& {
    return levels.empty() ? graph : levels.back().graph;
  };
  Labels bisection = initial_bisection(coarsest(), settings.ntrials, settings.fm, rng);
  while (!levels.empty()) {
    // Must precede the pop, which destroys the map.
    bisection = project(bisection, levels.back().cmap);
    levels.pop_back();
    refine(coarsest(), bisection, settings.fm);
  }
  return bisection;
}

}  // namespace tivak::ordering
