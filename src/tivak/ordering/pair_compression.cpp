/*
 * Merges matched indices into single vertices, so that an ordering cannot separate them. The
 * pairing fixes the vertex numbers of the compressed graph, and an order found on that graph must
 * be expanded with the same compression.
 */
#include "tivak/ordering/pair_compression.hpp"

#include <algorithm>

namespace tivak {

PairCompression ldlt_compress(std::span<const int> partner) {
  const int n = static_cast<int>(partner.size());
  PairCompression compression;
  std::vector<bool> visited(n, false);
  const auto is_fresh = [&](int index) { return index >= 0 && !visited[index]; };
  for (int start = 0; start < n; ++start) {
    // For partner {1, 2, 0} the walk pairs 0 with 1, goes on to 2, finds 0 visited and leaves 2
    // single.
    for (int first = start; is_fresh(first);) {
      visited[first] = true;
      const int second = partner[first];
      if (!is_fresh(second)) {
        compression.singles.push_back(first);
        break;
      }
      visited[second] = true;
      compression.pairs.push_back({std::min(first, second), std::max(first, second)});
      first = partner[second];
    }
  }
  // Numbers are final only now, because singles are numbered after the last pair.
  compression.map.resize(n);
  for (int vertex = 0; vertex < compression.size(); ++vertex) {
    for (int member : compression.members(vertex)) compression.map[member] = vertex;
  }
  return compression;
}

Pattern compressed_pattern(const Pattern& full, const PairCompression& compression) {
  Pattern compressed;
  compressed.col_ptr.reserve(compression.size() + 1);
  std::vector<int>& rows = compressed.row_idx;
  rows.reserve(full.nnz());
  std::vector<int> listed_for(compression.size(), -1);
  for (int vertex = 0; vertex < compression.size(); ++vertex) {
    // Listing the vertex for itself first drops the diagonal and the edge inside a pair. Stamping
    // with the vertex number saves a reset between columns.
    listed_for[vertex] = vertex;
    for (int member : compression.members(vertex)) {
      for (int index : full.column(member)) {
        const int neighbour = compression.map[index];
        if (listed_for[neighbour] == vertex) continue;
        listed_for[neighbour] = vertex;
        rows.push_back(neighbour);
      }
    }
    std::sort(rows.begin() + compressed.col_ptr.back(), rows.end());
    compressed.col_ptr.push_back(compressed.nnz());
  }
  return compressed;
}

std::vector<int> expand_order(std::span<const int> order, const PairCompression& compression) {
  std::vector<int> expanded;
  expanded.reserve(compression.map.size());
  // With pair {0, 1} and single 2, order {1, 0} expands to {2, 0, 1}.
  for (int vertex : order) {
    for (int member : compression.members(vertex)) expanded.push_back(member);
  }
  return expanded;
}

}  // namespace tivak
