#pragma once

#include <limits>
#include <span>

namespace velkin {

/// A way to balance a symmetric triplet matrix A as S·A·S with a positive diagonal S.
class TSymScalingMethod {
 public:
  virtual ~TSymScalingMethod() = default;

  /// Fills `scaling`, whose length is the order of the matrix. False on failure.
  [[nodiscard]] virtual bool compute_sym_t_scaling_factors(std::span<const int> airn,
                                                           std::span<const int> ajcn,
                                                           std::span<const double> a,
                                                           std::span<double> scaling) const = 0;
};

/// Divides rows and columns by the square roots of their largest entries until those are near 1.
/// The indices are taken as 1-based unless one of them is 0.
class RuizScaling final : public TSymScalingMethod {
 public:
  [[nodiscard]] bool compute_sym_t_scaling_factors(std::span<const int> airn,
                                                   std::span<const int> ajcn,
                                                   std::span<const double> a,
                                                   std::span<double> scaling) const override;

  int max_iter = 10;
  /// How far from 1 a row's largest entry may end.
  double tol = 0.01;
  /// A row whose entries are all smaller is left alone.
  double zero_threshold = std::numeric_limits<double>::min();
};

}  // namespace velkin
