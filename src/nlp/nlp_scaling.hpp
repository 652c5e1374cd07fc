#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace velkin {

class TNLPAdapter;
struct TripletPlaces;

enum class NlpScalingMethod : std::uint8_t { NoScaling, GradientBased, UserScaling };

/// The method that a value of the option `nlp_scaling_method` selects.
[[nodiscard]] NlpScalingMethod parse_nlp_scaling_method(std::string_view text);

/// The options `nlp_scaling_*`.
struct NlpScalingOptions {
  NlpScalingMethod method = NlpScalingMethod::GradientBased;
  /// A function with a larger derivative at the starting point is scaled down to this.
  double max_gradient = 100.0;
  double min_value = 1e-8;  ///< No factor is smaller in magnitude.
  /// If positive, the objective's largest derivative is scaled to this, upwards too.
  double obj_target = 0.0;
  double constr_target = 0.0;  ///< The same for each constraint.
};

/// The objective factor that gradient-based scaling chooses where the objective's largest
/// derivative, over the variables that are not fixed, is `largest`.
[[nodiscard]] double gradient_based_objective_factor(double largest,
                                                     const NlpScalingOptions& options);

/// The factor that gradient-based scaling chooses for a row whose largest derivative is
/// `largest`, where it scales the rows of that kind at all.
[[nodiscard]] double gradient_based_row_factor(double largest, const NlpScalingOptions& options);

/// The largest magnitude of a finite derivative in each of `n_rows` rows of a Jacobian, whose entry
/// `values[t]` lies in row `rows[t]`, or in none where that is negative; 0 for a row without one.
/// A derivative that is not finite says nothing about the size of its function. Gradient-based
/// scaling reads each row's steepness here, wherever it chooses factors.
[[nodiscard]] std::vector<double> largest_row_derivatives(std::span<const int> rows,
                                                          std::span<const double> values,
                                                          int n_rows);

/// Supplies the factor on the objective that holds whatever the method of scaling.
struct ObjectiveScalingSource {
  double factor = 1.0;
};

/// The factors by which the objective and the rows are multiplied. Variables are never scaled.
struct NlpScaling {
  /// Whatever the problem fails to supply is left unscaled.
  [[nodiscard]] static NlpScaling compute(const TNLPAdapter& adapter, const TripletPlaces& jacobian,
                                          const NlpScalingOptions& options);

  double objective = 1.0;
  std::vector<double> c;  ///< Empty if all are 1.
  std::vector<double> d;  ///< Empty if all are 1.
};

/// One of the row factors, which are left out when all are 1.
[[nodiscard]] inline double row_factor(std::span<const double> factors, std::size_t position) {
  return factors.empty() ? 1.0 : factors[position];
}

}  // namespace velkin
