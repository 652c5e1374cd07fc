#include "sqp/measures.hpp"

#include <cmath>

#include "common/numeric.hpp"
#include "linalg/blas1.hpp"

namespace velkin {
namespace {

double violation(double lower, double value, double upper) {
  return max_or_nan(0.0, max_or_nan(lower - value, value - upper));
}

/// Takes one bounded value into the measures. `pull` is its multiplier, positive for `lower`.
void include(KktMeasures& measures, double lower, double value, double upper, double pull) {
  measures.primal = max_or_nan(measures.primal, violation(lower, value, upper));
  if (lower == upper) return;
  const double distance = pull > 0.0 ? value - lower : upper - value;
  measures.complementarity =
      max_or_nan(measures.complementarity, min_or_nan(std::abs(pull), distance));
}

}  // namespace

double sqp_l1_violation(const SqpPoint& point, const SqpBounds& bounds) {
  double sum = 0.0;
  for (std::size_t j = 0; j < point.g.size(); ++j) {
    sum += violation(bounds.g_l[j], point.g[j], bounds.g_u[j]);
  }
  for (std::size_t i = 0; i < point.x.size(); ++i) {
    sum += violation(bounds.x_l[i], point.x[i], bounds.x_u[i]);
  }
  return sum;
}

std::vector<double> lagrangian_gradient(const SqpDerivatives& derivatives,
                                        std::span<const double> lambda) {
  std::vector<double> gradient = derivatives.grad_f;
  const GenTMatrix& jacobian = *derivatives.jacobian;
  for (int t = 0; t < jacobian.nnz(); ++t) {
    gradient[jacobian.jcols()[t] - 1] += jacobian.values()[t] * lambda[jacobian.irows()[t] - 1];
  }
  return gradient;
}

KktMeasures sqp_kkt_measures(const SqpIterate& iterate, std::span<const double> g,
                             const SqpDerivatives& derivatives, const SqpBounds& bounds) {
  std::vector<double> residual = lagrangian_gradient(derivatives, iterate.lambda);
  blas1::axpy(-1.0, iterate.z, residual);
  KktMeasures measures{.dual = blas1::amax(residual)};
  for (std::size_t j = 0; j < g.size(); ++j) {
    include(measures, bounds.g_l[j], g[j], bounds.g_u[j], -iterate.lambda[j]);
  }
  for (std::size_t i = 0; i < iterate.x.size(); ++i) {
    include(measures, bounds.x_l[i], iterate.x[i], bounds.x_u[i], iterate.z[i]);
  }
  return measures;
}

bool is_finite(const SqpPoint& point) {
  return std::isfinite(point.f) && all_finite(point.x) && all_finite(point.g);
}

}  // namespace velkin
