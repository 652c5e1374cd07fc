/*
 * Merges vertices that share a closed neighbourhood, meaning the vertex itself and its neighbours,
 * into weighted classes. `compress_graph` finds the classes, gives up if too few vertices merge,
 * and otherwise returns the class graph with the class numbers. `expand_permutation` needs those
 * same numbers to turn an order of the classes back into one of the vertices.
 */
#include "tivak-scotch/compress.hpp"

#include <algorithm>
#include <utility>

#include "tivak-ordering-core/set_hash.hpp"

namespace tivak::ordering {
namespace {

struct Classes {
  std::vector<int> class_of;
  std::vector<int> representative;  ///< The lowest member of each class.
  std::vector<int> size;
};

// Each vertex adds itself too, so that two neighbours with the same closed neighbourhood get equal
// hashes.
std::vector<SetHash> closed_neighbourhood_hashes(const Pattern& pattern) {
  std::vector<SetHash> hashes(pattern.size());
  for (int v = 0; v < pattern.size(); ++v) {
    hashes[v].add(v);
    for (const int u : pattern.neighbours(v)) hashes[v].add(u);
  }
  return hashes;
}

/// Indistinguishable vertices are neighbours, so a class is found in its representative's row.
Classes find_classes(const Pattern& pattern) {
  const std::vector<SetHash> hashes = closed_neighbourhood_hashes(pattern);
  Classes classes{std::vector<int>(pattern.size(), kNone), {}, {}};
  // Marks the closed neighbourhood of v with v itself, so marks from earlier rounds never match
  // and need no clearing.
  std::vector<int> next_to(pattern.size(), kNone);
  for (int v = 0; v < pattern.size(); ++v) {
    if (classes.class_of[v] != kNone) continue;
    classes.class_of[v] = static_cast<int>(classes.size.size());
    classes.representative.push_back(v);
    classes.size.push_back(1);

    next_to[v] = v;
    for (const int u : pattern.neighbours(v)) next_to[u] = v;
    for (const int u : pattern.neighbours(v)) {
      // Equal hashes may be a collision, so the marks decide: if all neighbours of u are marked
      // and the degrees agree, the two closed neighbourhoods are equal.
      if (hashes[u] == hashes[v] && pattern.degree(u) == pattern.degree(v) &&
          std::ranges::all_of(pattern.neighbours(u), [&](int x) { return next_to[x] == v; })) {
        classes.class_of[u] = classes.class_of[v];
        ++classes.size.back();
      }
    }
  }
  return classes;
}

/// Two classes are joined completely or not at all, so their representatives tell everything.
Graph class_graph(const Pattern& pattern, const Classes& classes) {
  Graph graph;
  for (const int v : classes.representative) {
    const int size = classes.size[classes.class_of[v]];
    for (const int u : pattern.neighbours(v)) {
      const int other = classes.class_of[u];
      // Takes each neighbouring class once and leaves out v's own. Classes of 2 and 3 vertices get
      // an edge of weight 6.
      if (classes.representative[other] != u) continue;
      graph.adjacency.push_back({other, size * classes.size[other]});
    }
    graph.finish_vertex(size);
  }
  return graph;
}

}  // namespace

std::optional<CompressedGraph> compress_graph(const Pattern& pattern, double compress_ratio) {
  // Without vertices the ratio below would be 0 / 0.
  if (pattern.size() == 0) return std::nullopt;
  Classes classes = find_classes(pattern);
  const double ratio = static_cast<double>(classes.size.size()) / pattern.size();
  if (ratio >= compress_ratio) return std::nullopt;
  Graph graph = class_graph(pattern, classes);
  return CompressedGraph{std::move(graph), std::move(classes.class_of)};
}

Result<Permutation> expand_permutation(const Permutation& class_order,
                                       std::span<const int> class_of, int classes) {
  constexpr PermutationGuard kGuard{"graph compression: vertex_map / sub_iperm size mismatch",
                                    "graph compression: invalid sub-permutation",
                                    "graph compression: incomplete sub-permutation"};
  // Must come first, because the loops below use the class numbers as indices.
  if (auto checked = check_permutation(class_order, static_cast<std::size_t>(classes), kGuard);
      !checked) {
    return velkin::Unexpected{checked.error()};
  }
  std::vector<int> next_position(class_order.size());
  for (const int c : class_of) ++next_position[c];
  int position = 0;
  // Turns sizes into start positions: order {2, 0, 1} with sizes {2, 1, 1} starts class 2 at 0,
  // class 0 at 1 and class 1 at 3.
  for (const int c : class_order) position += std::exchange(next_position[c], position);

  Permutation perm(class_of.size());
  for (int v = 0; v < std::ssize(class_of); ++v) perm[next_position[class_of[v]]++] = v;
  return perm;
}

}  // namespace tivak::ordering
