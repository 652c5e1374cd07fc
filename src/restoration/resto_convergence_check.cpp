/*
 * Decides at an inner iterate whether the restoration stops, testing in a fixed order: call count,
 * time, whether the outer run can take over, and last the error of the restoration problem itself.
 * The first test that applies wins, so a limit hides a goal reached at the same iterate. Both
 * counters carry over between calls, so an object serves a single inner run.
 */
#include "restoration/resto_convergence_check.hpp"

#include <utility>

#include "algorithm/runel_data.hpp"
#include "common/environment.hpp"
#include "observability/log.hpp"
#include "restoration/outer_residuals.hpp"

namespace velkin {
namespace {

/// An inner iterate is never one to fall back on: the outer run goes on from its own points.
Judgement ends(ConvergenceStatus status, std::string_view reason) {
  return {.status = status, .acceptable = false, .reason = reason};
}

}  // namespace

RestoConvergenceCheck::RestoConvergenceCheck(RunelNlp& orig_nlp, RestoGoal goal,
                                             RestoTolerances tolerances, SolveDeadline deadline)
    : orig_nlp_(orig_nlp),
      goal_(std::move(goal)),
      tolerances_(tolerances),
      deadline_(std::move(deadline)) {}

double RestoConvergenceCheck::tol() const { return tolerances_.tol; }

Judgement RestoConvergenceCheck::check_convergence(int iter_count, const RunelData& data,
                                                   RunelCalculatedQuantities& /*cq*/,
                                                   double nlp_error) {
  if (out_of_iterations()) {
    return ends(ConvergenceStatus::MaxIterExceeded, "the restoration's iteration limit");
  }
  if (const ConvergenceStatus limit = check_time_limits(data);
      limit != ConvergenceStatus::Continue) {
    return ends(limit, "a time limit of the solve");
  }
  if (reached_goal(iter_count, data)) {
    return ends(ConvergenceStatus::Converged, "the outer run can go on from here");
  }
  return check_error(nlp_error);
}

ConvergenceStatus RestoConvergenceCheck::check_time_limits(const RunelData& /*data*/) const {
  if (!deadline_.timing) return ConvergenceStatus::Continue;
  return time_limit_status(*deadline_.timing, deadline_.max_cpu_time, deadline_.max_wall_time);
}

// The old value is compared, so calls 1 to 3000 pass and call 3001 ends the run. This relies on
// check_convergence calling it exactly once, before any other test.
bool RestoConvergenceCheck::out_of_iterations() { return check_call_count_++ >= kMaxIterations; }

bool RestoConvergenceCheck::reached_goal(int iter_count, const RunelData& data) const {
  // Leaves before the outer functions are evaluated; the run then ends only through the limits or
  // the error test.
  if (goal_.kappa_resto <= 0) return false;
  const OuterMeasures outer = OuterMeasures::at(orig_nlp_, data.curr.value());
  // An entry violation of 2 with a fraction of 0.9 lets the run stop at 1.8 or below.
  const double threshold = goal_.kappa_resto * goal_.theta_entry;
  const bool feasible_enough = outer.violation <= threshold;
  if (env_text("VELKIN_DBG_RESTO_KAPPA")) {
    VELKIN_DEBUG(logging::kRestoration,
                 "[VK_RESTO_KAPPA] iter={} orig_trial_inf_pr={:.6e} orig_curr_inf_pr={:.6e} "
                 "kappa_resto={:.3e} threshold={:.6e} guard_passes={}",
                 iter_count, outer.violation, goal_.theta_entry, goal_.kappa_resto, threshold,
                 feasible_enough);
  }
  // A NaN violation already fails the threshold comparison; finite() also rejects an objective
  // that is infinite or NaN. Both tests precede the guard, so it is called with finite values
  // only. An empty guard counts as consent.
  return feasible_enough && outer.finite() &&
         (!goal_.guard || goal_.guard(outer.objective, outer.violation));
}

Judgement RestoConvergenceCheck::check_error(double nlp_error) {
  if (nlp_error <= tolerances_.tol) {
    return ends(ConvergenceStatus::Converged, "the restoration problem is solved");
  }
  // One error above the acceptable tolerance restarts the count: with a tolerance of 1e-6, the
  // errors 5e-7, 2e-6, 5e-7 give 1, 0, 1. A NaN error fails both comparisons, so it resets the
  // count too and the run continues.
  acceptable_counter_ = nlp_error <= tolerances_.acceptable_tol ? acceptable_counter_ + 1 : 0;
  if (acceptable_counter_ >= tolerances_.acceptable_iter) {
    return ends(ConvergenceStatus::ConvergedToAcceptablePoint,
                "the restoration problem is solved to the acceptable tolerance often enough");
  }
  return ends(ConvergenceStatus::Continue, "");
}

}  // namespace velkin
