/*
 * Turns the state of a run into a `Judgement` at each place where the run may end. `judge_iterate`
 * screens the iterate for invalid numbers and divergence, then hands it to the virtual
 * `check_convergence`; the other methods settle special situations such as tiny steps or a failed
 * restoration. Where several ends could apply, the order of the tests decides which one is
 * reported. Judgements are returned by value, and nothing here changes the check's own state.
 */
#include "algorithm/conv_check/convergence_check.hpp"

#include <algorithm>
#include <cmath>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/infeasibility_verdict.hpp"
#include "algorithm/runel_data.hpp"

namespace velkin {
namespace {

// The remaining fields keep their defaults, so such an end is neither acceptable nor at an earlier
// iterate unless the caller sets that afterwards. The reason is only a view, so its text must
// outlive the judgement; string literals do.
Judgement ends(ConvergenceStatus status, std::string_view reason) {
  return {.status = status, .reason = reason};
}

}  // namespace

Judgement ConvergenceCheck::judge_iterate(int iter_count, const RunelData& data,
                                          RunelCalculatedQuantities& cq) {
  const double error = cq.curr_nlp_error();
  // The error reads neither f nor a free variable that no function depends on.
  const double largest_x = cq.curr().x->amax();
  // The NaN test on x has to come before the size test, where a NaN would compare false and pass.
  // An infinite entry is left to that next test.
  if (!std::isfinite(error) || !std::isfinite(cq.curr_f()) || std::isnan(largest_x)) {
    return ends(ConvergenceStatus::InvalidNumber, "a measure of the iterate is not a number");
  }
  if (largest_x > ends_.diverging_iterates) {
    return ends(ConvergenceStatus::DivergingIterates, "the iterate has diverged");
  }
  return check_convergence(iter_count, data, cq, error);
}

Judgement ConvergenceCheck::judge_iteration_count(int next_count, int max_iter) {
  // With `max_iter` = 3, a next count of 2 goes on and one of 3 ends the run.
  if (next_count >= max_iter) {
    return ends(ConvergenceStatus::MaxIterExceeded, "the run's iteration limit");
  }
  return {};
}

Judgement ConvergenceCheck::judge_failed_direction_without_restoration() {
  return ends(ConvergenceStatus::StepFailure,
              "no search direction, and no restoration phase to turn to");
}

Judgement ConvergenceCheck::judge_restoration_needed_without_phase() {
  return ends(ConvergenceStatus::RestorationFailure,
              "restoration is needed, and there is no restoration phase");
}

Judgement ConvergenceCheck::judge_infeasible_restoration() {
  return ends(ConvergenceStatus::LocalInfeasibility,
              "the restoration phase found the problem locally infeasible");
}

Judgement ConvergenceCheck::judge_tiny_steps(double mu_change) const {
  // Either direction of change counts. The comparison is strict, so a tolerance of 0 would switch
  // this end off, and a NaN change lets the run go on.
  if (std::abs(mu_change) < ends_.mu_change) {
    return ends(ConvergenceStatus::TinyStep, "steps are lost in rounding and mu stays");
  }
  return {};
}

Judgement ConvergenceCheck::judge_failed_restoration(const RunelData& data,
                                                     bool can_fall_back) const {
  if (const ConvergenceStatus limit = check_time_limits(data);
      limit != ConvergenceStatus::Continue) {
    return ends(limit, "restoration failed on a time limit");
  }
  // An acceptable iterate to return to outranks divergence, as the result is then not taken from
  // the current point.
  if (can_fall_back) {
    Judgement judgement = ends(ConvergenceStatus::ConvergedToAcceptablePoint,
                               "restoration failed after an acceptable iterate");
    judgement.at_last_acceptable_iterate = true;
    return judgement;
  }
  // The current iterate may be unset here, so it is tested before x is read.
  if (data.curr && data.curr->x->amax() > ends_.diverging_iterates) {
    return ends(ConvergenceStatus::DivergingIterates, "restoration failed far out");
  }
  return ends(ConvergenceStatus::RestorationFailure, "restoration failed");
}

Judgement ConvergenceCheck::judge_restoration_cycle(RunelCalculatedQuantities& cq,
                                                    double theta) const {
  const InfeasibilityTolerances tolerances = infeasibility_tolerances(tol());
  // Written as a negation so that a NaN violation also ends here, rather than going on to the test
  // of infeasibility.
  if (!(theta > tolerances.violation)) {
    return ends(ConvergenceStatus::StepFailure, "restoration cycles at no clear violation");
  }
  if (is_locally_infeasible_at(cq.nlp(), *cq.curr().x, tolerances)) {
    return ends(ConvergenceStatus::LocalInfeasibility,
                "restoration cycles at a clear and stationary violation");
  }
  return ends(ConvergenceStatus::RestorationFailure,
              "restoration cycles at a violation that could still fall");
}

Judgement ConvergenceCheck::judge_stuck_near_feasibility(RunelCalculatedQuantities& cq,
                                                         bool current_is_acceptable,
                                                         bool can_fall_back) const {
  // This comes before both ways of ending acceptably, so even a run with an iterate to fall back
  // on ends as invalid here.
  if (!std::isfinite(cq.curr_f())) {
    return ends(ConvergenceStatus::InvalidNumber, "the objective at a feasible point is no number");
  }
  if (!current_is_acceptable && !can_fall_back) {
    return ends(ConvergenceStatus::RestorationFailure,
                "restoration is entered again and again at a feasible point");
  }
  Judgement judgement = ends(ConvergenceStatus::ConvergedToAcceptablePoint,
                             "restoration is entered again and again at a feasible point");
  // Exactly one of the two flags is set. The current iterate is preferred if it is acceptable,
  // even when an earlier one exists.
  judgement.acceptable = current_is_acceptable;
  judgement.at_last_acceptable_iterate = !current_is_acceptable;
  return judgement;
}

}  // namespace velkin
