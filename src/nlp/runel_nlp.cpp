/*
 * Supplies the defaults for a problem with no user's problem behind it: x passes through as a
 * copy, while the other conversions give empty lists. It also measures constraint violation in the
 * user's units.
 */
#include "nlp/runel_nlp.hpp"

#include <cmath>

#include "common/error.hpp"
#include "common/numeric.hpp"
#include "linalg/dense_vector.hpp"

namespace velkin {
namespace {

// Scaling multiplied each row by its factor, so division undoes it: a scaled residual of 0.5 with
// factor 0.01 counts as 50.
double unscaled_amax(const Vector& rows, std::span<const double> factors) {
  // An empty list stands for factors that are all 1, so the stored norm is already unscaled.
  if (factors.empty()) return rows.amax();
  const std::span<const double> values = as_dense(rows).values();
  require(values.size() == factors.size(), "RunelNlp: {} rows for {} factors", values.size(),
          factors.size());
  double largest = 0.0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    // A plain maximum could lose a NaN, because comparisons with NaN are false.
    largest = max_or_nan(largest, std::abs(values[k] / factors[k]));
  }
  return largest;
}

}  // namespace

std::vector<double> RunelNlp::lift_x_to_full(const Vector& x) const {
  const auto* dense = x.as<DenseVector>();
  if (dense == nullptr) fail("RunelNlp::lift_x_to_full expects DenseVector");
  return dense->values_copy();
}

std::vector<double> RunelNlp::lift_lambda_to_full(const Vector&, const Vector&) const { return {}; }

std::vector<double> RunelNlp::full_constraint_values(const Vector&, const Vector&) const {
  return {};
}

std::vector<double> RunelNlp::full_bound_multipliers_lower(const Vector&) const { return {}; }

std::vector<double> RunelNlp::full_bound_multipliers_upper(const Vector&) const { return {}; }

std::vector<double> RunelNlp::unscaled_lambda_to_full(const Vector&, const Vector&) const {
  return {};
}

std::vector<double> RunelNlp::finalize_solution_z_l(const Vector&) const { return {}; }

std::vector<double> RunelNlp::finalize_solution_z_u(const Vector&) const { return {}; }

double RunelNlp::unscaled_violation(const Vector& c, const Vector& d_minus_s) const {
  return max_or_nan(unscaled_amax(c, c_scaling()), unscaled_amax(d_minus_s, d_scaling()));
}

}  // namespace velkin
