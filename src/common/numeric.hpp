#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace velkin {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

/// The larger of two numbers, or NaN if either is NaN. (`std::fmax` would drop the NaN.)
[[nodiscard]] inline double max_or_nan(double a, double b) {
  return std::isnan(b) ? b : std::max(a, b);
}

/// The smaller of two numbers, or NaN if either is NaN.
[[nodiscard]] inline double min_or_nan(double a, double b) {
  return std::isnan(b) ? b : std::min(a, b);
}

[[nodiscard]] inline bool all_finite(std::span<const double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace velkin
