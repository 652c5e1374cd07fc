#pragma once

#include <optional>
#include <span>
#include <vector>

namespace velkin {

/// P·S·Pᵀ = L·D·Lᵀ of a small dense symmetric matrix, with the 1x1 and 2x2 pivots of Bunch and
/// Kaufman's partial pivoting, so that D shows the inertia of S.
class DenseLdlt {
 public:
  /// Factors `s`, held in full (both triangles). A pivot no larger than `pivot_floor` times the
  /// `scale` of its row (the product of two for a 2x2 pivot) counts as zero, and then there is no
  /// factor: such a pivot may be rounding alone, and its sign says nothing.
  [[nodiscard]] static std::optional<DenseLdlt> factor(std::vector<std::vector<double>> s,
                                                       std::span<const double> scale,
                                                       double pivot_floor);

  [[nodiscard]] int negative() const { return negative_; }

  /// b ← S⁻¹·b.
  void solve(std::span<double> b) const;

 private:
  explicit DenseLdlt(int dim)
      : l_(dim, std::vector<double>(dim)), diagonal_(dim), below_(dim), order_(dim) {}

  std::vector<std::vector<double>> l_;  ///< Unit lower triangular, by rows.
  std::vector<double> diagonal_;        ///< Of D.
  std::vector<double> below_;  ///< D's entry below the diagonal: 0 unless a 2x2 block starts here.
  std::vector<int> order_;     ///< Row k of P·S is row order_[k] of S.
  int negative_ = 0;
};

}  // namespace velkin
