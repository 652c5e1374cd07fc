#pragma once

#include <cstdint>

#include "tivak-ordering-core/graph_view.hpp"
#include "tivak-ordering-core/ordering.hpp"

namespace tivak::ordering {

struct ScotchSettings {
  double compress_ratio = 0.7;  ///< Compression is kept only if classes / vertices is below this.
  double imbalance = 0.05;      ///< A part may exceed half the weight by this fraction.
  std::uint64_t seed = 0xdeadbeef;
  int leaf_size = 120;          ///< Subgraphs up to this size are ordered by minimum degree.
  int coarsen_to = 100;         ///< Coarsening stops at this many vertices.
  int ntrials = 5;              ///< Bisections tried on the coarsest graph.
  int fm_moves = 200;           ///< Moves in one pass of the separator refinement.
  int fm_passes = 32;           ///< Pass limit of every refinement.
  bool use_compression = true;  ///< Merge indistinguishable vertices first.
};

/// ScotchND: nested dissection of the compressed graph, with edge cuts refined in a band and
/// separators refined directly.
[[nodiscard]] Result<Ordering> scotch_order(const GraphView& view,
                                            const ScotchSettings& settings = {});

}  // namespace tivak::ordering
