/*
 * Runs the quotient-graph elimination for approximate minimum degree inside `run_ordering`, which
 * supplies the pattern and the statistics to fill.
 */
#include "tivak-ordering-core/amd.hpp"

#include "tivak-ordering-core/quotient_graph/algo.hpp"
#include "tivak-ordering-core/run_ordering.hpp"

namespace tivak::ordering {

Result<Ordering> order_amd(const GraphView& view, const AmdSettings& settings) {
  return run_ordering(view, [&](const Pattern& pattern, OrderingStats& stats) {
    return quotient_graph::amd_eliminate(pattern, settings, stats.elimination);
  });
}

Result<Permutation> order_amd_default(const GraphView& view) {
  auto ordering = order_amd(view);
  // The error passes through unchanged; on success the statistics are dropped.
  if (!ordering) return velkin::Unexpected{ordering.error()};
  return std::move(ordering->perm);
}

}  // namespace tivak::ordering
