#pragma once

#include "tivak-ordering-core/graph_view.hpp"
#include "tivak-ordering-core/ordering.hpp"

namespace tivak::ordering {

struct AmfSettings {
  double dense_alpha = 10.0;  ///< As in `AmdSettings`.
};

/// Orders by approximate minimum fill: the next pivot is the variable whose elimination is
/// estimated to create the fewest new entries per vertex that it stands for.
[[nodiscard]] Result<Ordering> order_amf(const GraphView& view, const AmfSettings& settings = {});

}  // namespace tivak::ordering
