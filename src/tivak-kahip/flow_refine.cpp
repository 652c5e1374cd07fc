#include "tivak-kahip/flow_refine.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "tivak-ordering-core/multilevel/max_flow.hpp"

namespace tivak::ordering {
namespace {

constexpr double kBalanceFactor = 1.2;
constexpr int kUnlimited = std::numeric_limits<int>::max();

/// The vertices near the cut, as the nodes of a flow network.
struct Corridor {
  std::vector<int> vertices;  ///< By node.
  std::vector<int> distance;  ///< From the boundary, by node; it never falls.
  std::vector<int> node_of;   ///< By vertex; `kNone` outside the corridor.

  [[nodiscard]] int size() const { return static_cast<int>(vertices.size()); }
  [[nodiscard]] int source() const { return size(); }
  [[nodiscard]] int sink() const { return size() + 1; }

  void add(int v, int steps) {
    node_of[v] = size();
    vertices.push_back(v);
    distance.push_back(steps);
  }
};

Corridor find_corridor(const Graph& graph, const Labels& bisection, int depth) {
  Corridor corridor{{}, {}, std::vector<int>(graph.size(), kNone)};
  for (const int v : boundary_vertices(graph, bisection)) corridor.add(v, 0);
  for (int node = 0; node < corridor.size() && corridor.distance[node] < depth; ++node) {
    for (const Edge& edge : graph.edges(corridor.vertices[node])) {
      if (corridor.node_of[edge.to] == kNone) corridor.add(edge.to, corridor.distance[node] + 1);
    }
  }
  return corridor;
}

/// The edges of the corridor, with the outermost layer of each part tied to a terminal.
LargeVector<FlowArc> corridor_arcs(const Graph& graph, const Labels& bisection,
                                   const Corridor& corridor) {
  std::array<int, 2> outermost{};
  std::size_t entries = 0;
  for (int node = 0; node < corridor.size(); ++node) {
    outermost[bisection[corridor.vertices[node]]] = corridor.distance[node];
    entries += graph.edges(corridor.vertices[node]).size();
  }
  LargeVector<FlowArc> arcs;
  arcs.reserve(corridor.size() + entries / 2);
  for (int node = 0; node < corridor.size(); ++node) {
    const int v = corridor.vertices[node];
    if (corridor.distance[node] == outermost[bisection[v]]) {
      arcs.push_back(bisection[v] == Part0 ? FlowArc{corridor.source(), node, kUnlimited}
                                           : FlowArc{node, corridor.sink(), kUnlimited});
    }
    for (const Edge& edge : graph.edges(v)) {
      const int other = corridor.node_of[edge.to];
      if (other > node) arcs.push_back({node, other, edge.weight, edge.weight});
    }
  }
  return arcs;
}

/// Gives the flagged nodes to `part` and the rest of the corridor to the other, if that is
/// balanced.
bool adopt_if_balanced(const Corridor& corridor, const std::vector<bool>& flags, Label part,
                       Labels& bisection) {
  Labels candidate = bisection;
  for (int node = 0; node < corridor.size(); ++node) {
    candidate[corridor.vertices[node]] = flags[node] ? part : opposite(part);
  }
  const auto n = std::ssize(candidate);
  const auto in_part0 = std::ranges::count(candidate, Part0);
  const auto half = n - n / 2;
  if (std::max(in_part0, n - in_part0) > std::floor(kBalanceFactor * half)) return false;
  bisection = std::move(candidate);
  return true;
}

bool improve_once(const Graph& graph, Labels& bisection, int depth) {
  const Corridor corridor = find_corridor(graph, bisection, depth);
  const LargeVector<FlowArc> arcs = corridor_arcs(graph, bisection, corridor);
  const MaxFlowResult flow =
      max_flow(corridor.size() + 2, arcs, corridor.source(), corridor.sink()).value();
  // Only the outermost layers have edges out of the corridor, and they keep their sides. So both
  // extreme cuts weigh in the whole graph what they weigh in the network.
  return flow.value < edge_cut(graph, bisection) &&
         (adopt_if_balanced(corridor, flow.source_side, Part0, bisection) ||
          adopt_if_balanced(corridor, flow.sink_side, Part1, bisection));
}

}  // namespace

void refine_bisection(const Graph& graph, Labels& bisection, const FlowSettings& settings) {
  for (int iteration = 0; iteration < settings.iterations; ++iteration) {
    if (!improve_once(graph, bisection, settings.corridor_depth)) break;
  }
}

}  // namespace tivak::ordering
