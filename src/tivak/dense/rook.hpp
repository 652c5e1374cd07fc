#pragma once

#include "tivak/dense/active_front.hpp"

namespace tivak {

enum class RookPivot { None, OneByOne, TwoByTwo };

/// Looks for a pivot among the lines before `last`, starting at column k and moving each time to
/// the line of the largest entry. A pivot that it finds is moved to k, or to (k, k + 1).
[[nodiscard]] RookPivot find_rook_pivot(ActiveFront& front, int last,
                                        const DensePivotSettings& settings);

}  // namespace tivak
