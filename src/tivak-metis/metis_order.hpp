#pragma once

#include <cstdint>
#include <optional>

#include "tivak-ordering-core/graph_view.hpp"
#include "tivak-ordering-core/ordering.hpp"

namespace tivak::ordering {

struct MetisSettings {
  /// Degree above which `dense_quotient` sets a vertex aside; max(40, ⌈10·√n⌉) if absent.
  std::optional<std::uint64_t> dense_threshold;
  std::uint64_t seed = 1;
  double matching_ratio = 0.85;  ///< Coarse-to-fine ratio above which two-hop matching is added.
  double imbalance = 0.2;        ///< A part may exceed half the weight by this fraction.
  int ntrials = 7;               ///< Bisections tried on the coarsest graph.
  int coarsen_to = 120;          ///< Coarsening stops at this many vertices.
  int leaf_size = 200;           ///< Subgraphs up to this size are ordered by minimum degree.
  int fm_passes = 10;            ///< Pass limit of every refinement.
  bool dense_quotient = false;   ///< Order the dense vertices last and dissect only the others.
};

/// MetisND: nested dissection whose separators are minimum vertex covers of multilevel edge cuts.
[[nodiscard]] Result<Ordering> metis_order(const GraphView& view,
                                           const MetisSettings& settings = {});

}  // namespace tivak::ordering
