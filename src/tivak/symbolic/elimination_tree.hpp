#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tivak/sparse/buckets.hpp"
#include "tivak/sparse/pattern.hpp"

namespace tivak {

/// The parent of a root.
inline constexpr int kNoParent = -1;

/// A forest, as the parent of each node. A parent's index is larger than its children's, so the
/// algorithms here are plain sweeps, and no depth of tree can exhaust the stack.
using EliminationTree = std::vector<int>;

/// One flag for each node of a tree.
using NodeMarks = std::vector<std::uint8_t>;

/// The elimination tree of a pattern that holds both triangles (Liu's algorithm).
[[nodiscard]] EliminationTree elimination_tree(const Pattern& full);

/// The roots, ascending.
[[nodiscard]] std::vector<int> roots(const EliminationTree& tree);

/// The children of each node, ascending.
[[nodiscard]] Buckets children(const EliminationTree& tree);

/// The number of children of each node.
[[nodiscard]] std::vector<int> child_counts(const EliminationTree& tree);

/// The number of nodes in each node's subtree, the node included.
[[nodiscard]] std::vector<int> subtree_sizes(const EliminationTree& tree);

/// For each node, the first position in the postorder `post` that belongs to its subtree.
[[nodiscard]] std::vector<int> first_descendants(const EliminationTree& tree,
                                                 std::span<const int> post);

/// The nodes in postorder, siblings and roots by ascending index.
[[nodiscard]] std::vector<int> dfs_postorder(const EliminationTree& tree);

/// The nodes in postorder, siblings and roots by ascending subtree size and then by index.
[[nodiscard]] std::vector<int> postorder_by_size(const EliminationTree& tree);

/// As `postorder_by_size`, but marked children come after their unmarked siblings.
[[nodiscard]] std::vector<int> postorder_marked_last(const EliminationTree& tree,
                                                     const NodeMarks& marked);

/// The same tree, with node `post[k]` renamed to k.
[[nodiscard]] EliminationTree relabel_tree(const EliminationTree& tree, std::span<const int> post);

/// The number of entries in each column of the Cholesky factor, the diagonal included (the row
/// subtree method of Gilbert, Ng and Peyton).
[[nodiscard]] std::vector<int> column_counts(const Pattern& full, const EliminationTree& tree);

}  // namespace tivak
