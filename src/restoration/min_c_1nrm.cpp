#include "restoration/min_c_1nrm.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"
#include "common/numeric.hpp"
#include "observability/iteration_capture.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

/// The Newton step in z on z ∘ slack = mu, when the slack moves to `new_slack`.
std::unique_ptr<Vector> multiplier_step(const Vector& z, const Vector& slack,
                                        const Vector& new_slack, double mu) {
  std::unique_ptr<Vector> step = slack.make_new_copy();
  step->axpy(-1.0, new_slack);
  step->element_wise_multiply(z);
  step->add_scalar(mu);
  step->element_wise_divide(slack);
  step->axpy(-1.0, z);
  return step;
}

}  // namespace

MinC1NrmRestorationPhase::MinC1NrmRestorationPhase(
    RestoInnerSolver inner_solver, std::unique_ptr<EqMultCalculator> eq_mult_calculator,
    MultiplierResetThresholds thresholds)
    : inner_solver_(std::move(inner_solver)),
      eq_mult_calculator_(std::move(eq_mult_calculator)),
      thresholds_(thresholds) {}

void MinC1NrmRestorationPhase::set_acceptability_guard(AcceptabilityGuard guard) {
  acceptability_guard_ = std::move(guard);
}

RestorationResult MinC1NrmRestorationPhase::run_restoration(RunelData& data,
                                                            RunelCalculatedQuantities& cq,
                                                            AugSystemSolver& aug_solver) {
  const logging::Span span(logging::Level::Info, "velkin_restoration::min_c_1nrm",
                           kRestorationSpan);
  RestoSolveOutcome outcome =
      inner_solver_(data, cq, std::exchange(acceptability_guard_, nullptr), verbose_);
  last_inner_iterations_ = outcome.result == RestorationResult::Failed ? 0 : outcome.iterations;
  if (outcome.result == RestorationResult::Failed) {
    // The outer iterate stays as it was, but the solve ends with the count of the last row shown.
    if (outcome.iterations > 0) data.iter_count = outcome.iterations;
    return outcome.result;
  }

  // Also where the problem is locally infeasible: the point that shows it is the inner run's.
  data.trial = cq.curr();
  data.trial->x = std::move(outcome.x);
  data.trial->s = std::move(outcome.s);
  move_bound_multipliers(data, cq);
  reset_constraint_multipliers(data, cq, aug_solver);

  data.step_kind = StepKind::Restoration;
  if (outcome.result == RestorationResult::LocallyInfeasible) {
    // The run ends here, with the count of the last row shown.
    data.iter_count = outcome.iterations;
    return outcome.result;
  }
  // The main loop adds one, so its next row has the number of the last inner row.
  data.iter_count = std::max(outcome.iterations, 1) - 1;
  return RestorationResult::Restored;
}

/// Treats the whole restoration as one primal step, and takes the dual step that goes with it.
void MinC1NrmRestorationPhase::move_bound_multipliers(RunelData& data,
                                                      RunelCalculatedQuantities& cq) const {
  PerBoundFamily<std::unique_ptr<Vector>> moved;
  double alpha = 1.0;
  for (const BoundFamily& family : kBoundFamilies) {
    const Vector& z = *cq.curr()[family.multiplier];
    moved[family.index] =
        multiplier_step(z, *cq.curr_slack(family), *cq.trial_slack(family), data.mu);
    alpha = std::fmin(alpha, z.frac_to_bound(*moved[family.index], data.tau));
  }

  double largest = 0.0;
  for (const BoundFamily& family : kBoundFamilies) {
    moved[family.index]->add_one_vector(1.0, *cq.curr()[family.multiplier], alpha);
    largest = max_or_nan(largest, moved[family.index]->amax());
  }
  for (const BoundFamily& family : kBoundFamilies) {
    if (!(largest <= thresholds_.bound_mult)) moved[family.index]->set(1.0);
    data.trial.value()[family.multiplier] = std::move(moved[family.index]);
  }
}

void MinC1NrmRestorationPhase::reset_constraint_multipliers(RunelData& data,
                                                            RunelCalculatedQuantities& cq,
                                                            AugSystemSolver& aug_solver) {
  IteratesVector& trial = data.trial.value();
  std::unique_ptr<Vector> y_c = trial.y_c->make_new();
  std::unique_ptr<Vector> y_d = trial.y_d->make_new();
  bool estimated = false;
  if (thresholds_.constr_mult > 0 && trial.x->dim() != y_c->dim() && y_c->dim() + y_d->dim() > 0) {
    data.curr = trial;
    estimated = eq_mult_calculator_->calculate_multipliers(data, cq, aug_solver, *y_c, *y_d) &&
                max_or_nan(y_c->amax(), y_d->amax()) <= thresholds_.constr_mult;
  }
  if (!estimated) {
    y_c->set(0.0);
    y_d->set(0.0);
  }
  trial.y_c = std::move(y_c);
  trial.y_d = std::move(y_d);
}

}  // namespace velkin
