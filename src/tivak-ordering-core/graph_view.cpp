/*
 * Checks borrowed row arrays before they are used as a graph.
 */
#include "tivak-ordering-core/graph_view.hpp"

#include <algorithm>
#include <limits>

namespace tivak::ordering {

std::optional<GraphView> GraphView::create(std::size_t n, std::span<const int> xadj,
                                           std::span<const int> adjncy) {
  const GraphView view{n, xadj, adjncy};
  if (!view.is_valid()) return std::nullopt;
  return view;
}

bool GraphView::is_valid() const {
  // Comes first because it proves `xadj` non-empty, which `front()` and `back()` below rely on.
  if (n > std::numeric_limits<int>::max() || xadj.size() != n + 1) return false;
  if (xadj.front() != 0 || !std::is_sorted(xadj.begin(), xadj.end())) return false;
  if (static_cast<std::size_t>(xadj.back()) != adjncy.size()) return false;
  // A negative entry wraps to a value above every permitted `n`, so one comparison covers both
  // ends.
  return std::all_of(adjncy.begin(), adjncy.end(),
                     [this](int u) { return static_cast<unsigned>(u) < n; });
}

}  // namespace tivak::ordering
