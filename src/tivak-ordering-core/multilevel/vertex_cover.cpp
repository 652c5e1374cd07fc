#include "tivak-ordering-core/multilevel/vertex_cover.hpp"

#include <limits>

#include "tivak-ordering-core/multilevel/max_flow.hpp"

namespace tivak::ordering {

// König's theorem: when each boundary vertex carries one unit of flow from part 0 to part 1, the
// vertices of a minimum cut are a minimum cover.
int edge_to_vertex_separator(const Graph& graph, Labels& labels) {
  const std::vector<int> boundary = boundary_vertices(graph, labels);
  const int count = static_cast<int>(boundary.size());
  const int source = count;
  const int sink = count + 1;
  std::vector<int> node_of(graph.size());
  std::size_t entries = 0;
  for (int node = 0; node < count; ++node) {
    node_of[boundary[node]] = node;
    entries += graph.edges(boundary[node]).size();
  }

  LargeVector<FlowArc> arcs;
  arcs.reserve(count + entries / 2);
  for (int node = 0; node < count; ++node) {
    if (labels[boundary[node]] == Part1) {
      arcs.push_back({node, sink, 1});
      continue;
    }
    arcs.push_back({source, node, 1});
    for (const Edge& edge : graph.edges(boundary[node])) {
      if (labels[edge.to] != Part1) continue;
      arcs.push_back({node, node_of[edge.to], std::numeric_limits<int>::max()});
    }
  }

  const MaxFlowResult flow = max_flow(count + 2, arcs, source, sink).value();
  for (int node = 0; node < count; ++node) {
    Label& label = labels[boundary[node]];
    if (flow.source_side[node] == (label == Part1)) label = Separator;
  }
  return static_cast<int>(flow.value);
}

}  // namespace tivak::ordering
