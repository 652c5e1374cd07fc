/*
 * Builds elimination trees and derives postorders, subtree data and column counts from them
 * without recursion. Most sweeps rely on a parent having a larger index than its children:
 * ascending loops pass results up to parents, descending ones pass them down. The public
 * postorders differ just in the precedence list they give to the shared `postorder`.
 * `elimination_tree` and `column_counts` both use `find_top` on an ancestor array that starts as
 * the identity.
 */
#include "tivak/symbolic/elimination_tree.hpp"

#include <algorithm>
#include <numeric>
#include <utility>

namespace tivak {
namespace {

constexpr int kNone = -1;

int node_count(const EliminationTree& tree) { return static_cast<int>(tree.size()); }

std::vector<int> identity(int n) {
  std::vector<int> nodes(n);
  std::iota(nodes.begin(), nodes.end(), 0);
  return nodes;
}

/// The top of the chain of ancestors above a node; the whole chain is left pointing at it.
int find_top(std::vector<int>& ancestor, int node) {
  // A top must point at itself, or the first loop would not end. With `ancestor` {1, 2, 2}, node 0
  // yields 2 and leaves {2, 2, 2}, which shortens later searches.
  int top = node;
  while (ancestor[top] != top) top = ancestor[top];
  while (node != top) node = std::exchange(ancestor[node], top);
  return top;
}

std::vector<int> nodes_by_size(const std::vector<int>& sizes) {
  const int n = static_cast<int>(sizes.size());
  const auto enumerate = [&](auto put) {
    // Sizes run from 1 to n, so subtracting one gives a valid bucket from 0 to n - 1.
    for (int node = 0; node < n; ++node) put(sizes[node] - 1, node);
  };
  return sort_into_buckets(n, enumerate).items;
}

/// The postorder in which siblings, and roots, follow one another as they do in `precedence`.
std::vector<int> postorder(const EliminationTree& tree, const std::vector<int>& sizes,
                           const std::vector<int>& precedence) {
  // A subtree fills a consecutive block of the postorder, with its root last. The first loop
  // places blocks within the parent's block, using slot n for roots; the descending loop then adds
  // the parent's start, already final. For tree {2, 2, -1} and precedence {1, 0, 2}, the starts
  // are {1, 0, 0} and the result is {1, 0, 2}.
  const int n = node_count(tree);
  std::vector<int> start(n);  // Of each subtree: first within its parent's, then within the whole.
  std::vector<int> filled(n + 1, 0);
  for (int node : precedence) {
    int& before = filled[tree[node] == kNoParent ? n : tree[node]];
    start[node] = before;
    before += sizes[node];
  }
  std::vector<int> post(n);
  for (int node = n - 1; node >= 0; --node) {
    if (tree[node] != kNoParent) start[node] += start[tree[node]];
    post[start[node] + sizes[node] - 1] = node;
  }
  return post;
}

}  // namespace

EliminationTree elimination_tree(const Pattern& full) {
  const int n = full.n();
  EliminationTree tree(n, kNoParent);
  std::vector<int> ancestor = identity(n);
  for (int i = 0; i < n; ++i) {
    for (int k : full.column(i)) {
      // Breaking here relies on ascending rows within a column.
      if (k >= i) break;
      // `ancestor` holds shortcuts while `tree` keeps true parents. If columns 2 and 3 both
      // contain row 0, node 0 first gets parent 2; at i = 3 its top is 2, so 2 gets parent 3.
      if (const int top = find_top(ancestor, k); top != i) ancestor[top] = tree[top] = i;
    }
  }
  return tree;
}

std::vector<int> roots(const EliminationTree& tree) {
  std::vector<int> found;
  for (int node = 0; node < node_count(tree); ++node) {
    if (tree[node] == kNoParent) found.push_back(node);
  }
  return found;
}

Buckets children(const EliminationTree& tree) {
  return sort_into_buckets(node_count(tree), [&](auto put) {
    for (int node = 0; node < node_count(tree); ++node) {
      if (tree[node] != kNoParent) put(tree[node], node);
    }
  });
}

std::vector<int> child_counts(const EliminationTree& tree) {
  std::vector<int> counts(tree.size(), 0);
  for (int parent : tree) {
    if (parent != kNoParent) ++counts[parent];
  }
  return counts;
}

std::vector<int> subtree_sizes(const EliminationTree& tree) {
  std::vector<int> sizes(tree.size(), 1);
  for (int node = 0; node < node_count(tree); ++node) {
    if (tree[node] != kNoParent) sizes[tree[node]] += sizes[node];
  }
  return sizes;
}

std::vector<int> first_descendants(const EliminationTree& tree, std::span<const int> post) {
  std::vector<int> first = inverse_permutation(post);
  for (int node : post) {
    if (tree[node] != kNoParent) first[tree[node]] = std::min(first[tree[node]], first[node]);
  }
  return first;
}

std::vector<int> dfs_postorder(const EliminationTree& tree) {
  return postorder(tree, subtree_sizes(tree), identity(node_count(tree)));
}

std::vector<int> postorder_by_size(const EliminationTree& tree) {
  const std::vector<int> sizes = subtree_sizes(tree);
  return postorder(tree, sizes, nodes_by_size(sizes));
}

std::vector<int> postorder_marked_last(const EliminationTree& tree, const NodeMarks& marked) {
  const std::vector<int> sizes = subtree_sizes(tree);
  std::vector<int> precedence = nodes_by_size(sizes);
  // Stability keeps the order by size within both halves. Roots count as unmarked because they
  // have no parent to be moved next to.
  std::stable_partition(precedence.begin(), precedence.end(),
                        [&](int node) { return !marked[node] || tree[node] == kNoParent; });
  return postorder(tree, sizes, precedence);
}

EliminationTree relabel_tree(const EliminationTree& tree, std::span<const int> post) {
  const std::vector<int> position = inverse_permutation(post);
  EliminationTree relabelled(tree.size(), kNoParent);
  for (int node = 0; node < node_count(tree); ++node) {
    if (tree[node] != kNoParent) relabelled[position[node]] = position[tree[node]];
  }
  return relabelled;
}

std::vector<int> column_counts(const Pattern& full, const EliminationTree& tree) {
  const int n = node_count(tree);
  const std::vector<int> post = dfs_postorder(tree);
  const std::vector<int> first = first_descendants(tree, post);

  // delta[j] is the count of column j less the counts of its children; it may be negative.
  std::vector<int> delta(n, 0);
  std::vector<int> max_first(n, kNone);
  std::vector<int> previous_leaf(n, kNone);
  std::vector<int> ancestor = identity(n);
  for (int j : post) {
    if (post[first[j]] == j) ++delta[j];  // A leaf of the tree.
    for (int i : full.column(j)) {
      // In postorder, j starts a new branch of row i's subtree only if its own subtree begins
      // after the last recorded leaf's did. The initial `kNone` lies below any position, so the
      // first leaf passes.
      const bool leaf_of_row_subtree = i > j && first[j] > max_first[i];
      if (!leaf_of_row_subtree) continue;
      ++delta[j];
      // The paths from two successive leaves meet at this top, where the row would otherwise be
      // counted twice. It is their lowest common ancestor because nodes are linked to parents only
      // after their visit.
      if (previous_leaf[i] != kNone) --delta[find_top(ancestor, previous_leaf[i])];
      previous_leaf[i] = j;
      max_first[i] = first[j];
    }
    if (tree[j] != kNoParent) {
      // Row j counts in column j as the diagonal but not in its parent. A full 3 × 3 pattern gives
      // deltas {3, -1, -1}, which sum up the tree to counts {3, 2, 1}.
      --delta[tree[j]];
      ancestor[j] = tree[j];
    }
  }
  for (int j : post) {
    if (tree[j] != kNoParent) delta[tree[j]] += delta[j];
  }
  return delta;
}

}  // namespace tivak
