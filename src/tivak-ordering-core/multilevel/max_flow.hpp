#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tivak::ordering {

struct FlowArc {
  int from;
  int to;
  int capacity;
  int reverse_capacity = 0;  ///< Equal to `capacity` for an undirected edge.
};

/// The two extreme minimum cuts, which are the same for every maximum flow.
struct MaxFlowResult {
  std::int64_t value = 0;
  std::vector<bool> source_side;  ///< The nodes that the source reaches in the residual network.
  std::vector<bool> sink_side;    ///< The nodes that reach the sink in it.
};

/// A maximum flow between two of the nodes 0 … n − 1. None if they are the same, if an index is
/// out of range or if a capacity is negative. Loops are ignored.
[[nodiscard]] std::optional<MaxFlowResult> max_flow(int n, std::span<const FlowArc> arcs,
                                                    int source, int sink);

}  // namespace tivak::ordering
