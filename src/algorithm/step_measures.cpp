// What a direction would do at the current iterate.

#include <cmath>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"
#include "linalg/fused.hpp"

namespace velkin {
namespace {

/// Σ weight_i·step_i².
double weighted_square(const Vector& weights, const Vector& step) {
  double sum = 0.0;
  for_each_entry([&sum](double weight, double v) { sum += v * (weight * v); }, weights, step);
  return sum;
}

double scaled_square(double factor, const Vector& step) {
  // A zero factor skips the norm and gives 0 even if the step has infinite entries.
  return factor == 0.0 ? 0.0 : factor * (step.nrm2() * step.nrm2());
}

}  // namespace

double RunelCalculatedQuantities::curr_primal_frac_to_the_bound(double tau,
                                                                const IteratesVector& delta) {
  // Starting from 1 caps the result at the full step, which is also the answer without bounds.
  // With tau = 0.99, a slack of 1 and a step of -2 allow 0.495, which leaves 1 % of the slack.
  double alpha = 1.0;
  for (const BoundFamily& family : kBoundFamilies) {
    if (bounds(family).dim() == 0) continue;
    alpha = std::fmin(alpha, curr_slack(family)->frac_to_bound(*slack_step(family, delta), tau));
  }
  return alpha;
}

double RunelCalculatedQuantities::curr_dual_frac_to_the_bound(double tau,
                                                              const IteratesVector& delta) const {
  double alpha = 1.0;
  for (const BoundFamily& family : kBoundFamilies) {
    const Part multiplier = family.multiplier;
    alpha = std::fmin(alpha, curr()[multiplier]->frac_to_bound(*delta[multiplier], tau));
  }
  return alpha;
}

double RunelCalculatedQuantities::avrg_compl_after_step(const IteratesVector& delta,
                                                        double alpha_primal, double alpha_dual) {
  const int count = curr().bound_count();
  // Avoids 0/0 for a problem without bounds.
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (const BoundFamily& family : kBoundFamilies) {
    // With s = 2, ds = -1, z = 3, dz = 1, alpha_primal = 0.5 and alpha_dual = 1, the pair adds 1.5
    // · 4 = 6. The iterate itself is not changed.
    for_each_entry([&](double s, double ds, double z,
                       double dz) { sum += (s + alpha_primal * ds) * (z + alpha_dual * dz); },
                   *curr_slack(family), *slack_step(family, delta), *curr()[family.multiplier],
                   *delta[family.multiplier]);
  }
  return sum / count;
}

double RunelCalculatedQuantities::curr_grad_barr_t_delta(const Vector& dx, const Vector& ds) {
  // The slope of the barrier objective along the step; a negative value means descent.
  return curr_grad_barrier_obj_x()->dot(dx) + curr_grad_barrier_obj_s()->dot(ds);
}

double RunelCalculatedQuantities::curr_curvature_term(const Vector& dx, const Vector& ds) {
  double curvature = 0.0;
  // While no Hessian is set, its term is left out and the others still count.
  if (data_.w) {
    auto w_dx = dx.make_new();
    data_.w->mult_vector(1.0, dx, 0.0, *w_dx);
    curvature = w_dx->dot(dx);
  }
  curvature += weighted_square(*curr_sigma_x(), dx);
  curvature += weighted_square(*curr_sigma_s(), ds);
  curvature += scaled_square(data_.pd_delta_x, dx);
  curvature += scaled_square(data_.pd_delta_s, ds);
  // Negative curvature is reported as 0, so -3 becomes 0; std::fmax turns a NaN into 0 as well.
  return std::fmax(curvature, 0.0);
}

}  // namespace velkin
