#pragma once

#include <vector>

#include "tivak/scaling/value_bounds.hpp"
#include "tivak/sparse/csc_matrix.hpp"

namespace tivak {

/// A scaling that was expensive to find, kept for later matrices of the same pattern.
class ScalingCache {
 public:
  ScalingCache(const CscMatrix& matrix, std::vector<double> factors)
      : factors_(std::move(factors)),
        mask_(diagonal_mask(matrix)),
        bounds_(value_bounds(matrix, factors_, mask_)) {}

  [[nodiscard]] const std::vector<double>& factors() const { return factors_; }

  /// True when the factors serve these values nearly as well as those that they were made for.
  [[nodiscard]] bool suits(const CscMatrix& matrix) const {
    const ValueBounds now = value_bounds(matrix, factors_, mask_);
    return now.max_ratio <= kMaxRatioGrowth * bounds_.max_ratio &&
           now.n_ratio_above_one <= kMaxCountGrowth * bounds_.n_ratio_above_one &&
           now.min_diag >= kMaxDiagonalShrinkage * bounds_.min_diag;
  }

 private:
  static constexpr double kMaxRatioGrowth = 2.0;
  static constexpr double kMaxCountGrowth = 1.5;
  static constexpr double kMaxDiagonalShrinkage = 1e-12;

  std::vector<double> factors_;
  std::vector<bool> mask_;
  ValueBounds bounds_;
};

}  // namespace tivak
