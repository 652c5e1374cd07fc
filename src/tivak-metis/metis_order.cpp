/*
 * Orders a graph by nested dissection, optionally with its vertices of high degree held back for
 * the end. `dissect` does the work for both variants: each separator starts as a multilevel edge
 * cut, becomes a vertex separator and is then thinned by sweeps. The dense variant runs it on the
 * induced sparse subgraph and translates the result back to the original numbers. All bisections
 * of a run draw from one seeded generator.
 */
#include "tivak-metis/metis_order.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "tivak-metis/separator_sweep.hpp"
#include "tivak-ordering-core/multilevel/bisection.hpp"
#include "tivak-ordering-core/multilevel/node_nd.hpp"
#include "tivak-ordering-core/multilevel/vertex_cover.hpp"
#include "tivak-ordering-core/run_ordering.hpp"

namespace tivak::ordering {
namespace {

constexpr PermutationGuard kGuard{"invalid permutation produced", "invalid permutation produced",
                                  "invalid permutation produced"};
constexpr PermutationGuard kDenseQuotientGuard{"dense-quotient: assembled perm has wrong length",
                                               "dense-quotient: subgraph perm index out of range",
                                               "invalid permutation produced"};

constexpr double kMinDenseThreshold = 40;
constexpr double kDenseFactor = 10;

Permutation dissect(Pattern pattern, const MetisSettings& settings, DissectionCounters& counters) {
  const BisectionSettings bisection{{settings.coarsen_to, settings.matching_ratio},
                                    settings.ntrials,
                                    {settings.fm_passes, settings.imbalance}};
  Rng rng(settings.seed);
  const auto find_separator = [&](const Graph& graph) {
    Labels labels = multilevel_bisection(graph, bisection, refine_edge_cut, rng, counters);
    edge_to_vertex_separator(graph, labels);
    refine_vertex_separator(graph, labels, bisection.fm);
    // `multilevel_bisection` has already counted its own passes; this adds the limit of the
    // separator sweeps, not the number really made.
    counters.fm_passes_allowed += settings.fm_passes;
    return labels;
  };
  return nested_dissection(Graph::from_pattern(std::move(pattern)), settings.leaf_size,
                           find_separator, counters);
}

/// Dissects the sparse vertices; the dense ones follow by rising degree.
Result<Permutation> dissect_dense_quotient(const Pattern& pattern, const MetisSettings& settings,
                                           DissectionCounters& counters) {
  // For 100 vertices the default is 100, and for 9 it is 40, because 10·√9 = 30 lies below the
  // floor. Up to 16 vertices the floor decides.
  const std::uint64_t threshold = settings.dense_threshold.value_or(static_cast<std::uint64_t>(
      std::max(kMinDenseThreshold, std::ceil(kDenseFactor * std::sqrt(pattern.size())))));
  std::vector<int> sparse;
  std::vector<int> dense;
  // A degree equal to the threshold still counts as sparse. Both lists come out ascending, and the
  // position in `sparse` is the vertex's number in the induced subgraph.
  for (int v = 0; v < pattern.size(); ++v) {
    (std::cmp_greater(pattern.degree(v), threshold) ? dense : sparse).push_back(v);
  }
  // The vertex number breaks ties, which makes the order of equal degrees deterministic.
  std::ranges::sort(dense, {}, [&](int v) { return std::pair(pattern.degree(v), v); });

  // The check has to precede the translation below, which uses the entries as unchecked indices
  // into `sparse`.
  auto perm = guarded(dissect(pattern.induced(sparse), settings, counters), sparse.size(),
                      kDenseQuotientGuard);
  if (!perm) return perm;
  // With `sparse` = {0, 2, 5}, the order {2, 0, 1} becomes {5, 0, 2}.
  for (int& v : *perm) v = sparse[v];
  perm->insert(perm->end(), dense.begin(), dense.end());
  return perm;
}

}  // namespace

Result<Ordering> metis_order(const GraphView& view, const MetisSettings& settings) {
  return run_ordering(view, [&](Pattern pattern, OrderingStats& stats) {
    // This path only reads the pattern, since it needs the degrees and an induced copy; the other
    // one gives it away.
    if (settings.dense_quotient) return dissect_dense_quotient(pattern, settings, stats.dissection);
    const std::size_t n = pattern.size();
    return guarded(dissect(std::move(pattern), settings, stats.dissection), n, kGuard);
  });
}

}  // namespace tivak::ordering
