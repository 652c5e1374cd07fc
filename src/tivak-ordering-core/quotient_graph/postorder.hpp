#pragma once

#include <span>

#include "tivak-ordering-core/quotient_graph/workspace.hpp"

namespace tivak::ordering::quotient_graph {

/// Numbers a fully eliminated quotient graph by a postorder of its assembly tree.
///
/// Roots and children come in index order, except that the child with the largest front comes
/// last. An element follows the variables eliminated with it, and the dense rows end the order.
[[nodiscard]] Permutation postorder_permutation(std::span<const Node> nodes);

}  // namespace tivak::ordering::quotient_graph
