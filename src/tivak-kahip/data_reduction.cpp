/*
 * Strips vertices of degree one from a graph until none remains, and later extends an ordering of
 * the survivors to the whole graph. `k1_reduce` records each removed vertex with the neighbour it
 * hung from, in order of removal; `k1_expand` relies on that order to place every removed vertex
 * ahead of its anchor.
 */
#include "tivak-kahip/data_reduction.hpp"

#include <numeric>

namespace tivak::ordering {

K1Reduction k1_reduce(const Pattern& pattern) {
  constexpr int kEliminated = -1;
  const int n = pattern.size();
  std::vector<int> degree(n);
  std::vector<int> neighbour_xor(n);  // Of the remaining neighbours; at degree one, the neighbour.
  std::vector<int> stack;
  for (int v = 0; v < n; ++v) {
    degree[v] = pattern.degree(v);
    for (const int u : pattern.neighbours(v)) neighbour_xor[v] ^= u;
    if (degree[v] == 1) stack.push_back(v);
  }

  K1Reduction reduction;
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    // A waiting vertex can lose its last neighbour. For the single edge 0–1 both are stacked; 1 is
    // removed first, 0 drops to degree zero and survives.
    if (degree[v] != 1) continue;
    const int anchor = neighbour_xor[v];
    reduction.eliminations.push_back({v, anchor});
    degree[v] = kEliminated;
    // Cancels v from the anchor's xor. An anchor with neighbours 2, 5 and 7 holds 0; removing 2
    // and then 7 leaves 5, the one neighbour left.
    neighbour_xor[anchor] ^= v;
    if (--degree[anchor] == 1) stack.push_back(anchor);
  }
  for (int v = 0; v < n; ++v) {
    if (degree[v] != kEliminated) reduction.survivors.push_back(v);
  }
  return reduction;
}

Result<Permutation> k1_expand(const K1Reduction& reduction, const Permutation& reduced_perm) {
  using Kind = PermutationFault::Kind;
  if (const auto fault = permutation_fault(reduced_perm, reduction.survivors.size())) {
    if (fault->kind != Kind::Repeated) {
      return velkin::Unexpected{OrderingError{OrderingError::Kind::InvalidGraph}};
    }
    // A survivor named twice leaves another unnamed, and the trees that hang off it unplaced.
    return velkin::Unexpected{
        OrderingError{OrderingError::Kind::Internal,
                      "degree-one reduction: reduced_perm missing surviving vertices with anchored "
                      "eliminations"}};
  }
  const std::vector<K1Elimination>& eliminations = reduction.eliminations;
  const std::size_t n = eliminations.size() + reduction.survivors.size();

  // An anchor outlives its vertex, so going backwards its root is always known.
  std::vector<int> root(n);
  std::iota(root.begin(), root.end(), 0);
  std::vector<int> group_size(n);
  for (auto step = eliminations.rbegin(); step != eliminations.rend(); ++step) {
    root[step->vertex] = root[step->anchor];
    ++group_size[root[step->vertex]];
  }

  Permutation perm(n);
  std::vector<int> next_position(n);
  int position = 0;
  for (const int k : reduced_perm) {
    const int survivor = reduction.survivors[k];
    // Each survivor gets a block with room for its whole tree and itself in the last place.
    next_position[survivor] = position;
    position += group_size[survivor];
    perm[position++] = survivor;
  }
  // Going forwards fills each block from the leaves inwards. The path 0–1–2 reduces to survivor 0
  // with eliminations (2, 1) and (1, 0), and expands to {2, 1, 0}.
  for (const K1Elimination& step : eliminations) {
    perm[next_position[root[step.vertex]]++] = step.vertex;
  }
  return perm;
}

}  // namespace tivak::ordering
