#pragma once

#include "tivak-ordering-core/multilevel/graph.hpp"

namespace tivak::ordering {

struct FlowSettings {
  int corridor_depth;  ///< Vertices up to this many edges from the boundary may change sides.
  int iterations;      ///< Refinement also ends with the first iteration that changes nothing.
};

/// Replaces the cut of a bisection by a minimum cut through the corridor around it, if that is
/// smaller and leaves neither part more than a fifth above half the vertices (weights aside).
void refine_bisection(const Graph& graph, Labels& bisection, const FlowSettings& settings);

}  // namespace tivak::ordering
