// What the main loop does when it cannot find a step.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "algorithm/multiplier_safeguard.hpp"
#include "algorithm/runel_algorithm.hpp"
#include "common/environment.hpp"
#include "common/error.hpp"
#include "common/timing.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

// Adds in 64 bits, where two ints cannot overflow, and then cuts off at the top: 2147483647 + 1
// stays 2147483647. The lower end is not limited, so the function is meant for counts, which are
// not negative.
int saturating_sum(int a, int b) {
  return static_cast<int>(
      std::min<std::int64_t>(std::int64_t{a} + b, std::numeric_limits<int>::max()));
}

}  // namespace

// Returns a verdict when the run has to end, or nothing when restoration gave a new current
// iterate to go on from. The tests that can end the run without restoration come first, and the
// line search is touched only after them.
RunelAlgorithm::Verdict RunelAlgorithm::enter_restoration() {
  // Both values belong to the point where the line search gave up. They are read now because the
  // filter and the guard need them from before restoration replaces the iterate.
  const double theta = cq_.curr_constraint_violation();
  const double phi = cq_.curr_barrier_obj();
  if (env_text("VELKIN_DBG_RESTO")) {
    VELKIN_DEBUG(logging::kAlgorithm,
                 "RESTO_ENTRY iter={} theta={:.6e} barr={:.6e} near_feas_ct={}", data_.iter_count,
                 theta, phi, restoration_watch_.near_feasible_entries());
  }

  ConvergenceCheck& check = *strategies_.conv_check;
  if (restoration_watch_.is_cycling(cq_.curr(), theta)) {
    return conclude(check.judge_restoration_cycle(cq_, theta));
  }
  if (restoration_watch_.is_stuck_near_feasibility(theta <= check.tol())) {
    // The current iterate is still the one that the check judged in this iteration.
    return conclude(check.judge_stuck_near_feasibility(cq_, data_.judgement.acceptable,
                                                       last_acceptable_iterate_.has_value()));
  }
  if (!settings_.restoration_phase) {
    return conclude(ConvergenceCheck::judge_restoration_needed_without_phase());
  }

  // From here on restoration is certain to run, so the line search can give up its watchdog state.
  strategies_.line_search->stop_watchdog();
  LineSearchAcceptor& acceptor = strategies_.line_search->acceptor();
  // The entry point joins the filter before the acceptor makes the guard, and both use the same
  // theta and phi.
  acceptor.augment_filter(theta, phi);
  settings_.restoration_phase->set_acceptability_guard(acceptor.make_restoration_guard(theta, phi));

  const RestorationResult result = run_restoration_phase();
  if (result == RestorationResult::LocallyInfeasible) {
    // Restoration may end here without a trial point. If there is one, it becomes the current
    // iterate, so that the verdict is returned with the point where restoration stopped.
    if (data_.trial) data_.accept_trial_point();
    return conclude(ConvergenceCheck::judge_infeasible_restoration());
  }
  if (result == RestorationResult::Failed) {
    return conclude(check.judge_failed_restoration(data_, last_acceptable_iterate_.has_value()));
  }

  // Acceptance must come first: the two calls after it work on the current iterate, which is now
  // the restored one.
  data_.accept_trial_point();
  require(data_.curr.has_value(), "accept_trial_point sets curr");
  restoration_watch_.note_recovery(cq_.curr());
  correct_bound_multipliers(data_, cq_);
  return std::nullopt;
}

RestorationResult RunelAlgorithm::run_restoration_phase() {
  RestorationPhase& phase = *settings_.restoration_phase;
  RestorationStatistics& spent = restoration_statistics_;
  const double start = process_elapsed_seconds();
  const RestorationResult result = phase.run_restoration(data_, cq_, context_.aug_solver());
  spent.wall_seconds += process_elapsed_seconds() - start;
  spent.calls = saturating_sum(spent.calls, 1);
  // Read after the run, as the count belongs to the call that has just ended. All three totals
  // grow whatever the result was, failures included.
  spent.iterations = saturating_sum(spent.iterations, phase.restoration_iterations());
  return result;
}

}  // namespace velkin
