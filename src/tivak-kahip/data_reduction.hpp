#pragma once

#include "tivak-ordering-core/pattern.hpp"

namespace tivak::ordering {

struct K1Elimination {
  int vertex;
  int anchor;  ///< Its only neighbour at the time.
};

struct K1Reduction {
  std::vector<K1Elimination> eliminations;  ///< In the order in which they happened.
  std::vector<int> survivors;               ///< Ascending.
};

/// Eliminates vertices of degree one for as long as there are any, which causes no fill. A tree
/// that hangs off the graph goes entirely; a component that is a tree leaves one vertex.
[[nodiscard]] K1Reduction k1_reduce(const Pattern& pattern);

/// Extends an order of the survivors (as indices into `survivors`) to the whole graph: each is
/// preceded by the trees that hung off it, leaves first. An order that is no permutation of the
/// survivors is refused.
[[nodiscard]] Result<Permutation> k1_expand(const K1Reduction& reduction,
                                            const Permutation& reduced_perm);

}  // namespace tivak::ordering
