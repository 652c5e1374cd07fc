#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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
  // Adding 1 to the exponent carries into the sign bit only if the exponent is all ones. Unlike a
  // search for the first such value, this loop is vectorised.
  constexpr std::uint64_t kExponentOne = std::uint64_t{1} << 52;
  constexpr std::uint64_t kExponent = 0x7ff * kExponentOne;
  std::uint64_t carries = 0;
  for (const double value : values) {
    carries |= (std::bit_cast<std::uint64_t>(value) & kExponent) + kExponentOne;
  }
  return carries >> 63 == 0;
}

}  // namespace velkin
