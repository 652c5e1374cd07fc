/*
 * Checks the random number sequence and the coarsening of graphs. Each level of a hierarchy is
 * compared with a contraction computed directly from the level before it, and small graphs pin
 * down the two-hop matching and the point at which coarsening stalls.
 */
#include "tivak-ordering-core/multilevel/coarsen.hpp"

#include <gtest/gtest.h>

#include <map>

#include "support/ordering_checks.hpp"

namespace tivak::ordering {
namespace {

using EdgeWeights = std::map<std::pair<int, int>, int>;

TEST(Rng, ContinuesThePublishedSequence) {
  Rng rng(0);  // SplitMix64 from 0, without its first output.
  EXPECT_EQ(rng.next_u64(), 0x6E789E6AA1B965F4);
  EXPECT_EQ(rng.next_u64(), 0x06C45D188009454F);
}

// Rebuilds the quotient from `cmap`: vertex weights add up, parallel edges merge into one with
// their total weight, and edges inside a coarse vertex vanish. Both directions of an edge are
// compared, so a lopsided graph fails too.
void expect_contraction(const Graph& fine, const CoarseLevel& level) {
  LargeVector<int> weights(level.graph.size());
  EdgeWeights expected;
  for (int v = 0; v < fine.size(); ++v) {
    weights[level.cmap[v]] += fine.vwgt[v];
    for (const Edge& edge : fine.edges(v)) {
      const std::pair ends(level.cmap[v], level.cmap[edge.to]);
      if (ends.first != ends.second) expected[ends] += edge.weight;
    }
  }
  EdgeWeights actual;
  for (int v = 0; v < level.graph.size(); ++v) {
    // Assigned, not added: if a coarse edge were stored in two pieces, the last one would replace
    // the other and the totals would differ.
    for (const Edge& edge : level.graph.edges(v)) actual[{v, edge.to}] = edge.weight;
  }
  EXPECT_EQ(level.graph.vwgt, weights);
  EXPECT_EQ(actual, expected);
}

TEST(Coarsening, EveryLevelIsTheQuotientOfTheOneBefore) {
  for (const auto& [name, pattern] : checks::awkward_graphs()) {
    SCOPED_TRACE(name);
    const Graph graph = Graph::from_pattern(pattern);
    Rng rng(1);
    std::int64_t two_hop_count = 0;
    const Graph* fine = &graph;
    // `level` must stay a reference, since `fine` points into it during the next round.
    for (const CoarseLevel& level : coarsen_hierarchy(graph, {20}, rng, two_hop_count)) {
      expect_contraction(*fine, level);
      fine = &level.graph;
    }
  }
}

TEST(Coarsening, TwoHopMatchingHalvesAStar) {
  Rng rng(1);
  std::int64_t two_hop_count = 0;
  const Graph star = Graph::from_pattern(graphs::star(100));
  // The hub can be matched with one leaf. The other 98 leaves share it as a neighbour and pair up
  // among themselves, which gives 1 + 49 = 50 vertices of weight 2. The counter rises by one for
  // the level, not for each pair.
  EXPECT_EQ(coarsen_level(star, 0.85, rng, two_hop_count).graph.vwgt, LargeVector<int>(50, 2));
  EXPECT_EQ(two_hop_count, 1);
}

TEST(Coarsening, KeepsAStalledLevelUnlessItIsTheFirst) {
  const auto levels = [](int disjoint_edges) {
    graphs::EdgeList edges;
    for (int k = 0; k < disjoint_edges; ++k) edges.emplace_back(2 * k, 2 * k + 1);
    Rng rng(1);
    std::int64_t two_hop_count = 0;
    const Graph graph = Graph::from_pattern(graphs::from_edges(1000, edges));
    return coarsen_hierarchy(graph, {100}, rng, two_hop_count).size();
  };
  // Matching 49 edges leaves 951 of 1,000 vertices, too little progress for a first level. With 50
  // it leaves 950, which is enough; the next level has no edges to match and stalls, but is kept.
  EXPECT_EQ(levels(49), 0);
  EXPECT_EQ(levels(50), 2);
}

}  // namespace
}  // namespace tivak::ordering
