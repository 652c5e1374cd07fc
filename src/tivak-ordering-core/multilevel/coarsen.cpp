#include "tivak-ordering-core/multilevel/coarsen.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

namespace tivak::ordering {
namespace {

constexpr int kMinTwoHopVertices = 4;
constexpr double kStallRatio = 0.95;

/// The vertices are visited in random order, so their rows are fetched this many visits ahead.
constexpr int kLookAhead = 8;

/// The members of a coarse vertex; a single vertex is paired with itself.
struct Pair {
  int low;
  int high;
};

struct Matching {
  LargeVector<Pair> pairs;  ///< By coarse vertex.
  LargeVector<int> cmap;

  void add(int u, int v) {
    cmap[u] = cmap[v] = static_cast<int>(pairs.size());
    pairs.push_back({std::min(u, v), std::max(u, v)});
  }
};

/// The unmatched neighbour across the heaviest edge, the lowest on a tie; v itself if it has none.
int heaviest_free_neighbour(const Graph& graph, const LargeVector<int>& cmap, int v) {
  const auto rank = [](int weight, int vertex) {
    return std::int64_t{weight} << 32 | static_cast<std::uint32_t>(~vertex);
  };
  std::int64_t best = rank(0, v);
  for (const Edge& edge : graph.edges(v)) {
    const int is_free = cmap[edge.to] == kNone ? 1 : 0;  // A product, not an erratic branch.
    best = std::max(best, is_free * rank(edge.weight, edge.to));
  }
  return ~static_cast<int>(best);
}

Matching match_heavy_edges(const Graph& graph, Rng& rng) {
  const int n = graph.size();
  LargeVector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  rng.shuffle(order);

  Matching matching{{}, LargeVector<int>(n, kNone)};
  matching.pairs.reserve(n);
  for (int k = 0; k < n; ++k) {
    if (k < n - 2 * kLookAhead) {
      __builtin_prefetch(&graph.xadj[order[k + 2 * kLookAhead]]);
      __builtin_prefetch(&matching.cmap[order[k + kLookAhead]]);
      __builtin_prefetch(graph.edges(order[k + kLookAhead]).data());
    }
    const int v = order[k];
    if (matching.cmap[v] == kNone)
      matching.add(v, heaviest_free_neighbour(graph, matching.cmap, v));
  }
  return matching;
}

/// Pairs single vertices that share a neighbour, and renumbers all pairs by their lower member.
void match_two_hops(const Graph& graph, Matching& matching) {
  const int n = graph.size();
  LargeVector<int> mate(n);
  for (const Pair& pair : matching.pairs) {
    mate[pair.low] = pair.high;
    mate[pair.high] = pair.low;
  }

  // What a search has passed in a row is of no use to a later one, so a hub's row is read once.
  LargeVector<int> cursor = graph.xadj;
  const auto find_partner = [&](int v) {
    for (const Edge& edge : graph.edges(v)) {
      for (int& p = cursor[edge.to]; p < graph.xadj[edge.to + 1]; ++p) {
        const int x = graph.adjacency[p].to;
        if (x != v && mate[x] == x) return x;
      }
    }
    return v;
  };
  for (int v = 0; v < n; ++v) {
    if (mate[v] != v) continue;
    mate[v] = find_partner(v);
    mate[mate[v]] = v;
  }

  matching.pairs.clear();
  for (int v = 0; v < n; ++v) {
    if (v <= mate[v]) matching.add(v, mate[v]);
  }
}

/// A coarse row lists its neighbours as they are first met, in the higher member's row and then
/// in the lower one's.
Graph contract(const Graph& fine, const Matching& matching) {
  const int n = static_cast<int>(matching.pairs.size());
  Graph coarse;
  coarse.xadj.resize(n + 1);
  coarse.vwgt.resize(n);
  // The contracted edges are summed into a spare slot at the end, which saves a test per edge.
  const int spare = static_cast<int>(fine.adjacency.size());
  coarse.adjacency.resize(spare + 1);

  LargeVector<int> slot_of(n, kNone);  // A slot before the current row is left from another row.
  int end = 0;
  for (int k = 0; k < n; ++k) {
    if (k < n - 2 * kLookAhead) {
      for (const auto member : {&Pair::low, &Pair::high}) {
        __builtin_prefetch(&fine.xadj[matching.pairs[k + 2 * kLookAhead].*member]);
        __builtin_prefetch(&fine.vwgt[matching.pairs[k + kLookAhead].*member]);
        __builtin_prefetch(fine.edges(matching.pairs[k + kLookAhead].*member).data());
      }
    }
    const int row_start = end;
    const auto add_member = [&](int v) {
      coarse.vwgt[k] += fine.vwgt[v];
      for (const Edge edge : fine.edges(v)) {
        const int to = matching.cmap[edge.to];
        const int is_new = slot_of[to] < row_start ? 1 : 0;
        const int slot = slot_of[to] += is_new * (end - slot_of[to]);
        end += is_new;
        coarse.adjacency[slot].to = to;
        coarse.adjacency[slot].weight += edge.weight;
      }
    };
    const Pair pair = matching.pairs[k];
    slot_of[k] = spare;
    add_member(pair.high);
    if (pair.low != pair.high) add_member(pair.low);
    slot_of[k] = kNone;
    coarse.xadj[k + 1] = end;
  }
  coarse.adjacency.resize(end);
  return coarse;
}

}  // namespace

CoarseLevel coarsen_level(const Graph& graph, double matching_ratio, Rng& rng,
                          std::int64_t& two_hop_count) {
  Matching matching = match_heavy_edges(graph, rng);
  if (graph.size() >= kMinTwoHopVertices &&
      static_cast<double>(matching.pairs.size()) / graph.size() > matching_ratio) {
    ++two_hop_count;
    match_two_hops(graph, matching);
  }
  Graph coarse = contract(graph, matching);
  return {std::move(coarse), std::move(matching.cmap)};
}

std::vector<CoarseLevel> coarsen_hierarchy(const Graph& graph, const CoarseningSettings& settings,
                                           Rng& rng, std::int64_t& two_hop_count) {
  std::vector<CoarseLevel> levels;
  for (const Graph* fine = &graph; fine->size() > settings.coarsen_to;
       fine = &levels.back().graph) {
    CoarseLevel level = coarsen_level(*fine, settings.matching_ratio, rng, two_hop_count);
    const int size = level.graph.size();
    const bool stalled = size == 0 || size > kStallRatio * fine->size();
    if (!stalled || !levels.empty()) levels.push_back(std::move(level));
    if (stalled) break;
  }
  return levels;
}

}  // namespace tivak::ordering
