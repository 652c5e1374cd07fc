/*
 * Orders a graph by taking off its degree-one vertices, dissecting the survivors and putting the
 * removed ones back. If hardly any vertex comes off, the whole pattern is dissected instead. On
 * both paths `dissect` splits subgraphs with `bisect`, whose edge cuts are turned into vertex
 * separators. A single generator, seeded once per run, is shared by all bisections, so a change in
 * their sequence changes the result for a given seed.
 */
#include "tivak-kahip/kahip_order.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "tivak-kahip/data_reduction.hpp"
#include "tivak-kahip/flow_refine.hpp"
#include "tivak-ordering-core/multilevel/bisection.hpp"
#include "tivak-ordering-core/multilevel/node_nd.hpp"
#include "tivak-ordering-core/multilevel/vertex_cover.hpp"
#include "tivak-ordering-core/run_ordering.hpp"

namespace tivak::ordering {
namespace {

constexpr PermutationGuard kGuard{"nested dissection produced invalid permutation",
                                  "nested dissection produced invalid permutation",
                                  "nested dissection produced duplicate position"};

// Bounds the weights in the refinement by moves; the flow step has its own limit, which counts
// vertices.
constexpr double kImbalance = 0.2;

/// The degree-one reduction is used only if at most this share of the vertices survives it.
constexpr double kMaxSurvivingShare = 0.99;

struct Preset {
  int leaf_size;
  int coarsen_to;
  int ntrials;
  int fm_passes;
  bool flow_on_every_level;  ///< Otherwise on the finest only.
  FlowSettings flow;
};

// Indexed by `KahipSettings::preset`. Later entries have smaller leaves, more trials and passes,
// and a deeper corridor.
constexpr std::array<Preset, 3> kPresets = {{
    {200, 120, 3, 5, false, {.corridor_depth = 2, .iterations = 1}},
    {120, 100, 5, 8, true, {.corridor_depth = 3, .iterations = 1}},
    {80, 80, 7, 10, true, {.corridor_depth = 4, .iterations = 2}},
}};

/// There is always a level to refine: the graph is larger than `coarsen_to`, and with two-hop
/// matching a connected graph never stalls.
Labels bisect(const Graph& graph, const Preset& preset, Rng& rng, DissectionCounters& counters) {
  // The finest level is recognised by address, because `multilevel_bisection` passes its own
  // `graph` argument there. Handing it a copy would turn the flow step off for preset 0.
  const auto refine = [&](const Graph& level, Labels& bisection, const FmSettings& fm) {
    refine_edge_cut(level, bisection, fm);
    if (!preset.flow_on_every_level && &level != &graph) return;
    counters.max_refined_vertices =
        std::max<std::int64_t>(counters.max_refined_vertices, level.size());
    refine_bisection(level, bisection, preset.flow);
  };
  const BisectionSettings settings{
      {preset.coarsen_to}, preset.ntrials, {preset.fm_passes, kImbalance}};
  return multilevel_bisection(graph, settings, refine, rng, counters);
}

Permutation dissect(Pattern pattern, const KahipSettings& settings, DissectionCounters& counters) {
  const Preset& preset = kPresets[settings.preset];
  // Must be read before the pattern is moved into the graph below.
  counters.reduced_vertices = pattern.size();
  Rng rng(settings.seed);
  const auto find_separator = [&](const Graph& graph) {
    Labels labels = bisect(graph, preset, rng, counters);
    edge_to_vertex_separator(graph, labels);
    return labels;
  };
  return nested_dissection(Graph::from_pattern(std::move(pattern)), preset.leaf_size,
                           find_separator, counters);
}

}  // namespace

Result<Ordering> kahip_order(const GraphView& view, const KahipSettings& settings) {
  // `dissect` indexes the presets unchecked, so this test has to come first.
  if (settings.preset >= kPresets.size()) {
    return velkin::Unexpected{
        OrderingError{OrderingError::Kind::Internal, "KahipND preset must be 0, 1 or 2"}};
  }
  return run_ordering(view, [&](Pattern pattern, OrderingStats& stats) {
    const K1Reduction reduction = k1_reduce(pattern);
    // Of 1000 vertices, 990 survivors still take the reduced path, while 991 do not.
    if (static_cast<double>(reduction.survivors.size()) > kMaxSurvivingShare * pattern.size()) {
      // Taken beforehand, since the arguments of the call below have no fixed order and one of
      // them empties `pattern`.
      const std::size_t n = pattern.size();
      return guarded(dissect(std::move(pattern), settings, stats.dissection), n, kGuard);
    }
    // No guard is needed here, as `k1_expand` itself refuses an order that is no permutation of
    // the survivors.
    return k1_expand(reduction,
                     dissect(pattern.induced(reduction.survivors), settings, stats.dissection));
  });
}

}  // namespace tivak::ordering
