#pragma once

#include <functional>

#include "tivak-ordering-core/multilevel/graph.hpp"
#include "tivak-ordering-core/ordering.hpp"

namespace tivak::ordering {

/// Labels a connected graph so that no edge joins part 0 and part 1.
using SeparatorStrategy = std::function<Labels(const Graph&)>;

/// Nested dissection of a graph whose rows ascend.
///
/// Components are numbered in the order of their lowest vertices. One of more than `leaf_size`
/// vertices is split by the strategy and numbered part 0, part 1, separator; a smaller one, or one
/// that the strategy cannot split, by minimum degree. The strategy meets the subgraphs in the order
/// of their positions, so one that draws random numbers is repeatable.
[[nodiscard]] Permutation nested_dissection(Graph graph, int leaf_size,
                                            const SeparatorStrategy& find_separator,
                                            DissectionCounters& counters);

}  // namespace tivak::ordering
