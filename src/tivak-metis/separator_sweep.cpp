/*
 * Shrinks a vertex separator by greedy moves, keeping the labels and the three weights in step so
 * that no move needs a recount. Every accepted move lowers the separator's weight.
 */
#include "tivak-metis/separator_sweep.hpp"

#include <algorithm>

namespace tivak::ordering {
namespace {

bool try_move(const Graph& graph, int v, double max_weight, Labels& labels, LabelWeights& weights) {
  const LabelWeights around = neighbour_weights(graph, labels, v);
  const Label to = around[Part1] <= around[Part0] ? Part0 : Part1;
  const Label other = opposite(to);
  // A vertex of weight 3 whose neighbours in the other part weigh 1 gains 2: it leaves the
  // separator and they enter.
  const int gain = graph.vwgt[v] - around[other];
  // The other part is measured before it loses those neighbours, so the test is stricter than the
  // outcome requires.
  if (gain <= 0 || std::max(weights[to] + graph.vwgt[v], weights[other]) > max_weight) return false;

  labels[v] = to;
  for (const Edge& edge : graph.edges(v)) {
    if (labels[edge.to] == other) labels[edge.to] = Separator;
  }
  weights[to] += graph.vwgt[v];
  weights[other] -= around[other];
  weights[Separator] -= gain;
  return true;
}

}  // namespace

int refine_vertex_separator(const Graph& graph, Labels& labels, const FmSettings& settings) {
  const double max_weight = max_part_weight(graph, settings.imbalance);
  LabelWeights weights = label_weights(graph, labels);
  bool moved = true;
  for (int pass = 0; pass < settings.passes && moved; ++pass) {
    moved = false;
    for (int v = 0; v < graph.size(); ++v) {
      if (labels[v] == Separator && try_move(graph, v, max_weight, labels, weights)) moved = true;
    }
  }
  return weights[Separator];
}

}  // namespace tivak::ordering
