/*
 * Tests nested dissection in the KaHIP manner as a whole and two of its steps alone. The step that
 * strips vertices of degree one is checked for its fill, its refusal of bad orders and the size
 * below which it is dropped. The flow refinement is checked on a path where the best cut is plain
 * to see, and then on ragged cuts through a grid.
 */
#include "tivak-kahip/kahip_order.hpp"

#include <gtest/gtest.h>

#include "support/ordering_checks.hpp"
#include "support/partitions.hpp"
#include "tivak-kahip/data_reduction.hpp"
#include "tivak-kahip/flow_refine.hpp"

namespace tivak::ordering {
namespace {

using graphs::labels_of;

checks::Method kahip(std::uint8_t preset) {
  return [preset](const GraphView& view) { return kahip_order(view, {.preset = preset}); };
}

// Dereferences the result unchecked, so it is for graphs whose ordering must succeed.
Ordering order(const Pattern& graph) { return *kahip_order(graphs::view_of(graph)); }

TEST(KahipND, OrdersAwkwardGraphsWithEveryPreset) {
  for (const std::uint8_t preset : {0, 1, 2}) checks::expect_sound_ordering(kahip(preset));
  // Presets end at 2; a higher one must come back as an error.
  EXPECT_EQ(kahip(3)(graphs::view_of(graphs::path(3))).error().kind, OrderingError::Kind::Internal);
}

// An exact count, so any change that alters the fill of this ordering shows up here.
TEST(KahipND, KeepsItsFillOnTheGrid) { EXPECT_EQ(checks::grid_fill(kahip(0)), 241'196); }

TEST(DegreeOneReduction, OrdersTreesWithoutFill) {
  // `perm` lists the vertices in order of elimination. In the star, leaves 3 and 2 go first; that
  // leaves the hub 0 with one neighbour, so it can go before leaf 1.
  EXPECT_EQ(order(graphs::path(3)).perm, (Permutation{2, 1, 0}));
  EXPECT_EQ(order(graphs::star(4)).perm, (Permutation{3, 2, 0, 1}));

  Rng rng(1);
  graphs::EdgeList edges;
  // Each vertex from 3 on hangs from an earlier one, so 0, 1 and 2 are the roots of three trees.
  // Stripping leaves one vertex of each, and without fill the factor has one entry for each of the
  // 1,997 edges.
  for (int v = 3; v < 2000; ++v) edges.emplace_back(v, rng.below(v));
  const Pattern three_trees = graphs::from_edges(2000, edges);
  const Ordering ordering = order(three_trees);
  EXPECT_EQ(ordering.stats.dissection.reduced_vertices, 3);
  EXPECT_EQ(graphs::factor_entries(three_trees, ordering.perm), std::ssize(edges));
}

TEST(DegreeOneReduction, RefusesAnOrderThatIsNoPermutationOfTheSurvivors) {
  const K1Reduction reduction = k1_reduce(graphs::disjoint_union(graphs::path(2), graphs::path(2)));
  ASSERT_EQ(reduction.survivors.size(), 2);
  EXPECT_EQ(k1_expand(reduction, {1, 0})->size(), 4);
  // Too short, past the last survivor, and negative.
  for (const Permutation& order : {Permutation{0}, Permutation{0, 2}, Permutation{-1, 0}}) {
    EXPECT_EQ(k1_expand(reduction, order).error().kind, OrderingError::Kind::InvalidGraph);
  }
  // A repeated survivor passes those checks and is noticed later, when the vertices that hang from
  // the absent one are missing.
  EXPECT_EQ(k1_expand(reduction, {1, 1}).error().message(),
            "ordering internal error: degree-one reduction: reduced_perm missing surviving "
            "vertices with anchored eliminations");
}

// The single edge lets one vertex go. That is exactly 1% of 100, so the reduction is kept, but
// less than 1% of 101, so all the vertices remain.
TEST(DegreeOneReduction, IsDroppedBelowOnePerCent) {
  const auto dissected = [](int n) {
    const Pattern graph = graphs::disjoint_union(graphs::path(2), graphs::edgeless(n - 2));
    return order(graph).stats.dissection.reduced_vertices;
  };
  EXPECT_EQ(dissected(100), 99);
  EXPECT_EQ(dissected(101), 101);
}

// The cut starts on edge 4, between vertices 4 and 5. Edges weigh 2 and the light ones 1, so a
// light edge is worth moving to if it is near enough and leaves the parts balanced: edge 5 gives 6
// to 4, but edge 2 would give 3 to 7.
TEST(FlowRefinement, MovesTheCutToALighterEdgeOfTheCorridor) {
  const struct {
    const char* name;
    std::vector<int> light_edges;  // Edge k joins k and k + 1.
    FlowSettings settings;
    const char* after;
  } cases[] = {
      {"nothing better", {}, {2, 1}, "0000011111"},
      {"within reach", {5}, {2, 1}, "0000001111"},
      {"the one nearer part 0 first", {3, 5}, {2, 1}, "0000111111"},
      {"unbalanced", {2}, {2, 1}, "0000011111"},
      {"the other if that is unbalanced", {2, 5}, {2, 1}, "0000001111"},
      {"outside the corridor", {5}, {0, 1}, "0000011111"},
  };
  for (const auto& c : cases) {
    Graph path = Graph::from_pattern(graphs::path(10));
    for (Edge& edge : path.adjacency) edge.weight = 2;
    for (const int k : c.light_edges) {
      // The adjacency of a path lists edge k twice in a row, once from either end, at 2k and 2k +
      // 1; both must have the same weight.
      path.adjacency[2 * k].weight = path.adjacency[2 * k + 1].weight = 1;
    }
    Labels labels = labels_of("0000011111");
    refine_bisection(path, labels, c.settings);
    EXPECT_EQ(labels, labels_of(c.after)) << c.name;
  }
}

TEST(FlowRefinement, ChangesABisectionOnlyForASmallerCut) {
  int changed = 0;
  for (unsigned seed = 0; seed < 200; ++seed) {
    const Graph graph = Graph::from_pattern(graphs::grid(6, 30));
    Rng rng(seed);
    Labels before;
    for (int row = 0; row < 6; ++row) {
      // `resize` fills up from the current end, so each row of 30 gets 13 to 17 vertices of part 0
      // and the rest of part 1, which makes the cut ragged.
      before.resize(30 * row + 13 + rng.below(5), Part0);
      before.resize(30 * (row + 1), Part1);
    }
    Labels after = before;
    refine_bisection(graph, after, {.corridor_depth = 2, .iterations = 2});
    if (after == before) continue;
    ++changed;
    EXPECT_LT(edge_cut(graph, after), edge_cut(graph, before));
  }
  // Guards against a refinement that passes by never changing anything.
  EXPECT_GT(changed, 0);
}

}  // namespace
}  // namespace tivak::ordering
