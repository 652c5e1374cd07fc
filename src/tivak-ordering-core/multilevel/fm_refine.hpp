#pragma once

#include "tivak-ordering-core/multilevel/graph.hpp"

namespace tivak::ordering {

struct FmSettings {
  int passes;        ///< Refinement also ends with the first pass that leaves the cut as it was.
  double imbalance;  ///< See `max_part_weight`.
};

/// Improves a bisection by Fiduccia–Mattheyses passes and returns its cut.
///
/// A pass moves vertices in order of gain, each at most once and whatever that does to the
/// balance, and then returns to the best balanced state that it saw, if any.
int refine_edge_cut(const Graph& graph, Labels& bisection, const FmSettings& settings);

/// The same, but a vertex may move only while it is on the boundary or next to a vertex that is.
int refine_band(const Graph& graph, Labels& bisection, const FmSettings& settings);

}  // namespace tivak::ordering
