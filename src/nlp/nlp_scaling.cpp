/*
 * Chooses factors for the objective and the constraints, either from the user or from the
 * derivatives at the starting point. Constraint factors are worked out by the user's row numbers
 * and then stored by position in c and d. An empty list means that those rows are not scaled, and
 * an evaluation that fails leaves its part unscaled instead of ending the run.
 */
#include "nlp/nlp_scaling.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "nlp/derivative_structures.hpp"
#include "nlp/tnlp_adapter.hpp"

namespace velkin {
namespace {

/// The factor of each of `rows`, or none if all are 1.
template <class FactorOfRow>
std::vector<double> row_factors(std::span<const int> rows, FactorOfRow factor_of_row) {
  std::vector<double> factors(rows.size());
  std::transform(rows.begin(), rows.end(), factors.begin(), factor_of_row);
  // This also holds for no rows at all.
  if (std::all_of(factors.begin(), factors.end(), [](double f) { return f == 1.0; })) return {};
  return factors;
}

double finite_or_one(double factor) { return std::isfinite(factor) ? factor : 1.0; }

NlpScaling user_scaling(const TNLPAdapter& adapter, double min_value) {
  const std::optional<ScalingParameters> user = adapter.tnlp().get_scaling_parameters();
  if (!user) return {};

  NlpScaling scaling;
  const double objective = finite_or_one(user->obj_scaling);
  const double magnitude = std::fmax(std::abs(objective), min_value);
  // The lower limit applies to the magnitude and the sign is put back: with a `min_value` of 1e-8,
  // -1e-12 becomes -1e-8.
  scaling.objective = objective < 0 ? -magnitude : magnitude;

  // A list of any other length is ignored and the rows stay unscaled, which also keeps the lookup
  // by row inside the list.
  if (std::ssize(user->g_scaling) == adapter.info().m) {
    const auto factor = [&](int row) {
      return std::fmax(finite_or_one(user->g_scaling[row]), min_value);
    };
    scaling.c = row_factors(adapter.maps().c_rows, factor);
    scaling.d = row_factors(adapter.maps().d_rows, factor);
  }
  return scaling;
}

/// A derivative that is not finite says nothing about the function's size.
void raise_to(double& largest, double derivative) {
  if (std::isfinite(derivative)) largest = std::max(largest, std::abs(derivative));
}

/// The factor for a function whose largest derivative is `largest`.
double gradient_factor(double largest, double target, const NlpScalingOptions& options) {
  // With a target, the factor brings the largest derivative to it, up or down: target 10 gives 5
  // for a largest of 2 and 0.2 for 50. A largest of 0 gives infinity, which becomes 1. Without a
  // target, functions are only scaled down: with `max_gradient` 100, a largest of 400 gives 0.25
  // and one of 50 gives 1. `min_value` bounds the result from below in both cases.
  double factor = 1.0;
  if (target > 0) {
    factor = finite_or_one(target / largest);
  } else if (largest > options.max_gradient) {
    factor = options.max_gradient / largest;
  }
  return std::fmax(factor, options.min_value);
}

double objective_factor(const TNLPAdapter& adapter, std::span<const double> x0,
                        const NlpScalingOptions& options) {
  std::vector<double> gradient(x0.size());
  if (!adapter.tnlp().eval_grad_f(x0, true, gradient)) return 1.0;
  double largest = 0.0;
  // The gradient covers all the user's variables, but fixed ones are not in x and must not affect
  // the factor.
  for (const int i : adapter.maps().x_full_index) raise_to(largest, gradient[i]);
  return gradient_based_objective_factor(largest, options);
}

/// Without a target, the rows of one kind are scaled only if one of them is too steep.
std::vector<double> gradient_row_factors(std::span<const int> rows, std::span<const double> largest,
                                         const NlpScalingOptions& options) {
  // `largest` is indexed by the user's row, as are the entries of `rows`. For `rows` {0, 2}, the
  // second factor comes from `largest[2]`.
  const auto too_steep = [&](int row) { return largest[row] > options.max_gradient; };
  if (!(options.constr_target > 0) && std::ranges::none_of(rows, too_steep)) return {};
  return row_factors(
      rows, [&](int row) { return gradient_factor(largest[row], options.constr_target, options); });
}

NlpScaling gradient_based_scaling(const TNLPAdapter& adapter, const TripletPlaces& jacobian,
                                  std::span<const double> x0, const NlpScalingOptions& options) {
  const NlpIndexMaps& maps = adapter.maps();
  NlpScaling scaling;
  scaling.objective = objective_factor(adapter, x0, options);

  std::vector<double> values(jacobian.size());
  // The objective's factor is already set and is kept when there are no constraints or the
  // Jacobian fails.
  if (maps.m() == 0 || !adapter.tnlp().eval_jac_g(x0, true, values)) return scaling;
  std::vector<int> rows(jacobian.size());
  for (int t = 0; t < jacobian.size(); ++t) {
    const bool removed = maps.x_position[jacobian.cols[t]] == NlpIndexMaps::kRemoved;
    // The mark -1 makes `largest_row_derivatives` skip the triplet, so a steep derivative by a
    // fixed variable does not shrink its row's factor.
    rows[t] = removed ? -1 : jacobian.rows[t];
  }
  // Taken over all m rows at once, since equalities and inequalities may be interleaved in the
  // user's numbering. The two kinds are then judged apart, so a steep row in c does not cause d to
  // be scaled.
  const std::vector<double> largest = largest_row_derivatives(rows, values, maps.m());
  scaling.c = gradient_row_factors(maps.c_rows, largest, options);
  scaling.d = gradient_row_factors(maps.d_rows, largest, options);
  return scaling;
}

}  // namespace

double gradient_based_objective_factor(double largest, const NlpScalingOptions& options) {
  return gradient_factor(largest, options.obj_target, options);
}

// Judges one row by itself, without the test over all rows of its kind in `gradient_row_factors`.
double gradient_based_row_factor(double largest, const NlpScalingOptions& options) {
  return gradient_factor(largest, options.constr_target, options);
}

std::vector<double> largest_row_derivatives(std::span<const int> rows,
                                            std::span<const double> values, int n_rows) {
  // A row without finite entries stays at 0.
  std::vector<double> largest(std::max(n_rows, 0), 0.0);
  for (std::size_t t = 0; t < values.size(); ++t) {
    // Triplets that share a place are compared one by one, not summed. `rows` must be at least as
    // long as `values`.
    if (rows[t] >= 0) raise_to(largest[rows[t]], values[t]);
  }
  return largest;
}

NlpScalingMethod parse_nlp_scaling_method(std::string_view text) {
  if (text == "none") return NlpScalingMethod::NoScaling;
  if (text == "user-scaling") return NlpScalingMethod::UserScaling;
  // Any other text selects this method; nothing is rejected here.
  return NlpScalingMethod::GradientBased;
}

NlpScaling NlpScaling::compute(const TNLPAdapter& adapter, const TripletPlaces& jacobian,
                               const NlpScalingOptions& options) {
  if (options.method == NlpScalingMethod::NoScaling) return {};
  const std::optional<std::vector<double>> x0 = adapter.starting_x();
  // The gradient-based method has no point to evaluate at without it.
  if (!x0) return {};
  if (options.method == NlpScalingMethod::UserScaling) {
    return user_scaling(adapter, options.min_value);
  }
  return gradient_based_scaling(adapter, jacobian, *x0, options);
}

}  // namespace velkin
