/*
 * Measures how far a point is from feasibility and from the first-order optimality conditions. The
 * violation functions share one helper that gives each value's excess over its bounds, summed for
 * θ or maximised for the primal error. sqp_kkt_measures adds the stationarity residual, the
 * complementarity and an estimate of the rounding in that residual. Maxima and minima are taken
 * with the max_or_nan and min_or_nan helpers, so bad data shows up in the result instead of being
 * passed over.
 */
#include "sqp/measures.hpp"

#include <cmath>

#include "common/numeric.hpp"
#include "linalg/blas1.hpp"
#include "qp/qp_constraints.hpp"

namespace velkin {
namespace {

/// By how much each value lies outside its bounds.
std::vector<double> violations(std::span<const double> lower, std::span<const double> values,
                               std::span<const double> upper) {
  std::vector<double> excess(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    // At most one of the two differences is positive while lower ≤ upper. For bounds 1 and 3, the
    // values 0.5, 2 and 4 give 0.5, 0 and 1. An infinite bound gives −∞ and so no violation.
    excess[i] = max_or_nan(0.0, max_or_nan(lower[i] - values[i], values[i] - upper[i]));
  }
  return excess;
}

/// sign·multiplier is positive at a lower bound. An equality's multiplier may be anything.
double complementarity(std::span<const double> lower, std::span<const double> values,
                       std::span<const double> upper, std::span<const double> multipliers,
                       double sign) {
  double largest = 0.0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Both bounds are active at an equality, so neither sign of its multiplier is an error.
    if (lower[i] == upper[i]) continue;
    // A multiplier that points to an infinite bound gets an infinite distance, so its full
    // magnitude counts as the error below.
    const double distance =
        sign * multipliers[i] > 0.0 ? values[i] - lower[i] : upper[i] - values[i];
    // Either a small multiplier or a small distance is enough: multiplier 4 at distance 0.001
    // gives 0.001. A value beyond its bound has a negative distance and adds nothing here, since
    // the primal measure covers it.
    largest = max_or_nan(largest, min_or_nan(std::abs(multipliers[i]), distance));
  }
  return largest;
}

/// The largest sum of the magnitudes of the terms of a component of ∇f + Jᵀ·lambda − z.
double stationarity_magnitude(const SqpDerivatives& derivatives, std::span<const double> lambda,
                              std::span<const double> z) {
  std::vector<double> magnitude(derivatives.grad_f.size());
  for (std::size_t i = 0; i < magnitude.size(); ++i) {
    magnitude[i] = std::abs(derivatives.grad_f[i]) + std::abs(z[i]);
  }
  const GenTMatrix& jacobian = *derivatives.jacobian;
  for (int t = 0; t < jacobian.nnz(); ++t) {
    // The triplet indices count from 1, hence the −1. Magnitudes are added term by term, so terms
    // that cancel in the gradient still count here.
    magnitude[jacobian.jcols()[t] - 1] +=
        std::abs(jacobian.values()[t] * lambda[jacobian.irows()[t] - 1]);
  }
  return blas1::amax(magnitude);
}

}  // namespace

double sqp_l1_violation(const SqpPoint& point, const SqpBounds& bounds) {
  return blas1::asum(violations(bounds.g_l, point.g, bounds.g_u)) +
         bound_violation(point.x, bounds);
}

double bound_violation(std::span<const double> x, const SqpBounds& bounds) {
  return blas1::asum(violations(bounds.x_l, x, bounds.x_u));
}

double largest_violation(const SqpPoint& point, const SqpBounds& bounds) {
  return max_or_nan(blas1::amax(violations(bounds.g_l, point.g, bounds.g_u)),
                    blas1::amax(violations(bounds.x_l, point.x, bounds.x_u)));
}

std::vector<double> lagrangian_gradient(const SqpDerivatives& derivatives,
                                        std::span<const double> lambda) {
  std::vector<double> gradient = derivatives.grad_f;
  const GenTMatrix& jacobian = *derivatives.jacobian;
  for (int t = 0; t < jacobian.nnz(); ++t) {
    // Adding each triplet as it comes means that repeated entries for one position sum up, as the
    // triplet format intends.
    gradient[jacobian.jcols()[t] - 1] += jacobian.values()[t] * lambda[jacobian.irows()[t] - 1];
  }
  return gradient;
}

KktMeasures sqp_kkt_measures(const SqpIterate& iterate, const SqpPoint& point,
                             const SqpDerivatives& derivatives, const SqpBounds& bounds) {
  std::vector<double> residual = lagrangian_gradient(derivatives, iterate.lambda);
  blas1::axpy(-1.0, iterate.z, residual);
  // The signs passed to complementarity differ because lambda enters the gradient with a plus and
  // z with a minus. dual_rounding matters when large terms cancel: 1e8 and −1e8 leave a residual
  // of 0, but a magnitude of 2e8.
  return {.dual = blas1::amax(residual),
          .primal = largest_violation(point, bounds),
          .complementarity =
              max_or_nan(complementarity(bounds.g_l, point.g, bounds.g_u, iterate.lambda, -1.0),
                         complementarity(bounds.x_l, point.x, bounds.x_u, iterate.z, 1.0)),
          .dual_rounding =
              kRoundingNoise * stationarity_magnitude(derivatives, iterate.lambda, iterate.z)};
}

bool is_finite(const SqpPoint& point) {
  return std::isfinite(point.f) && all_finite(point.x) && all_finite(point.g);
}

}  // namespace velkin
