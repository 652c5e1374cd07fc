/*
 * Compares the refinement of a bisection with a slow model that recomputes gains, band and cut
 * after every move. Both start from the same partition and must end with the same labels, so the
 * order of moves, the ties and the stopping rules all have to agree. Two further tests check the
 * size of grown parts and the cut of a first bisection.
 */
#include "tivak-ordering-core/multilevel/fm_refine.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "support/partitions.hpp"
#include "tivak-ordering-core/multilevel/initial_partition.hpp"

namespace tivak::ordering {
namespace {

// The band is made of the vertices on the cut and their neighbours.
std::vector<bool> band_of(const Graph& graph, const Labels& part) {
  std::vector<bool> band(graph.size());
  for (const int v : boundary_vertices(graph, part)) {
    band[v] = true;
    for (const Edge& edge : graph.edges(v)) band[edge.to] = true;
  }
  return band;
}

/// The free vertex whose move lowers the cut most, with every gain computed afresh.
int best_move(const Graph& graph, const Labels& part, const std::vector<bool>& locked, bool band) {
  // The band follows the cut, so it is computed anew for each move.
  const std::vector<bool> allowed = band ? band_of(graph, part) : std::vector(part.size(), true);
  int best = kNone;
  int best_gain = 0;
  for (int v = 0; v < graph.size(); ++v) {
    if (locked[v] || !allowed[v]) continue;
    int gain = 0;
    // An edge across the cut would be saved by the move, and one within the part would be cut.
    for (const auto [u, weight] : graph.edges(v)) gain += part[u] != part[v] ? weight : -weight;
    // The comparison is strict, so among equal gains the lowest vertex wins. A negative gain is
    // accepted if nothing better is free.
    if (best == kNone || gain > best_gain) std::tie(best, best_gain) = std::pair(v, gain);
  }
  return best;
}

Labels plain_pass(const Graph& graph, Labels part, double imbalance, bool band) {
  std::optional<Labels> best;
  const auto record = [&] {
    // A state counts if neither part is too heavy and its cut is smaller than the best so far. An
    // equal cut does not replace the earlier state.
    if (std::ranges::max(label_weights(graph, part)) > max_part_weight(graph, imbalance) ||
        (best && edge_cut(graph, part) >= edge_cut(graph, *best))) {
      return false;
    }
    best = part;
    return true;
  };
  // The starting state is a candidate too, so a balanced bisection never gets worse.
  record();
  std::vector<bool> locked(graph.size());
  // Goes on through worse states in the hope of a better one, and gives up after 50 moves in a row
  // without a new best. A moved vertex stays locked for the rest of the pass.
  for (int idle = 0; idle < 50; idle = record() ? 0 : idle + 1) {
    const int v = best_move(graph, part, locked, band);
    if (v == kNone) break;
    part[v] = opposite(part[v]);
    locked[v] = true;
  }
  // If no balanced state turned up, the result is where the moves ended.
  return best.value_or(part);
}

TEST(FmRefinement, MatchesPassesThatRecomputeEverything) {
  for (unsigned seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    const bool band = seed % 2 == 0;
    const Graph graph = graphs::random_weighted(10 + 8 * seed, 10 + 11 * seed, seed);
    const FmSettings settings{.passes = static_cast<int>(seed % 5), .imbalance = 0.05};
    Rng rng(seed);
    // The target is a half, a third or a quarter of the weight, so some runs start out of balance.
    Labels part = grow_bfs(graph, graph.total_weight() / (2 + seed % 3), rng);

    Labels expected = part;
    for (int pass = 0; pass < settings.passes; ++pass) {
      const int before = edge_cut(graph, expected);
      expected = plain_pass(graph, expected, settings.imbalance, band);
      // A pass that leaves the cut as it was ends the refinement, even if it changed labels.
      if (edge_cut(graph, expected) == before) break;
    }
    const int cut = (band ? refine_band : refine_edge_cut)(graph, part, settings);
    EXPECT_EQ(part, expected);
    EXPECT_EQ(cut, edge_cut(graph, expected));
  }
}

TEST(InitialBisection, GrowsToTheTargetWithinOneComponent) {
  const Graph graph = Graph::from_pattern(graphs::disjoint_union(graphs::path(9), graphs::star(9)));
  Rng rng(1);
  for (const auto grow : {grow_bfs, grow_greedy}) {
    EXPECT_EQ(std::ranges::count(grow(graph, 4, rng), Part0), 4);
    // Vertices have weight 1 and either component has 9 of them. A target of 12 cannot be met
    // inside one, and growth must not jump to the other.
    EXPECT_EQ(std::ranges::count(grow(graph, 12, rng), Part0), 9);
  }
}

TEST(InitialBisection, CutsALongGridAcross) {
  const Graph graph = Graph::from_pattern(graphs::grid(4, 25));
  Rng rng(1);
  // Cutting across the 25 columns severs 4 edges, one in each row, while a cut along the grid
  // would sever 25.
  EXPECT_EQ(edge_cut(graph, initial_bisection(graph, 7, {10, 0.2}, rng)), 4);
}

}  // namespace
}  // namespace tivak::ordering
