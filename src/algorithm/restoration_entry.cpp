// What the main loop does when it cannot find a step.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "algorithm/infeasibility_verdict.hpp"
#include "algorithm/multiplier_safeguard.hpp"
#include "algorithm/runel_algorithm.hpp"
#include "common/environment.hpp"
#include "common/error.hpp"
#include "common/timing.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

/// A violation is beyond doubt when it exceeds both this multiple of the tolerance and this floor.
constexpr double kClearViolationFactor = 100.0;
constexpr double kClearViolationFloor = 1e-4;

/// Restoration leads back to where it began. The problem is infeasible only if the violation is
/// clearly there and cannot be lessened nearby; otherwise the method has lost its way.
SolverReturn status_of_cycle(RunelCalculatedQuantities& cq, double theta, double tol) {
  const double clear = std::max(kClearViolationFactor * tol, kClearViolationFloor);
  if (!(theta > clear)) return SolverReturn::ErrorInStepComputation;
  const InfeasibilityTolerances tolerances{.violation = clear,
                                           .stationarity = kInfeasibilityStationarityTol};
  return is_locally_infeasible_at(cq.nlp(), *cq.curr().x, tolerances)
             ? SolverReturn::LocalInfeasibility
             : SolverReturn::RestorationFailure;
}

int saturating_sum(int a, int b) {
  return static_cast<int>(
      std::min<std::int64_t>(std::int64_t{a} + b, std::numeric_limits<int>::max()));
}

}  // namespace

RunelAlgorithm::Verdict RunelAlgorithm::enter_restoration() {
  const double theta = cq_.curr_constraint_violation();
  const double phi = cq_.curr_barrier_obj();
  if (env_text("VELKIN_DBG_RESTO")) {
    VELKIN_DEBUG(logging::kAlgorithm,
                 "RESTO_ENTRY iter={} theta={:.6e} barr={:.6e} near_feas_ct={}", data_.iter_count,
                 theta, phi, restoration_watch_.near_feasible_entries());
  }

  const double tol = strategies_.conv_check->tol();
  if (restoration_watch_.is_cycling(cq_.curr(), theta)) return status_of_cycle(cq_, theta, tol);
  if (restoration_watch_.is_stuck_near_feasibility(theta <= tol)) return stop_near_feasible_point();
  if (!settings_.restoration_phase) return SolverReturn::RestorationFailure;

  strategies_.line_search->stop_watchdog();
  LineSearchAcceptor& acceptor = strategies_.line_search->acceptor();
  acceptor.augment_filter(theta, phi);
  settings_.restoration_phase->set_acceptability_guard(acceptor.make_restoration_guard(theta, phi));

  const RestorationResult result = run_restoration_phase();
  if (result == RestorationResult::LocallyInfeasible) {
    if (data_.trial) data_.accept_trial_point();
    return SolverReturn::LocalInfeasibility;
  }
  if (result == RestorationResult::Failed) {
    // A restoration that ran out of the solve's time has failed for that reason alone.
    if (const Verdict limit = verdict_of(strategies_.conv_check->check_time_limits(data_))) {
      return limit;
    }
    if (fall_back_on_acceptable_iterate()) return SolverReturn::StopAtAcceptablePoint;
    return is_diverging() ? SolverReturn::DivergingIterates : SolverReturn::RestorationFailure;
  }

  data_.accept_trial_point();
  require(data_.curr.has_value(), "accept_trial_point sets curr");
  restoration_watch_.note_recovery(cq_.curr());
  correct_bound_multipliers(data_, cq_);
  return std::nullopt;
}

/// Restoration has nothing to offer at a feasible point. Being feasible does not make the point
/// acceptable, though: it may be far from optimal.
SolverReturn RunelAlgorithm::stop_near_feasible_point() {
  if (!std::isfinite(cq_.curr_f())) return SolverReturn::InvalidNumberDetected;
  // The current iterate is still the one that the check judged in this iteration.
  const bool acceptable = data_.judgement.acceptable || fall_back_on_acceptable_iterate();
  return acceptable ? SolverReturn::StopAtAcceptablePoint : SolverReturn::RestorationFailure;
}

RestorationResult RunelAlgorithm::run_restoration_phase() {
  RestorationPhase& phase = *settings_.restoration_phase;
  RestorationStatistics& spent = restoration_statistics_;
  const double start = process_elapsed_seconds();
  const RestorationResult result = phase.run_restoration(data_, cq_, context_.aug_solver());
  spent.wall_seconds += process_elapsed_seconds() - start;
  spent.calls = saturating_sum(spent.calls, 1);
  spent.iterations = saturating_sum(spent.iterations, phase.restoration_iterations());
  return result;
}

bool RunelAlgorithm::fall_back_on_acceptable_iterate() {
  if (!last_acceptable_iterate_) return false;
  data_.curr = last_acceptable_iterate_;
  data_.trial.reset();
  return true;
}

}  // namespace velkin
