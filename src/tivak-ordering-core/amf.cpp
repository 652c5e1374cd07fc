/*
 * Runs the quotient-graph elimination for approximate minimum fill inside `run_ordering`, passing
 * the settings on and letting it fill the elimination statistics.
 */
#include "tivak-ordering-core/amf.hpp"

#include "tivak-ordering-core/quotient_graph/algo.hpp"
#include "tivak-ordering-core/run_ordering.hpp"

namespace tivak::ordering {

Result<Ordering> order_amf(const GraphView& view, const AmfSettings& settings) {
  return run_ordering(view, [&](const Pattern& pattern, OrderingStats& stats) {
    return quotient_graph::amf_eliminate(pattern, settings, stats.elimination);
  });
}

}  // namespace tivak::ordering
