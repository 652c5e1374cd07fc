/*
 * Orders a graph by nested dissection, on the class graph if compression pays off and on the full
 * pattern otherwise. `run_ordering` supplies the pattern and the statistics, `dissect` does the
 * work on either graph, and a compressed result is expanded to the original vertices at the end.
 */
#include "tivak-scotch/scotch_order.hpp"

#include <utility>

#include "tivak-ordering-core/multilevel/bisection.hpp"
#include "tivak-ordering-core/multilevel/node_nd.hpp"
#include "tivak-ordering-core/run_ordering.hpp"
#include "tivak-scotch/compress.hpp"
#include "tivak-scotch/vertex_separator.hpp"

namespace tivak::ordering {
namespace {

constexpr PermutationGuard kGuard{"nested dissection produced invalid permutation",
                                  "nested dissection produced invalid permutation",
                                  "nested dissection produced duplicate position"};

Permutation dissect(Graph whole, const ScotchSettings& settings, DissectionCounters& counters) {
  const BisectionSettings bisection{
      {settings.coarsen_to}, settings.ntrials, {settings.fm_passes, settings.imbalance}};
  // One generator serves all separators, so each bisection depends on the draws made before it.
  Rng rng(settings.seed);
  const auto multilevel_separator = [&](const Graph& graph) {
    Labels labels = multilevel_bisection(graph, bisection, refine_band, rng, counters);
    // The bisection has only two parts; this step creates the separator that the next one refines.
    boundary_separator(graph, labels);
    refine_separator(graph, labels, bisection.fm, settings.fm_moves);
    return labels;
  };
  return nested_dissection(std::move(whole), settings.leaf_size, multilevel_separator, counters);
}

}  // namespace

Result<Ordering> scotch_order(const GraphView& view, const ScotchSettings& settings) {
  return run_ordering(view, [&](Pattern pattern, OrderingStats& stats) {
    DissectionCounters& counters = stats.dissection;
    auto compressed =
        settings.use_compression ? compress_graph(pattern, settings.compress_ratio) : std::nullopt;
    if (!compressed) {
      // Read before the pattern is moved away in the next statement.
      const std::size_t n = pattern.size();
      return guarded(dissect(Graph::from_pattern(std::move(pattern)), settings, counters), n,
                     kGuard);
    }
    const int classes = compressed->graph.size();
    counters.merged_vertices = pattern.size() - classes;
    // No `guarded` here, since `expand_permutation` checks the class order itself. Only `graph` is
    // moved from, so `class_of` is still intact.
    return expand_permutation(dissect(std::move(compressed->graph), settings, counters),
                              compressed->class_of, classes);
  });
}

}  // namespace tivak::ordering
