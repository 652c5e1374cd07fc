/*
 * Drives nested_dissection with a hand-written separator function, so that the resulting order can
 * be predicted exactly. The counters show which route was taken: splitting down to single vertices
 * in the first test, handing the whole graph to minimum degree in the second.
 */
#include "tivak-ordering-core/multilevel/node_nd.hpp"

#include <gtest/gtest.h>

#include "support/partitions.hpp"
#include "tivak-ordering-core/amd.hpp"

namespace tivak::ordering {
namespace {

/// For a path: the vertex at `separator`, with the later ones as part 0.
Labels cut_path(const Graph& path, int separator) {
  // With `separator` 0 nothing is filled and part 1 stays empty, which the second test relies on.
  Labels labels(path.size(), Part0);
  std::fill_n(labels.begin(), separator, Part1);
  labels[separator] = Separator;
  return labels;
}

TEST(NestedDissection, NumbersComponentsInTurnAndSeparatorsLast) {
  const Pattern pattern = graphs::disjoint_union(graphs::path(7), graphs::edgeless(2));
  DissectionCounters counters;
  // Vertex 3 splits the path. Part 0, {4, 5, 6}, comes first and is split at 5, giving 6, 4, 5;
  // then {0, 1, 2} gives 2, 0, 1; then 3 itself. The isolated vertices 7 and 8 follow, and single
  // vertices do not count as leaves.
  const Permutation perm = nested_dissection(
      Graph::from_pattern(pattern), 1,
      [](const Graph& path) { return cut_path(path, path.size() / 2); }, counters);
  EXPECT_EQ(perm, (Permutation{6, 4, 5, 2, 0, 1, 3, 7, 8}));
  EXPECT_EQ(counters.components, 3);
  EXPECT_EQ(counters.separator_vertices, 3);
  EXPECT_EQ(counters.leaves, 0);
}

TEST(NestedDissection, FallsBackOnMinimumDegreeWhenAPartIsEmpty) {
  const Pattern pattern = graphs::grid(9, 9);
  DissectionCounters counters;
  const Permutation perm = nested_dissection(
      Graph::from_pattern(pattern), 10, [](const Graph& graph) { return cut_path(graph, 0); },
      counters);
  // The 81 vertices exceed the leaf size of 10, so a separator is requested, but its empty part
  // makes it useless. The order must equal that of a direct minimum degree call, with the proposed
  // separator vertex not counted.
  EXPECT_EQ(perm, *order_amd_default(graphs::view_of(pattern)));
  EXPECT_EQ(counters.separator_vertices, 0);
  EXPECT_EQ(counters.leaves, 1);
}

}  // namespace
}  // namespace tivak::ordering
