#pragma once

#include <functional>
#include <optional>

namespace velkin {

/// One end of the search interval, with the function's value there if the caller knows it.
struct SectionEnd {
  double sigma;
  std::optional<double> value;
};

struct SectionLimits {
  int max_steps;     ///< Reductions of the interval.
  double sigma_tol;  ///< Relative width at which the interval counts as narrow.
  double value_tol;  ///< Relative spread of the values at which the function counts as flat.
};

/// An approximate minimiser over [lower, upper] of a non-negative function, found with at most
/// `max_steps` + 3 evaluations.
[[nodiscard]] double minimize_by_golden_section(const std::function<double(double)>& function,
                                                SectionEnd lower, SectionEnd upper,
                                                const SectionLimits& limits);

}  // namespace velkin
