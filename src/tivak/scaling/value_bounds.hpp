#pragma once

#include <span>
#include <vector>

#include "tivak/sparse/csc_matrix.hpp"

namespace tivak {

/// How well the diagonal of S·A·S stands up to the rest, over some of the columns. The ratio of a
/// column is its largest off-diagonal magnitude over its diagonal magnitude. All are 0 for no
/// column.
struct ValueBounds {
  double max_ratio = 0.0;
  int n_ratio_above_one = 0;
  double min_diag = 0.0;
  double mean_diag = 0.0;
};

/// The columns whose diagonal entry is stored and not zero.
[[nodiscard]] std::vector<bool> diagonal_mask(const CscMatrix& matrix);

[[nodiscard]] ValueBounds value_bounds(const CscMatrix& matrix, std::span<const double> factors,
                                       const std::vector<bool>& mask);

/// The largest ratio of any column; smaller is better.
[[nodiscard]] double scaling_quality(const CscMatrix& matrix, std::span<const double> factors);

}  // namespace tivak
