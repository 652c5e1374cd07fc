#pragma once

#include <algorithm>

namespace velkin {

inline constexpr double kTauMin = 0.99;

/// The fraction to the boundary, which tends to 1 as the given measure of error tends to 0.
[[nodiscard]] inline double tau_for(double error) { return std::max(kTauMin, 1.0 - error); }

[[nodiscard]] inline double cube(double x) { return x * x * x; }

/// The admissible barrier parameters; never empty.
class MuRange {
 public:
  MuRange(double min, double max) : min_(min), max_(std::max(min, max)) {}

  [[nodiscard]] double min() const { return min_; }
  [[nodiscard]] double max() const { return max_; }
  /// A NaN gives the lower end.
  [[nodiscard]] double clamp(double mu) const { return std::min(max_, std::max(min_, mu)); }

 private:
  double min_;
  double max_;
};

}  // namespace velkin
