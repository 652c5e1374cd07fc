/*
 * Compares max_flow and edge_to_vertex_separator with exhaustive searches on inputs small enough
 * to enumerate as bit sets. The flow test checks both extreme minimum cuts besides the value, and
 * the cover test checks the returned size, the rewritten labels and that they really separate. One
 * large path then exercises depth, which the small inputs cannot.
 */
#include "tivak-ordering-core/multilevel/max_flow.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "support/partitions.hpp"
#include "tivak-ordering-core/multilevel/vertex_cover.hpp"

namespace tivak::ordering {
namespace {

bool contains(unsigned set, int member) { return (set >> member & 1) != 0; }

/// Tries every cut between node 0 and node 1.
MaxFlowResult extreme_minimum_cuts(int n, const std::vector<FlowArc>& arcs) {
  MaxFlowResult result{std::numeric_limits<std::int64_t>::max(), {}, {}};
  unsigned in_all = 0;
  unsigned in_any = 0;
  // Bit 0 is set and bit 1 clear throughout, so node 0 stays on the source side and node 1 off it.
  // For n = 3 the sides tried are 1 and 5.
  for (unsigned side = 1; side < 1U << n; side += 4) {
    std::int64_t cut = 0;
    for (const FlowArc& arc : arcs) {
      if (contains(side, arc.from) == contains(side, arc.to)) continue;
      // An arc that leaves the source side costs its capacity, and one that enters it costs its
      // reverse capacity.
      cut += contains(side, arc.from) ? arc.capacity : arc.reverse_capacity;
    }
    // A strictly better cut restarts both sets; a tie goes on to narrow one and widen the other.
    if (cut < result.value) in_all = in_any = side;
    result.value = std::min(result.value, cut);
    if (cut != result.value) continue;
    in_all &= side;
    in_any |= side;
  }
  // Minimum cuts are closed under intersection and union, so the two sets are minimum cuts
  // themselves. A node in neither resulting side can lie on either side of a minimum cut.
  for (int u = 0; u < n; ++u) {
    result.source_side.push_back(contains(in_all, u));
    result.sink_side.push_back(!contains(in_any, u));
  }
  return result;
}

TEST(MaxFlow, MatchesBruteForce) {
  Rng rng(7);
  const auto draw = [&](int bound) { return static_cast<int>(rng.below(bound)); };
  for (int trial = 0; trial < 500; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 2 + draw(8);
    // In every fifth trial a capacity can reach 4 · (max / 4), which still fits an int, while the
    // sum of a few such arcs needs 64 bits.
    const int unit = trial % 5 == 0 ? std::numeric_limits<int>::max() / 4 : 1;
    std::vector<FlowArc> arcs(draw(4 * n));
    for (FlowArc& arc : arcs) arc = {draw(n), draw(n), unit * draw(5), unit * draw(2) * draw(5)};

    const MaxFlowResult flow = max_flow(n, arcs, 0, 1).value();
    const MaxFlowResult expected = extreme_minimum_cuts(n, arcs);
    EXPECT_EQ(flow.value, expected.value);
    EXPECT_EQ(flow.source_side, expected.source_side);
    EXPECT_EQ(flow.sink_side, expected.sink_side);
  }
}

// In turn: source equal to sink, sink out of range, an arc to a node that does not exist, a
// negative capacity.
TEST(MaxFlow, RefusesAMalformedNetwork) {
  EXPECT_FALSE(max_flow(2, {}, 1, 1));
  EXPECT_FALSE(max_flow(2, {}, 0, 2));
  EXPECT_FALSE(max_flow(2, std::vector<FlowArc>{{0, 2, 1}}, 0, 1));
  EXPECT_FALSE(max_flow(2, std::vector<FlowArc>{{0, 1, -1}}, 0, 1));
}

// Vertices may only turn into separator vertices and never change part, so this is the least
// vertex cover of the cut edges. Ten vertices mean 1024 subsets.
int smallest_separator(const Graph& graph, const Labels& bisection) {
  int smallest = graph.size();
  for (unsigned set = 0; set < 1U << graph.size(); ++set) {
    Labels labels = bisection;
    for (int v = 0; v < graph.size(); ++v) {
      if (contains(set, v)) labels[v] = Separator;
    }
    if (graphs::separates(graph, labels)) smallest = std::min(smallest, std::popcount(set));
  }
  return smallest;
}

TEST(VertexCover, MatchesBruteForce) {
  for (unsigned seed = 0; seed < 150; ++seed) {
    SCOPED_TRACE(seed);
    const Graph graph = Graph::from_pattern(graphs::random(10, seed / 5, seed));
    Labels labels = graphs::random_bisection(10, seed);
    // Has to come before the call under test, which overwrites the labels.
    const int expected = smallest_separator(graph, labels);
    EXPECT_EQ(edge_to_vertex_separator(graph, labels), expected);
    EXPECT_EQ(std::ranges::count(labels, Separator), expected);
    EXPECT_TRUE(graphs::separates(graph, labels));
  }
}

TEST(VertexCover, FollowsAVeryLongAugmentingPath) {
  // The path 1 – 2 – … – (n − 1) – 0, labelled alternately. Matched greedily in index order, its
  // two ends are left over.
  constexpr int kVertices = 200'000;
  graphs::EdgeList edges;
  Labels labels(kVertices);
  for (int v = 1; v < kVertices; ++v) edges.emplace_back(v, (v + 1) % kVertices);
  for (int v = 0; v < kVertices; ++v) labels[v] = v % 2 == 0 ? Part0 : Part1;
  const Graph graph = Graph::from_pattern(graphs::from_edges(kVertices, edges));

  // Every edge joins an odd and an even vertex, so the whole path is cut. Its perfect matching has
  // n / 2 edges, and a cover needs one vertex for each of them.
  EXPECT_EQ(edge_to_vertex_separator(graph, labels), kVertices / 2);
  EXPECT_EQ(std::ranges::count(labels, Part0), 0) << "the choice is open, and falls on part 0";
}

}  // namespace
}  // namespace tivak::ordering
