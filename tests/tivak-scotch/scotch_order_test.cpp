/*
 * Tests the Scotch-style ordering as a whole and then the stages beneath it: merging
 * indistinguishable vertices, taking a first separator from the boundary of a bisection, and
 * refining that separator. The stage tests write labels as strings, with 0 and 1 for the parts and
 * s for the separator. Refinement is given labels that already separate the graph and rewrites
 * them in place.
 */
#include "tivak-scotch/scotch_order.hpp"

#include <gtest/gtest.h>

#include "support/ordering_checks.hpp"
#include "support/partitions.hpp"
#include "tivak-scotch/compress.hpp"
#include "tivak-scotch/vertex_separator.hpp"

namespace tivak::ordering {
namespace {

using graphs::labels_of;

Result<Ordering> scotch(const GraphView& view) { return scotch_order(view); }

TEST(ScotchND, OrdersAwkwardGraphs) { checks::expect_sound_ordering(scotch); }

// An exact count, so that even a changed tie-break that alters the fill shows up here.
TEST(ScotchND, KeepsItsFillOnTheGrid) { EXPECT_EQ(checks::grid_fill(scotch), 246'404); }

TEST(ScotchND, NumbersIndistinguishableVerticesTogether) {
  constexpr int kClasses = 400;
  const Pattern twins = graphs::with_twins(graphs::grid(20, 20), 2);
  const Ordering ordering = *scotch(graphs::view_of(twins));
  EXPECT_EQ(ordering.stats.dissection.merged_vertices, kClasses);
  EXPECT_GT(ordering.stats.dissection.separator_vertices, 0);
  for (int k = 0; k < kClasses; ++k) {
    // The twin of vertex v is v + 400. Since classes are ordered as units, each pair of
    // neighbouring positions must hold a vertex and its twin.
    ASSERT_EQ(ordering.perm[2 * k + 1], ordering.perm[2 * k] + kClasses);
  }
  const auto plain = scotch_order(graphs::view_of(twins), {.use_compression = false});
  EXPECT_EQ(plain->stats.dissection.merged_vertices, 0);
}

TEST(Compression, MergesOnlyNeighboursAndOnlyWhenItPays) {
  // Vertices 0, 1 and 2 have the same neighbours once each counts itself; 3 also touches 4. That
  // leaves the classes {0, 1, 2}, {3} and {4}, so 5 vertices shrink to 3, a ratio of 0.6.
  const Pattern clique_with_tail =
      graphs::from_edges(5, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}, {3, 4}});
  const CompressedGraph compressed = compress_graph(clique_with_tail, 0.7).value();
  EXPECT_EQ(compressed.graph.vwgt, (LargeVector<int>{3, 1, 1}));
  // The edges 0 – 3, 1 – 3 and 2 – 3 became one edge, which must still weigh 3 in a cut.
  EXPECT_EQ(edge_cut(compressed.graph, labels_of("011")), 3);
  // Class 2 is vertex 4, class 0 is 0, 1, 2 and class 1 is 3, listed in that order.
  EXPECT_EQ(*expand_permutation({2, 0, 1}, compressed.class_of, 3), (Permutation{4, 0, 1, 2, 3}));
  const auto refusal = [&](const Permutation& class_order) {
    return expand_permutation(class_order, compressed.class_of, 3).error().message();
  };
  EXPECT_EQ(refusal({2, 0}),
            "ordering internal error: graph compression: vertex_map / sub_iperm size mismatch");
  EXPECT_EQ(refusal({2, 0, 3}),
            "ordering internal error: graph compression: invalid sub-permutation");
  EXPECT_EQ(refusal({2, 0, 2}),
            "ordering internal error: graph compression: incomplete sub-permutation");

  // The ratio has to be below the limit, not equal to it. The leaves of a star share their
  // neighbour but are not adjacent, so nothing merges there.
  EXPECT_FALSE(compress_graph(clique_with_tail, 0.6));
  EXPECT_FALSE(compress_graph(graphs::star(10), 1.0));
}

TEST(BoundarySeparator, ComesFromTheLighterPart) {
  const Graph path = Graph::from_pattern(graphs::path(4));
  // Two against two is a tie and takes vertex 1 from part 0. Three against one takes vertex 3,
  // although that leaves part 1 empty.
  for (const auto& [before, after] : {std::pair("0011", "0s11"), std::pair("0001", "000s")}) {
    Labels labels = labels_of(before);
    boundary_separator(path, labels);
    EXPECT_EQ(labels, labels_of(after));
  }
}

TEST(SeparatorRefinement, NeedsMovesWithoutGainToReachANarrowWaist) {
  // Two pairs of rails that meet in vertex 6; the separator starts on the pair just before it.
  graphs::EdgeList edges = {{4, 6}, {5, 6}, {6, 7}, {6, 8}};
  for (const int first : {0, 7}) {
    for (int v = first; v < first + 4; ++v) edges.emplace_back(v, v + 2);
  }
  const Graph graph = Graph::from_pattern(graphs::from_edges(13, edges));
  // Moving 4 into part 0 draws 6 into the separator, which still has two vertices. Only the second
  // move, of 5, leaves 6 alone. With a limit of 1 the search stops before that gain and must
  // restore the labels it began with.
  const auto refined = [&](int max_moves) {
    Labels labels = labels_of("0000ss1111111");
    refine_separator(graph, labels, {32, 0.05}, max_moves);
    return labels;
  };
  EXPECT_EQ(refined(2), labels_of("000000s111111"));
  EXPECT_EQ(refined(1), labels_of("0000ss1111111"));
}

TEST(SeparatorRefinement, LeavesALighterBalancedSeparator) {
  int saved = 0;
  for (unsigned seed = 0; seed < 30; ++seed) {
    SCOPED_TRACE(seed);
    const Graph graph = graphs::random_weighted(300, 450, seed);
    Labels labels = graphs::random_bisection(graph.size(), seed);
    boundary_separator(graph, labels);
    ASSERT_TRUE(graphs::separates(graph, labels));
    const int before = label_weights(graph, labels)[Separator];

    refine_separator(graph, labels, {32, 0.3}, 200);
    const LabelWeights weights = label_weights(graph, labels);
    EXPECT_TRUE(graphs::separates(graph, labels));
    EXPECT_LE(weights[Separator], before);
    EXPECT_LE(std::max(weights[Part0], weights[Part1]), max_part_weight(graph, 0.3));
    // No single seed has to improve, but a refinement that never changes anything would leave this
    // sum at zero.
    saved += before - weights[Separator];
  }
  EXPECT_GT(saved, 0);
}

}  // namespace
}  // namespace tivak::ordering
