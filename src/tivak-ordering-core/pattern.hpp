#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/large_vector.hpp"
#include "tivak-ordering-core/graph_view.hpp"
#include "tivak-ordering-core/ordering.hpp"

namespace tivak::ordering {

using velkin::LargeVector;

/// Stands where a vertex or an index is absent.
inline constexpr int kNone = -1;

/// An undirected graph in the form that every ordering starts from: each edge is listed once in
/// the row of either end, the rows ascend, and no vertex lists itself.
struct Pattern {
  LargeVector<int> xadj = {0};
  LargeVector<int> adjncy;

  /// Fails with `InvalidGraph`, or with `WorkspaceOverflow` when `elimination_space()` would not
  /// fit an `int`. After that no ordering can fail.
  [[nodiscard]] static Result<Pattern> from_view(const GraphView& view);

  [[nodiscard]] int size() const { return static_cast<int>(xadj.size()) - 1; }
  [[nodiscard]] int degree(int v) const { return xadj[v + 1] - xadj[v]; }
  [[nodiscard]] std::span<const int> neighbours(int v) const {
    return {adjncy.data() + xadj[v], adjncy.data() + xadj[v + 1]};
  }

  /// Closes the row that has been appended to `adjncy`.
  void finish_row() { xadj.push_back(static_cast<int>(adjncy.size())); }

  /// The subgraph whose vertex k is `vertices[k]`; these must ascend.
  [[nodiscard]] Pattern induced(std::span<const int> vertices) const;

  /// Entries of the work array of an elimination: the rows, a fifth more, and one per vertex.
  [[nodiscard]] std::int64_t elimination_space() const;
};

}  // namespace tivak::ordering
