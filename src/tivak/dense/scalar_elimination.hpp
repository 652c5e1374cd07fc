#pragma once

// Elimination steps that update the whole front at once, in plain loops. In a tiny front they beat
// the vector kernels, whose masked stores the processor cannot forward to the loads that follow.

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"
#include "tivak/dense/matrix.hpp"
#include "tivak/dense/pivot_block.hpp"

namespace tivak {

/// In a loop's body, stops the compiler from vectorising it, which would double its time here.
inline void keep_scalar() { asm(""); }

/// 0 for no values, NaN if one is NaN.
[[nodiscard]] inline double scalar_max_magnitude(const double* values, int count) {
  double largest = 0.0;
  for (int i = 0; i < count; ++i) largest = velkin::max_or_nan(largest, std::abs(values[i]));
  return largest;
}

/// Multiplies column k below its diagonal by `scale`, and subtracts l·d·lᵀ from the columns after
/// it. Returns the largest multiplier.
inline double scalar_eliminate_single(const DenseMatrix& front, int k, double scale, double d) {
  double* const l = front.diagonal(k) + 1;
  const int rows = front.n() - k - 1;
  double largest = 0.0;
  // From the last column back, so that one loop both scales and updates.
  for (int j = rows - 1; j >= 0; --j) {
    l[j] *= scale;
    largest = std::max(largest, std::abs(l[j]));
    const double w = l[j] * d;
    double* const column = front.diagonal(k + 1 + j);
    for (int i = j; i < rows; ++i) {
      column[i - j] -= w * l[i];
      keep_scalar();
    }
  }
  return largest;
}

/// Likewise for a 2x2 pivot on (k, k + 1).
inline double scalar_eliminate_pair(const DenseMatrix& front, int k, const PivotBlock& block) {
  double* const l0 = front.diagonal(k) + 2;
  double* const l1 = front.diagonal(k + 1) + 1;
  const int rows = front.n() - k - 2;
  const auto [a11, a21, a22] = block;
  const double scale = 1 / block.det();
  double largest = 0.0;
  for (int j = rows - 1; j >= 0; --j) {
    const double b = l0[j];
    const double c = l1[j];
    l0[j] = scale * (a22 * b - a21 * c);
    l1[j] = scale * (a11 * c - a21 * b);
    largest = std::max({largest, std::abs(l0[j]), std::abs(l1[j])});
    const double w0 = a11 * l0[j] + a21 * l1[j];
    const double w1 = a21 * l0[j] + a22 * l1[j];
    double* const column = front.diagonal(k + 2 + j);
    for (int i = j; i < rows; ++i) {
      column[i - j] -= w0 * l0[i] + w1 * l1[i];
      keep_scalar();
    }
  }
  return largest;
}

}  // namespace tivak
