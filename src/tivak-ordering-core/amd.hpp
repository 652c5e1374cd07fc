#pragma once

#include "tivak-ordering-core/graph_view.hpp"
#include "tivak-ordering-core/ordering.hpp"

namespace tivak::ordering {

struct AmdSettings {
  /// Rows with more than max(16, dense_alpha·√n) neighbours are set aside and ordered last.
  /// A negative value sets aside only the rows that are full.
  double dense_alpha = 10.0;
  /// Absorb every element that the new one covers, not only those next to the pivot.
  bool aggressive = true;
};

/// Orders by approximate minimum degree.
[[nodiscard]] Result<Ordering> order_amd(const GraphView& view, const AmdSettings& settings = {});

/// The permutation of `order_amd` with its default settings.
[[nodiscard]] Result<Permutation> order_amd_default(const GraphView& view);

}  // namespace tivak::ordering
