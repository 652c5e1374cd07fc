#include "restoration/resto_verdict.hpp"

#include <cmath>

#include "common/environment.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

// A violation counts as clear above this multiple of the tolerance, and above a floor that is
// higher when the inner run did not converge.
constexpr double kClearViolationFactor = 100.0;
constexpr double kViolationFloorConverged = 1e-4;
constexpr double kViolationFloorGaveUp = 1e-3;

/// The multiple of the tolerance within which the inner run counts as stationary.
constexpr double kStationaryFactor = 10.0;
constexpr double kNearlyStationaryError = 0.01;
constexpr int kSeriousAttemptIterations = 30;
constexpr int kCyclingIterations = 1000;
/// A run that multiplied the violation by more than this broke down, and says nothing about the
/// problem.
constexpr double kBreakdownFactor = 10.0;

/// The reasons to call a problem locally infeasible.
struct Evidence {
  bool strict;     ///< Converged to an infeasible point.
  bool alt;        ///< Gave up close to such a point.
  bool cycle;      ///< Made no headway in very many iterations.
  bool step_fail;  ///< Found no step any more.

  [[nodiscard]] bool any() const { return strict || alt || cycle || step_fail; }
};

bool converged(SolverReturn status) {
  return status == SolverReturn::Success || status == SolverReturn::StopAtAcceptablePoint;
}

Evidence weigh(const InnerRunSummary& run) {
  const auto violated_above = [&](double floor) {
    return run.outer.violation > std::fmax(kClearViolationFactor * run.outer_tol, floor);
  };
  const bool out_of_iterations = run.status == SolverReturn::MaxiterExceeded;
  const bool no_step = run.status == SolverReturn::ErrorInStepComputation;
  const bool gave_up =
      out_of_iterations || no_step || run.status == SolverReturn::RestorationFailure;
  const bool stuck = gave_up && run.iterations >= kSeriousAttemptIterations &&
                     violated_above(kViolationFloorGaveUp);
  const bool broke_down = !std::isfinite(run.outer.violation) ||
                          run.outer.violation > kBreakdownFactor * run.entry_violation;
  return {
      .strict = !run.square && converged(run.status) &&
                run.nlp_error <= kStationaryFactor * run.outer_tol &&
                violated_above(kViolationFloorConverged),
      .alt = stuck && run.nlp_error <= kNearlyStationaryError,
      .cycle = stuck && !broke_down && out_of_iterations && run.iterations >= kCyclingIterations,
      .step_fail = stuck && !broke_down && no_step};
}

}  // namespace

RestorationResult decide_local_infeasibility(const InnerRunSummary& run) {
  const Evidence evidence = weigh(run);
  if (env_is_set("VELKIN_DBG_RESTO_LOCINF")) {
    VELKIN_DEBUG(logging::kRestoration,
                 "[VK_RESTO_LOCINF] status={} iter={} inner_kkt_err={:.6e} orig_inf_pr={:.6e} "
                 "outer_tol={:.6e} strict={} alt={} cycle={} step_fail={} → loc_inf={}",
                 to_string(run.status), run.first_iteration + run.iterations, run.nlp_error,
                 run.outer.violation, run.outer_tol, evidence.strict, evidence.alt, evidence.cycle,
                 evidence.step_fail, evidence.any());
  }
  if (evidence.any()) {
    return run.point_is_locally_infeasible() ? RestorationResult::LocallyInfeasible
                                             : RestorationResult::Failed;
  }
  const bool succeeded = converged(run.status) || run.status == SolverReturn::FeasiblePointFound;
  return succeeded && run.outer.finite() ? RestorationResult::Restored : RestorationResult::Failed;
}

}  // namespace velkin
