#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace tivak::ordering {

/// The pattern of a symmetric matrix as a borrowed graph in compressed rows.
///
/// Rows may be unsorted, list their own vertex and repeat a neighbour. The orderings ignore both,
/// and take an edge that is listed in one direction only for an edge.
struct GraphView {
  std::size_t n = 0;            ///< Number of vertices.
  std::span<const int> xadj;    ///< n + 1 row starts.
  std::span<const int> adjncy;  ///< Row v is adjncy[xadj[v]] up to adjncy[xadj[v + 1]].

  /// A view of the arrays, or none unless it `is_valid()`.
  [[nodiscard]] static std::optional<GraphView> create(std::size_t n, std::span<const int> xadj,
                                                       std::span<const int> adjncy);

  /// True when the row starts rise from 0 to the end of `adjncy` and every entry is a vertex.
  [[nodiscard]] bool is_valid() const;
};

}  // namespace tivak::ordering
