/*
 * Computes norms, dot products and vector updates in single passes over the caller's spans,
 * without state or allocation.
 */
#include "linalg/blas1.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace velkin::blas1 {

double nrm2(std::span<const double> x) {
  double scale = 0.0;
  double sum_of_squares = 1.0;
  for (const double entry : x) {
    // Zeros must be skipped: while `scale` is still 0, one would give 0/0 below. An empty or
    // all-zero `x` therefore yields 0.
    if (entry == 0.0) continue;
    const double size = std::abs(entry);
    if (scale < size) {
      // The squared norm so far is scale² · sum_of_squares, and a new largest entry rescales the
      // sum. For 3 and 4, the sum goes from 1 to 0.5625 + 1, and 4 · 1.25 gives 5.
      const double ratio = scale / size;
      sum_of_squares = sum_of_squares * (ratio * ratio) + 1.0;
      scale = size;
    } else {
      const double ratio = size / scale;
      sum_of_squares += ratio * ratio;
    }
  }
  return scale * std::sqrt(sum_of_squares);
}

double asum(std::span<const double> x) {
  double sum = 0.0;
  for (const double entry : x) sum += std::abs(entry);
  return sum;
}

double amax(std::span<const double> x) {
  // Without their sign bit, doubles order as their bit patterns do, with every NaN above infinity.
  constexpr std::uint64_t kMagnitudeBits = ~std::uint64_t{0} >> 1;
  const auto bits = [](double entry) {
    return std::bit_cast<std::uint64_t>(entry) & kMagnitudeBits;
  };
  // Several running maxima, so that the comparisons do not wait for one another.
  std::array<std::uint64_t, 4> lanes{};
  for (; x.size() >= lanes.size(); x = x.subspan(lanes.size())) {
    for (std::size_t k = 0; k < lanes.size(); ++k) lanes[k] = std::max(lanes[k], bits(x[k]));
  }
  std::uint64_t largest = std::ranges::max(lanes);
  // At most three entries are left over here. The lanes began at zero, so an empty `x` gives 0.
  for (const double entry : x) largest = std::max(largest, bits(entry));
  return std::bit_cast<double>(largest);
}

double dot(std::span<const double> x, std::span<const double> y) {
  double sum = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) sum += x[i] * y[i];
  return sum;
}

void axpy(double alpha, std::span<const double> x, std::span<double> y) {
  for (std::size_t i = 0; i < x.size(); ++i) y[i] += alpha * x[i];
}

}  // namespace velkin::blas1
