/*
 * Finds a starting bisection by growing part 0 from random vertices, refining each attempt and
 * keeping the smallest cut. Both growers start with everything in part 1 and move vertices over
 * until the target weight is reached or no candidate is left. The trials share one generator, so
 * the result depends on its state and on the order of the draws.
 */
#include "tivak-ordering-core/multilevel/initial_partition.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tivak::ordering {

Labels grow_bfs(const Graph& graph, int target, Rng& rng) {
  Labels part(graph.size(), Part1);
  if (part.empty()) return part;
  std::vector<int> queue;
  queue.reserve(part.size());
  queue.push_back(static_cast<int>(rng.below(part.size())));
  std::vector<bool> visited(part.size());
  visited[queue.front()] = true;

  int weight = 0;
  // The weight is tested before a vertex is taken, so part 0 can overshoot by the last vertex, and
  // a target of 0 leaves it empty.
  for (std::size_t front = 0; front < queue.size() && weight < target; ++front) {
    const int v = queue[front];
    part[v] = Part0;
    weight += graph.vwgt[v];
    for (const Edge& edge : graph.edges(v)) {
      if (visited[edge.to]) continue;
      // Marking on entry rather than on removal keeps a vertex with several taken neighbours from
      // being queued twice.
      visited[edge.to] = true;
      queue.push_back(edge.to);
    }
  }
  return part;
}

Labels grow_greedy(const Graph& graph, int target, Rng& rng) {
  Labels part(graph.size(), Part1);
  if (part.empty()) return part;
  std::vector<int> frontier;  // Unsorted: this runs on the coarsest graph only.
  frontier.reserve(part.size());
  frontier.push_back(static_cast<int>(rng.below(part.size())));
  std::vector<int> gain(part.size());  // Weight of the edges into part 0.

  int weight = 0;
  do {
    const auto best = std::ranges::max_element(frontier, {}, [&](int u) { return gain[u]; });
    // The last entry fills the gap, so removal needs no shifting; if the best is itself last, it
    // is simply popped.
    const int v = std::exchange(*best, frontier.back());
    frontier.pop_back();
    part[v] = Part0;
    weight += graph.vwgt[v];
    for (const Edge& edge : graph.edges(v)) {
      // Weights are positive, so a gain of 0 means that no neighbour was taken before and the
      // vertex is not yet in the frontier. The start vertex also has gain 0 when its first
      // neighbour is taken; the part test keeps it from coming back.
      if (gain[edge.to] == 0 && part[edge.to] == Part1) frontier.push_back(edge.to);
      gain[edge.to] += edge.weight;
    }
  } while (weight < target && !frontier.empty());
  return part;
}

Labels initial_bisection(const Graph& graph, int ntrials, const FmSettings& fm, Rng& rng) {
  const int target = graph.total_weight() / 2;
  Labels best(graph.size(), Part0);
  int best_cut = std::numeric_limits<int>::max();
  for (int trial = 0; trial < ntrials; ++trial) {
    Labels part = trial % 2 == 0 ? grow_greedy(graph, target, rng) : grow_bfs(graph, target, rng);
    const int cut = refine_edge_cut(graph, part, fm);
    // The cut is that of the refined labels, as `part` was changed in place. The strict comparison
    // keeps the earlier trial on a tie.
    if (cut < best_cut) {
      best_cut = cut;
      best = std::move(part);
    }
  }
  return best;
}

}  // namespace tivak::ordering
