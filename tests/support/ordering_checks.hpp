#pragma once

// What is asked of every ordering, and of every separator.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/graphs.hpp"

namespace tivak::ordering::checks {

using Method = std::function<Result<Ordering>(const GraphView&)>;

inline std::vector<std::pair<std::string, Pattern>> awkward_graphs() {
  using namespace graphs;
  return {
      {"empty", edgeless(0)},
      {"one vertex", edgeless(1)},
      {"one edge", path(2)},
      {"edgeless", edgeless(500)},
      {"path", path(1500)},
      {"star", star(1500)},
      {"hubs", path(800, 7)},
      {"hubs short of dense", with_shared_hubs(grid(3, 500), 7)},
      {"clique", clique(230)},
      {"grid", grid(31, 43)},
      {"twins", with_twins(grid(18, 18), 3)},
      {"forest-like", random(2000, 1400, 1)},
      {"sparse random", random(1200, 2500, 2)},
      {"dense random", random(300, 9000, 3)},
      {"disconnected", disjoint_union(disjoint_union(grid(20, 20), edgeless(3)), star(400))},
  };
}

/// The same graph written carelessly: rows reversed, with the diagonal, with repeated entries,
/// and with some edges in one direction only.
inline Pattern untidy_rows(const Pattern& graph) {
  Pattern rows;
  for (int v = 0; v < graph.size(); ++v) {
    const auto neighbours = graph.neighbours(v);
    for (auto u = neighbours.rbegin(); u != neighbours.rend(); ++u) {
      if (*u > v || (*u + v) % 3 != 0) rows.adjncy.push_back(*u);
    }
    rows.adjncy.push_back(v);
    if (!neighbours.empty()) rows.adjncy.push_back(neighbours.back());
    rows.finish_row();
  }
  return rows;
}

/// The method gives a permutation that depends on nothing but the graph, and refuses a bad view.
inline void expect_sound_ordering(const Method& order) {
  for (const auto& [name, graph] : awkward_graphs()) {
    SCOPED_TRACE(name);
    Permutation perm = order(graphs::view_of(graph))->perm;
    EXPECT_EQ(order(graphs::view_of(untidy_rows(graph)))->perm, perm);
    std::sort(perm.begin(), perm.end());
    EXPECT_EQ(perm, graphs::identity(graph.size()));
  }
  const Pattern out_of_range{{0, 1, 2}, {1, 2}};
  EXPECT_EQ(order(graphs::view_of(out_of_range)).error().kind, OrderingError::Kind::InvalidGraph);
}

/// Entries of L for the 100 × 100 grid, whose natural order gives 990,099.
inline std::int64_t grid_fill(const Method& order) {
  const Pattern grid = graphs::grid(100, 100);
  return graphs::factor_entries(grid, order(graphs::view_of(grid))->perm);
}

}  // namespace tivak::ordering::checks
