#pragma once

#include "tivak-ordering-core/amd.hpp"
#include "tivak-ordering-core/amf.hpp"
#include "tivak-ordering-core/pattern.hpp"

namespace tivak::ordering::quotient_graph {

/// Eliminates the pattern by approximate minimum degree; returns a postorder of the assembly tree.
[[nodiscard]] Permutation amd_eliminate(const Pattern& pattern, const AmdSettings& settings,
                                        EliminationCounters& counters);

/// The same by approximate minimum fill.
[[nodiscard]] Permutation amf_eliminate(const Pattern& pattern, const AmfSettings& settings,
                                        EliminationCounters& counters);

}  // namespace tivak::ordering::quotient_graph
