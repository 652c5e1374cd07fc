#pragma once

#include "tivak-ordering-core/multilevel/fm_refine.hpp"

namespace tivak::ordering {

/// Makes the boundary of the lighter part of a bisection its separator; that of part 0 on a tie.
void boundary_separator(const Graph& graph, Labels& labels);

/// Lightens a separator by passes of at most `max_moves` moves. A move takes a separator vertex
/// into one part, and pulls its neighbours in the other part into the separator. A pass accepts
/// moves for the worse, and then returns to the best state that it saw.
void refine_separator(const Graph& graph, Labels& labels, const FmSettings& settings,
                      int max_moves);

}  // namespace tivak::ordering
