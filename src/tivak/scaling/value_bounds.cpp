/*
 * Measures a scaling S by the diagonal of S·A·S against the rest of each column. One pass over the
 * stored triangle gathers the magnitudes, and a second over the masked columns reduces them to the
 * bounds. `ScalingCache` passes the mask of an earlier matrix, while `scaling_quality` counts
 * every column.
 */
#include "tivak/scaling/value_bounds.hpp"

#include <algorithm>
#include <cmath>

#include "common/numeric.hpp"

namespace tivak {

std::vector<bool> diagonal_mask(const CscMatrix& matrix) {
  const std::vector<double> diagonal = matrix.diagonal();
  return {diagonal.begin(), diagonal.end()};
}

ValueBounds value_bounds(const CscMatrix& matrix, std::span<const double> factors,
                         const std::vector<bool>& mask) {
  std::vector<double> diagonal(matrix.n(), 0.0);
  std::vector<double> off_diagonal(matrix.n(), 0.0);
  matrix.for_each_entry([&](int row, int col, double value) {
    const double magnitude = std::abs(factors[row] * value * factors[col]);
    if (row == col) {
      diagonal[col] = magnitude;
    } else {
      // Only one triangle is stored, so an entry (3, 1) counts in column 1 and, mirrored, in
      // column 3.
      off_diagonal[row] = std::max(off_diagonal[row], magnitude);
      off_diagonal[col] = std::max(off_diagonal[col], magnitude);
    }
  });

  ValueBounds bounds{.min_diag = velkin::kInfinity};
  int columns = 0;
  for (int j = 0; j < matrix.n(); ++j) {
    if (!mask[j]) continue;
    // The test makes a column without off-diagonal magnitude 0 and not 0/0; a zero diagonal beside
    // other entries gives infinity.
    const double ratio = off_diagonal[j] > 0.0 ? off_diagonal[j] / diagonal[j] : 0.0;
    bounds.max_ratio = std::max(bounds.max_ratio, ratio);
    if (ratio > 1.0) ++bounds.n_ratio_above_one;
    bounds.min_diag = std::min(bounds.min_diag, diagonal[j]);
    bounds.mean_diag += diagonal[j];
    ++columns;
  }
  if (columns == 0) return {};
  bounds.mean_diag /= columns;
  return bounds;
}

double scaling_quality(const CscMatrix& matrix, std::span<const double> factors) {
  return value_bounds(matrix, factors, std::vector(matrix.n(), true)).max_ratio;
}

}  // namespace tivak
