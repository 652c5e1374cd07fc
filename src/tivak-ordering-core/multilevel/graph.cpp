/*
 * Builds unit-weight graphs from patterns and measures labelled ones: part weights, balance limit,
 * cut and boundary. Apart from the construction, the functions only read the graph and the labels,
 * and scan vertices in ascending order. Each recomputes its result from scratch, so nothing has to
 * be kept up to date between calls.
 */
#include "tivak-ordering-core/multilevel/graph.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace tivak::ordering {

Graph Graph::from_pattern(Pattern pattern) {
  Graph graph;
  // The size is read while `pattern` is still whole, since the next line moves its row starts out.
  graph.vwgt.assign(pattern.size(), 1);
  graph.xadj = std::move(pattern.xadj);
  graph.adjacency.reserve(pattern.adjncy.size());
  for (const int u : pattern.adjncy) graph.adjacency.push_back({u, 1});
  return graph;
}

int Graph::total_weight() const { return std::accumulate(vwgt.begin(), vwgt.end(), 0); }

LabelWeights label_weights(const Graph& graph, const Labels& labels) {
  int part1 = 0;
  int separator = 0;
  for (int v = 0; v < graph.size(); ++v) {
    const int weight = graph.vwgt[v];
    part1 += labels[v] == Part1 ? weight : 0;
    separator += labels[v] == Separator ? weight : 0;
  }
  return {graph.total_weight() - part1 - separator, part1, separator};
}

LabelWeights neighbour_weights(const Graph& graph, const Labels& labels, int v) {
  LabelWeights weights{};
  for (const Edge& edge : graph.edges(v)) weights[labels[edge.to]] += graph.vwgt[edge.to];
  return weights;
}

double max_part_weight(const Graph& graph, double imbalance) {
  // Rounding up keeps an odd total feasible: for weight 7 and imbalance 0, 3.5 becomes 4, so a
  // split into 4 and 3 counts as balanced.
  return std::ceil((1 + imbalance) * graph.total_weight() * 0.5);
}

int edge_cut(const Graph& graph, const Labels& bisection) {
  int cut = 0;
  for (int v = 0; v < graph.size(); ++v) {
    // An undirected edge stands in the rows of both its ends, so counting from part 0 alone adds
    // its weight once.
    if (bisection[v] != Part0) continue;
    for (const Edge& edge : graph.edges(v)) cut += bisection[edge.to] == Part1 ? edge.weight : 0;
  }
  return cut;
}

std::vector<int> boundary_vertices(const Graph& graph, const Labels& bisection) {
  std::vector<int> boundary;
  for (int v = 0; v < graph.size(); ++v) {
    const auto is_cut = [&](const Edge& edge) { return bisection[edge.to] != bisection[v]; };
    if (std::ranges::any_of(graph.edges(v), is_cut)) boundary.push_back(v);
  }
  return boundary;
}

}  // namespace tivak::ordering
