#pragma once

// Graphs for the tests and the benchmarks of the orderings, and a plain count of their fill.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "tivak-ordering-core/pattern.hpp"

namespace tivak::ordering::graphs {

using EdgeList = std::vector<std::pair<int, int>>;

inline GraphView view_of(const Pattern& graph) {
  return {graph.xadj.size() - 1, graph.xadj, graph.adjncy};
}

inline Pattern from_edges(int n, const EdgeList& edges) {
  std::vector<std::vector<int>> rows(n);
  for (const auto& [u, v] : edges) {
    if (u == v) continue;
    rows[u].push_back(v);
    rows[v].push_back(u);
  }
  Pattern graph;
  for (auto& row : rows) {
    std::sort(row.begin(), row.end());
    graph.adjncy.insert(graph.adjncy.end(), row.begin(), std::unique(row.begin(), row.end()));
    graph.finish_row();
  }
  return graph;
}

inline Pattern edgeless(int n) { return from_edges(n, {}); }

/// A path through all but the last `hubs` vertices, each of which is joined to the whole path.
inline Pattern path(int n, int hubs = 0) {
  EdgeList edges;
  for (int v = 0; v < n - hubs; ++v) {
    if (v > 0) edges.emplace_back(v - 1, v);
    for (int hub = n - hubs; hub < n; ++hub) edges.emplace_back(v, hub);
  }
  return from_edges(n, edges);
}

/// The graph with further vertices, to which its own are joined in turn, one hub each.
inline Pattern with_shared_hubs(const Pattern& graph, int hubs) {
  const int n = graph.size();
  EdgeList edges;
  for (int v = 0; v < n; ++v) {
    edges.emplace_back(v, n + v % hubs);
    for (const int u : graph.neighbours(v)) edges.emplace_back(v, u);
  }
  return from_edges(n + hubs, edges);
}

/// Vertex 0 is the centre.
inline Pattern star(int n) {
  EdgeList edges;
  for (int v = 1; v < n; ++v) edges.emplace_back(0, v);
  return from_edges(n, edges);
}

inline Pattern clique(int n) {
  EdgeList edges;
  for (int v = 0; v < n; ++v) {
    for (int u = 0; u < v; ++u) edges.emplace_back(u, v);
  }
  return from_edges(n, edges);
}

/// The five-point grid, numbered row by row.
inline Pattern grid(int rows, int columns) {
  EdgeList edges;
  for (int v = 0; v < rows * columns; ++v) {
    if (v % columns > 0) edges.emplace_back(v - 1, v);
    if (v >= columns) edges.emplace_back(v - columns, v);
  }
  return from_edges(rows * columns, edges);
}

inline Pattern random(int n, int edge_count, unsigned seed) {
  std::mt19937 generator(seed);
  EdgeList edges(edge_count);
  for (auto& [u, v] : edges) {
    u = static_cast<int>(generator() % n);
    v = static_cast<int>(generator() % n);
  }
  return from_edges(n, edges);
}

/// The two graphs side by side.
inline Pattern disjoint_union(Pattern first, const Pattern& second) {
  const int shift = first.size();
  for (int v = 0; v < second.size(); ++v) {
    for (const int u : second.neighbours(v)) first.adjncy.push_back(u + shift);
    first.finish_row();
  }
  return first;
}

/// Every vertex v replaced by the clique v, v + n, v + 2n, … of indistinguishable copies.
inline Pattern with_twins(const Pattern& graph, int copies) {
  const int n = graph.size();
  EdgeList edges;
  for (int a = 0; a < n * copies; ++a) {
    for (int copy = 0; copy < copies; ++copy) {
      edges.emplace_back(a, a % n + copy * n);
      for (const int u : graph.neighbours(a % n)) edges.emplace_back(a, u + copy * n);
    }
  }
  return from_edges(n * copies, edges);
}

inline Permutation identity(int n) {
  Permutation perm(n);
  std::iota(perm.begin(), perm.end(), 0);
  return perm;
}

/// Entries below the diagonal of the Cholesky factor, found by walking the subtree of each row.
inline std::int64_t factor_entries(const Pattern& graph, const Permutation& perm) {
  const int n = graph.size();
  std::vector<int> position(n), parent(n, kNone), seen_in_row(n, kNone);
  for (int k = 0; k < n; ++k) position[perm[k]] = k;
  std::int64_t entries = 0;
  for (int row = 0; row < n; ++row) {
    for (const int u : graph.neighbours(perm[row])) {
      for (int j = position[u]; j < row && seen_in_row[j] != row; j = parent[j]) {
        seen_in_row[j] = row;
        if (parent[j] == kNone) parent[j] = row;
        ++entries;
      }
    }
  }
  return entries;
}

}  // namespace tivak::ordering::graphs
