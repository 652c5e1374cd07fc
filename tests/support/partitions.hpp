#pragma once

// Small weighted graphs and labellings for the tests of the nested dissections.

#include <string_view>

#include "support/graphs.hpp"
#include "tivak-ordering-core/multilevel/coarsen.hpp"

namespace tivak::ordering::graphs {

/// "0s1" is part 0, separator, part 1.
inline Labels labels_of(std::string_view text) {
  Labels labels;
  for (const char c : text) labels.push_back(c == '0' ? Part0 : c == '1' ? Part1 : Separator);
  return labels;
}

inline Labels random_bisection(int n, unsigned seed) {
  std::mt19937 generator(seed);
  Labels labels(n);
  for (Label& label : labels) label = generator() % 2 == 0 ? Part0 : Part1;
  return labels;
}

/// A random graph, contracted once so that its weights differ and its rows are unsorted.
inline Graph random_weighted(int fine_vertices, int edge_count, unsigned seed) {
  Rng rng(seed);
  std::int64_t two_hop_count = 0;
  const Graph fine = Graph::from_pattern(random(fine_vertices, edge_count, seed));
  return coarsen_level(fine, 1.0, rng, two_hop_count).graph;
}

/// True when no edge joins part 0 and part 1.
inline bool separates(const Graph& graph, const Labels& labels) {
  for (int v = 0; v < graph.size(); ++v) {
    for (const Edge& edge : graph.edges(v)) {
      if (labels[v] == Part0 && labels[edge.to] == Part1) return false;
    }
  }
  return true;
}

}  // namespace tivak::ordering::graphs
