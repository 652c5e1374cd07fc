#pragma once

#include "tivak-ordering-core/multilevel/graph.hpp"

namespace tivak::ordering {

/// Turns a bisection into a partition with a separator, by moving into it as few vertices as will
/// cover every cut edge. Where there is a choice they come from part 0. Returns their number.
int edge_to_vertex_separator(const Graph& graph, Labels& labels);

}  // namespace tivak::ordering
