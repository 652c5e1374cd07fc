/*
 * Turns the parent links left by the elimination into a permutation, in which `perm[k]` is the
 * vertex at position k. The elements are first linked into trees and walked without a stack, each
 * receiving a block of `nv` positions. The remaining vertices then fill the blocks of the elements
 * they went into, and the dense rows take the end.
 */
#include "tivak-ordering-core/quotient_graph/postorder.hpp"

#include <algorithm>
#include <utility>

namespace tivak::ordering::quotient_graph {
namespace {

// An absorbed element keeps its `nv` and still counts; a merged variable or a dense row has 0.
bool is_element(const Node& node) { return node.nv > 0; }
int front_size(const Node& element) { return element.nv + element.degree; }

struct Family {
  int first_child = kNone;
  int next_sibling = kNone;
  int largest_child = kNone;  ///< Not in the list of the other children.
};

LargeVector<Family> link_children(std::span<const Node> nodes) {
  const int n = static_cast<int>(nodes.size());
  LargeVector<Family> tree(n);
  const auto is_child = [&](int e) { return is_element(nodes[e]) && nodes[e].parent != kNone; };
  for (int e = 0; e < n; ++e) {
    if (!is_child(e)) continue;
    int& largest = tree[nodes[e].parent].largest_child;
    // On equal fronts the higher index wins.
    if (largest == kNone || front_size(nodes[e]) >= front_size(nodes[largest])) largest = e;
  }
  // Pushing at the front in descending order leaves each list of siblings ascending.
  for (int e = n - 1; e >= 0; --e) {
    if (!is_child(e)) continue;
    Family& parent = tree[nodes[e].parent];
    if (e != parent.largest_child) tree[e].next_sibling = std::exchange(parent.first_child, e);
  }
  return tree;
}

/// The next child to visit, which is taken out of the tree; `kNone` after the last.
int take_child(LargeVector<Family>& tree, int e) {
  const int child = tree[e].first_child;
  // The largest child is cleared as it is handed out, so the next visit to `e` finds nothing and
  // the walk moves up.
  if (child == kNone) return std::exchange(tree[e].largest_child, kNone);
  tree[e].first_child = tree[child].next_sibling;
  return child;
}

/// Gives each element a block of positions and the last place in it. Returns the first positions.
LargeVector<int> place_elements(std::span<const Node> nodes, Permutation& perm) {
  LargeVector<Family> tree = link_children(nodes);
  LargeVector<int> block_start(nodes.size());
  int position = 0;
  for (int root = 0; root < std::ssize(nodes); ++root) {
    if (!is_element(nodes[root]) || nodes[root].parent != kNone) continue;
    for (int e = root; e != kNone;) {
      if (const int child = take_child(tree, e); child != kNone) {
        e = child;
        continue;
      }
      // All children are placed by now. With `position` 4 and `nv` 3 the block is 4 to 6: `e`
      // takes 6, while 4 and 5 stay free for its variables.
      block_start[e] = position;
      position += nodes[e].nv;
      perm[position - 1] = e;
      e = nodes[e].parent;
    }
  }
  return block_start;
}

/// The element that a variable was eliminated with. `known` shortens later searches.
int find_element(std::span<const Node> nodes, int variable, LargeVector<int>& known) {
  int v = variable;
  while (!is_element(nodes[v])) v = known[v] != kNone ? known[v] : nodes[v].parent;
  // If 7 was merged into 5 and 5 into element 2, both now lead straight to 2.
  for (int u = variable; u != v && known[u] == kNone; u = nodes[u].parent) known[u] = v;
  return v;
}

}  // namespace

Permutation postorder_permutation(std::span<const Node> nodes) {
  Permutation perm(nodes.size());
  LargeVector<int> next_position = place_elements(nodes, perm);
  LargeVector<int> known(nodes.size(), kNone);
  std::vector<int> dense_rows;
  for (int v = 0; v < std::ssize(nodes); ++v) {
    if (is_element(nodes[v])) continue;
    if (nodes[v].parent == kNone) {
      dense_rows.push_back(v);
    } else {
      // Vertices are met in index order, so they ascend within a block and stop short of the
      // element's own place.
      perm[next_position[find_element(nodes, v, known)]++] = v;
    }
  }
  std::copy_backward(dense_rows.begin(), dense_rows.end(), perm.end());
  return perm;
}

}  // namespace tivak::ordering::quotient_graph
