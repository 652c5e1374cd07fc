#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tivak-ordering-core/pattern.hpp"

namespace tivak::ordering {

struct Edge {
  int to = 0;
  int weight = 0;
};

/// An undirected graph without loops or parallel edges, with positive weights.
///
/// A weight counts the vertices or the entries of a `Pattern` that were merged, so every sum of
/// weights fits an `int`. Ties are broken in the order of a row, which need not ascend.
struct Graph {
  LargeVector<int> xadj = {0};
  LargeVector<Edge> adjacency;
  LargeVector<int> vwgt;

  /// Every weight is 1.
  [[nodiscard]] static Graph from_pattern(Pattern pattern);

  [[nodiscard]] int size() const { return static_cast<int>(vwgt.size()); }
  [[nodiscard]] std::span<const Edge> edges(int v) const {
    return {adjacency.data() + xadj[v], adjacency.data() + xadj[v + 1]};
  }
  [[nodiscard]] int total_weight() const;

  /// Adds the vertex whose row has been appended to `adjacency`.
  void finish_vertex(int weight) {
    xadj.push_back(static_cast<int>(adjacency.size()));
    vwgt.push_back(weight);
  }
};

/// Where a vertex lies: in part 0, in part 1 or in the separator. A *bisection* has no separator.
enum Label : std::uint8_t { Part0, Part1, Separator };
using Labels = std::vector<Label>;

[[nodiscard]] inline Label opposite(Label part) { return static_cast<Label>(part ^ 1); }

/// The vertex weight under each label.
using LabelWeights = std::array<int, 3>;
[[nodiscard]] LabelWeights label_weights(const Graph& graph, const Labels& labels);

/// The weight of the neighbours of v under each label.
[[nodiscard]] LabelWeights neighbour_weights(const Graph& graph, const Labels& labels, int v);

/// The most that a part of a balanced partition weighs: ⌈(1 + imbalance)·W / 2⌉.
[[nodiscard]] double max_part_weight(const Graph& graph, double imbalance);

/// The weight of the edges between the parts of a bisection.
[[nodiscard]] int edge_cut(const Graph& graph, const Labels& bisection);

/// The vertices of a bisection that have a neighbour in the other part, ascending.
[[nodiscard]] std::vector<int> boundary_vertices(const Graph& graph, const Labels& bisection);

}  // namespace tivak::ordering
