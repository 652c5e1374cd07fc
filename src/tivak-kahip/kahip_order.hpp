#pragma once

#include <cstdint>

#include "tivak-ordering-core/graph_view.hpp"
#include "tivak-ordering-core/ordering.hpp"

namespace tivak::ordering {

struct KahipSettings {
  std::uint64_t seed = 1;
  std::uint8_t preset = 0;  ///< The effort: 0, 1 or 2. Any other value gives an `Internal` error.
};

/// KahipND: removes the trees that hang off the graph, and orders the rest by nested dissection
/// with edge cuts refined by maximum flow.
[[nodiscard]] Result<Ordering> kahip_order(const GraphView& view,
                                           const KahipSettings& settings = {});

}  // namespace tivak::ordering
