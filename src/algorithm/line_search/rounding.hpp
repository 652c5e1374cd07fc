#pragma once

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace velkin {

/// a ≤ b up to the rounding error of numbers as large as `reference`. False if a or b is NaN.
[[nodiscard]] inline bool at_most_up_to_rounding(double a, double b, double reference) {
  constexpr double kRelativeTolerance = 10 * kEpsilon;
  return a - b <= kRelativeTolerance * std::max(1.0, std::abs(reference));
}

}  // namespace velkin
