#pragma once

#include "tivak-ordering-core/multilevel/fm_refine.hpp"

namespace tivak::ordering {

/// Sweeps over the separator and moves a vertex into a part wherever it outweighs the neighbours
/// that must then take its place, and the balance allows. Returns the separator's weight.
int refine_vertex_separator(const Graph& graph, Labels& labels, const FmSettings& settings);

}  // namespace tivak::ordering
