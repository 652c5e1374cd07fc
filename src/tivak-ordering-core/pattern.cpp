/*
 * Turns a graph view into a pattern that the orderings can rely on, and cuts subgraphs out of
 * patterns. The view is validated, copied without its diagonal, and rebuilt by sorting only if a
 * linear check finds rows that are unsorted, repetitive or one-sided. The size check comes last,
 * since the rebuild can add entries.
 */
#include "tivak-ordering-core/pattern.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tivak::ordering {
namespace {

Pattern copy_without_diagonal(const GraphView& view) {
  const int n = static_cast<int>(view.n);
  Pattern pattern;
  pattern.xadj.resize(view.n + 1);
  pattern.adjncy.resize(view.adjncy.size());
  int end = 0;
  for (int v = 0; v < n; ++v) {
    for (const int u : view.adjncy.subspan(view.xadj[v], view.xadj[v + 1] - view.xadj[v])) {
      // Each entry is written, but only an off-diagonal one advances `end`; a diagonal entry is
      // overwritten by the next or cut off by the final resize.
      pattern.adjncy[end] = u;
      end += u != v ? 1 : 0;
    }
    pattern.xadj[v + 1] = end;
  }
  pattern.adjncy.resize(end);
  return pattern;
}

/// Each entry above the diagonal must be the next unclaimed entry of its mirror row, and what the
/// earlier rows left unclaimed must ascend from the diagonal.
bool is_sorted_and_symmetric(const Pattern& pattern) {
  LargeVector<int> unclaimed = pattern.xadj;
  for (int v = 0; v < pattern.size(); ++v) {
    int previous = v;
    for (int p = unclaimed[v]; p < pattern.xadj[v + 1]; ++p) {
      const int u = pattern.adjncy[p];
      // An unclaimed entry below the diagonal has no mirror in its earlier row; it fails here, as
      // do duplicates and descending entries.
      if (u <= previous || unclaimed[u] == pattern.xadj[u + 1]) return false;
      if (pattern.adjncy[unclaimed[u]++] != v) return false;
      previous = u;
    }
  }
  return true;
}

// Enters each edge in both directions, so the rows {2, 2}, {}, {} become {2}, {}, {0}.
Pattern sort_and_symmetrise(const Pattern& rows) {
  std::vector<std::pair<int, int>> entries;
  entries.reserve(2 * rows.adjncy.size());
  for (int v = 0; v < rows.size(); ++v) {
    for (const int u : rows.neighbours(v)) {
      entries.emplace_back(v, u);
      entries.emplace_back(u, v);
    }
  }
  std::sort(entries.begin(), entries.end());
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());

  Pattern pattern;
  auto entry = entries.begin();
  for (int v = 0; v < rows.size(); ++v) {
    for (; entry != entries.end() && entry->first == v; ++entry) {
      pattern.adjncy.push_back(entry->second);
    }
    pattern.finish_row();
  }
  return pattern;
}

}  // namespace

Result<Pattern> Pattern::from_view(const GraphView& view) {
  using Kind = OrderingError::Kind;
  if (!view.is_valid()) return velkin::Unexpected{OrderingError{Kind::InvalidGraph}};
  Pattern pattern = copy_without_diagonal(view);
  if (!is_sorted_and_symmetric(pattern)) pattern = sort_and_symmetrise(pattern);
  if (pattern.elimination_space() >= std::numeric_limits<int>::max()) {
    return velkin::Unexpected{OrderingError{Kind::WorkspaceOverflow}};
  }
  return pattern;
}

// Neighbours outside `vertices` are dropped. For vertices {1, 4}, `local` maps 1 to 0 and 4 to 1;
// because the map ascends, the rows stay sorted.
Pattern Pattern::induced(std::span<const int> vertices) const {
  std::vector<int> local(size(), kNone);
  int count = 0;
  for (const int v : vertices) local[v] = count++;

  Pattern subgraph;
  subgraph.xadj.reserve(vertices.size() + 1);
  for (const int v : vertices) {
    for (const int u : neighbours(v)) {
      if (local[u] != kNone) subgraph.adjncy.push_back(local[u]);
    }
    subgraph.finish_row();
  }
  return subgraph;
}

// Summed in 64 bits, as the result may exceed an `int`. 12 entries and 5 vertices give 12 + 2 + 5
// = 19.
std::int64_t Pattern::elimination_space() const {
  const auto entries = static_cast<std::int64_t>(adjncy.size());
  return entries + entries / 5 + size();
}

}  // namespace tivak::ordering
