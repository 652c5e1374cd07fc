#pragma once

#include <optional>

#include "tivak-ordering-core/multilevel/graph.hpp"

namespace tivak::ordering {

/// A graph with one vertex for each class of indistinguishable vertices: those that are joined to
/// each other and to the same others. Classes are numbered in the order of their lowest members.
struct CompressedGraph {
  Graph graph;
  std::vector<int> class_of;
};

/// None unless the ratio of classes to vertices is below `compress_ratio`.
[[nodiscard]] std::optional<CompressedGraph> compress_graph(const Pattern& pattern,
                                                            double compress_ratio);

/// Replaces each class in an order of the `classes` classes by its members, ascending.
[[nodiscard]] Result<Permutation> expand_permutation(const Permutation& class_order,
                                                     std::span<const int> class_of, int classes);

}  // namespace tivak::ordering
