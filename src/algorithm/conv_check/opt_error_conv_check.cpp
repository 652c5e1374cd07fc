#include "algorithm/conv_check/opt_error_conv_check.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"
#include "common/timing.hpp"

namespace velkin {
namespace {

/// From this value on, `acceptable_obj_change_tol` switches its test off.
constexpr double kNoObjectiveChangeTest = 1e20;
/// A violation that has fallen below this fraction of an earlier one is still being reduced.
constexpr double kViolationProgress = 0.99;

struct Tolerances {
  double dual_infeasibility;
  double constraint_violation;
  double complementarity;
};

/// `objective_ratio` multiplies the dual measures, as a change of the objective's factor would.
bool meets(const Tolerances& tolerances, RunelCalculatedQuantities& cq,
           double objective_ratio = 1.0) {
  return objective_ratio * cq.curr_dual_infeasibility() <= tolerances.dual_infeasibility &&
         cq.curr_unscaled_primal_infeasibility() <= tolerances.constraint_violation &&
         objective_ratio * cq.curr_complementarity() <= tolerances.complementarity;
}

/// Whether `test` (objective ratio, optimality error) holds as it stands and, where the factor
/// would grow, also as a solve started at the current point would judge it. The factor in force was
/// chosen at x0, where a steep objective makes it small, and with it every later error.
template <class Test>
bool holds_now_and_when_restarted(RunelCalculatedQuantities& cq, double nlp_error, Test test) {
  if (!test(1.0, nlp_error)) return false;
  const double ratio = cq.curr_restart_objective_ratio();
  return ratio == 1.0 || test(ratio, cq.curr_nlp_error_with_objective_ratio(ratio));
}

}  // namespace

OptErrorConvCheck::OptErrorConvCheck(AlgorithmOptions options) : options_(std::move(options)) {}

ConvergenceStatus OptErrorConvCheck::check_error_and_iterations(int iter_count, double nlp_error) {
  if (nlp_error <= options_.tol) return ConvergenceStatus::Converged;
  if (completes_acceptable_streak(is_acceptable_error(nlp_error))) {
    return ConvergenceStatus::ConvergedToAcceptablePoint;
  }
  return iter_count >= options_.max_iter ? ConvergenceStatus::MaxIterExceeded
                                         : ConvergenceStatus::Continue;
}

ConvergenceStatus OptErrorConvCheck::check_convergence(int iter_count, const RunelData& data,
                                                       RunelCalculatedQuantities& cq,
                                                       double nlp_error) {
  const Tolerances tolerances{options_.dual_inf_tol, options_.constr_viol_tol,
                              options_.compl_inf_tol};
  const auto converged = [&](double objective_ratio, double error) {
    return error <= options_.tol && meets(tolerances, cq, objective_ratio);
  };
  if (holds_now_and_when_restarted(cq, nlp_error, converged)) return ConvergenceStatus::Converged;
  if (completes_acceptable_streak(current_is_acceptable(data, cq, nlp_error))) {
    return ConvergenceStatus::ConvergedToAcceptablePoint;
  }
  if (iter_count >= options_.max_iter) return ConvergenceStatus::MaxIterExceeded;
  if (completes_infeasible_streak(cq)) return ConvergenceStatus::LocalInfeasibility;
  return check_time_limits(data);
}

bool OptErrorConvCheck::is_acceptable_error(double nlp_error) const {
  return std::isfinite(nlp_error) && nlp_error <= options_.acceptable_tol;
}

bool OptErrorConvCheck::current_is_acceptable(const RunelData& /*data*/,
                                              RunelCalculatedQuantities& cq,
                                              double nlp_error) const {
  const Tolerances tolerances{options_.acceptable_dual_inf_tol, options_.acceptable_constr_viol_tol,
                              options_.acceptable_compl_inf_tol};
  const auto acceptable = [&](double objective_ratio, double error) {
    return is_acceptable_error(error) && meets(tolerances, cq, objective_ratio) &&
           objective_has_settled(objective_ratio, cq.curr_f());
  };
  return holds_now_and_when_restarted(cq, nlp_error, acceptable);
}

bool OptErrorConvCheck::objective_has_settled(double objective_ratio, double objective) const {
  if (!std::isfinite(objective)) return false;
  const double tolerance = options_.acceptable_obj_change_tol;
  if (!last_objective_ || tolerance >= kNoObjectiveChangeTest) return true;
  const double change = objective_ratio * std::abs(*last_objective_ - objective);
  return change < tolerance * std::max(1.0, objective_ratio * std::abs(objective));
}

bool OptErrorConvCheck::completes_acceptable_streak(bool acceptable) {
  acceptable_count_ = acceptable ? acceptable_count_ + 1 : 0;
  return options_.acceptable_iter > 0 && acceptable_count_ >= options_.acceptable_iter;
}

/// Counts the iterates in a row that are clearly infeasible, whatever the scaling, and stationary
/// for the infeasibility. A merely flat constraint looks stationary too, but its violation falls.
bool OptErrorConvCheck::completes_infeasible_streak(RunelCalculatedQuantities& cq) {
  if (options_.infeas_stationarity_tol <= 0.0 || options_.infeas_max_streak < 1) return false;

  const double violation = cq.curr_primal_infeasibility();
  const double threshold = options_.infeas_viol_kappa * options_.constr_viol_tol;
  const bool stuck = violation > threshold &&
                     cq.curr_infeasibility_stationarity() <= options_.infeas_stationarity_tol &&
                     cq.curr_unscaled_primal_infeasibility() > threshold;
  if (!stuck || violation < kViolationProgress * violation_at_streak_start_) infeas_streak_ = 0;
  if (!stuck) return false;

  if (infeas_streak_ == 0) violation_at_streak_start_ = violation;
  return ++infeas_streak_ >= options_.infeas_max_streak;
}

ConvergenceStatus OptErrorConvCheck::check_time_limits(const RunelData& data) const {
  const TimedTask& timer = (*data.timing)[Timer::OverallAlgorithm];
  TimerFigures spent = timer.total();
  if (timer.is_running()) {
    const double now = process_elapsed_seconds();
    spent.cpu += now - timer.started_at().cpu;
    spent.wall += now - timer.started_at().wall;
  }
  if (!(spent.cpu < options_.max_cpu_time)) return ConvergenceStatus::CpuTimeExceeded;
  if (!(spent.wall < options_.max_wall_time)) return ConvergenceStatus::WallTimeExceeded;
  return ConvergenceStatus::Continue;
}

}  // namespace velkin
