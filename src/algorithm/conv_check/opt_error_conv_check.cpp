#include "algorithm/conv_check/opt_error_conv_check.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/infeasibility_verdict.hpp"
#include "algorithm/runel_data.hpp"
#include "common/timing.hpp"

namespace velkin {
namespace {

/// From this value on, `acceptable_obj_change_tol` switches its test off.
constexpr double kNoObjectiveChangeTest = 1e20;
/// A violation that has fallen below this fraction of an earlier one is still being reduced.
constexpr double kViolationProgress = 0.99;

struct Tolerances {
  double optimality_error;
  double dual_infeasibility;
  double constraint_violation;
  double complementarity;
};

/// The violation of the rows is measured in the user's units, whatever the units of the others.
bool meets(const Tolerances& tolerances, const ErrorMeasures& measures,
           RunelCalculatedQuantities& cq) {
  return measures.nlp_error <= tolerances.optimality_error &&
         measures.dual_infeasibility <= tolerances.dual_infeasibility &&
         cq.curr_unscaled_primal_infeasibility() <= tolerances.constraint_violation &&
         measures.complementarity <= tolerances.complementarity;
}

/// The current iterate, judged in the units in force and, where a solve started there would choose
/// larger factors, in those as well. The factors in force were chosen at x0, where a steep function
/// makes them small, and with them every later error; and the multipliers of a row grow as its
/// factor shrinks, and would then excuse what is left through the error's scaling by their size.
class InBothUnits {
 public:
  InBothUnits(RunelCalculatedQuantities& cq, double nlp_error, double objective_ratio)
      : cq_(cq), in_force_(cq.curr_error_measures(nlp_error)), objective_ratio_(objective_ratio) {}

  /// Whether `test` (objective ratio, measures) holds in both units.
  template <class Test>
  bool holds(Test test) {
    if (!test(1.0, in_force_)) return false;
    if (!restart_) restart_ = cq_.curr_restart_units(objective_ratio_);
    if (restart_->are_current()) return true;
    if (!in_restart_) in_restart_ = cq_.curr_error_measures_in(*restart_);
    const bool holds = test(objective_ratio_, *in_restart_);
    held_in_force_only_ = held_in_force_only_ || !holds;
    return holds;
  }

  /// Whether some test has held in the units in force but not in those of a solve started here.
  [[nodiscard]] bool held_in_force_only() const { return held_in_force_only_; }

 private:
  RunelCalculatedQuantities& cq_;
  ErrorMeasures in_force_;
  double objective_ratio_;
  std::optional<RestartUnits> restart_;
  std::optional<ErrorMeasures> in_restart_;
  bool held_in_force_only_ = false;
};

}  // namespace

ConvergenceStatus time_limit_status(const TimingStatistics& timing, double max_cpu_time,
                                    double max_wall_time) {
  const TimedTask& timer = timing[Timer::OverallAlgorithm];
  TimerFigures spent = timer.total();
  if (timer.is_running()) {
    const double now = process_elapsed_seconds();
    spent.cpu += now - timer.started_at().cpu;
    spent.wall += now - timer.started_at().wall;
  }
  if (!(spent.cpu < max_cpu_time)) return ConvergenceStatus::CpuTimeExceeded;
  if (!(spent.wall < max_wall_time)) return ConvergenceStatus::WallTimeExceeded;
  return ConvergenceStatus::Continue;
}

OptErrorConvCheck::OptErrorConvCheck(AlgorithmOptions options) : options_(std::move(options)) {}

Judgement OptErrorConvCheck::check_convergence(int iter_count, const RunelData& data,
                                               RunelCalculatedQuantities& cq, double nlp_error) {
  Judgement judgement{.objective_ratio = cq.curr_restart_objective_ratio()};
  const auto ends = [&judgement](ConvergenceStatus status, std::string_view reason) {
    judgement.status = status;
    judgement.reason = reason;
    return judgement;
  };
  InBothUnits units(cq, nlp_error, judgement.objective_ratio);

  const Tolerances tolerances{options_.tol, options_.dual_inf_tol, options_.constr_viol_tol,
                              options_.compl_inf_tol};
  if (units.holds([&](double /*objective_ratio*/, const ErrorMeasures& measures) {
        return meets(tolerances, measures, cq);
      })) {
    return ends(ConvergenceStatus::Converged, "every tolerance is met");
  }

  const Tolerances acceptable{options_.acceptable_tol, options_.acceptable_dual_inf_tol,
                              options_.acceptable_constr_viol_tol,
                              options_.acceptable_compl_inf_tol};
  judgement.acceptable = units.holds([&](double objective_ratio, const ErrorMeasures& measures) {
    return std::isfinite(measures.nlp_error) && meets(acceptable, measures, cq) &&
           objective_has_settled(objective_ratio, cq.curr_f());
  });
  if (completes_acceptable_streak(judgement.acceptable)) {
    return ends(ConvergenceStatus::ConvergedToAcceptablePoint,
                "the acceptable tolerances are met often enough in a row");
  }
  if (iter_count >= options_.max_iter) {
    return ends(ConvergenceStatus::MaxIterExceeded, "the iteration limit");
  }
  if (completes_infeasible_streak(cq)) {
    return ends(ConvergenceStatus::LocalInfeasibility,
                "the violation is stationary and has stopped falling");
  }
  if (const ConvergenceStatus limit = check_time_limits(data);
      limit != ConvergenceStatus::Continue) {
    return ends(limit, "a time limit");
  }
  if (units.held_in_force_only()) {
    judgement.reason = "a test holds in the units in force, not in those of a solve started here";
  }
  return judgement;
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
/// The slacks of the iterate take no part in the last test: a row that they miss while it meets
/// its bounds is not violated.
bool OptErrorConvCheck::completes_infeasible_streak(RunelCalculatedQuantities& cq) {
  if (options_.infeas_stationarity_tol <= 0.0 || options_.infeas_max_streak < 1) return false;

  const double violation = cq.curr_primal_infeasibility();
  const double threshold = options_.infeas_viol_kappa * options_.constr_viol_tol;
  const bool stuck = violation > threshold &&
                     cq.curr_infeasibility_stationarity() <= options_.infeas_stationarity_tol &&
                     cq.curr_unscaled_primal_infeasibility() > threshold &&
                     is_locally_infeasible_at(
                         cq.nlp(), *cq.curr().x,
                         {.violation = threshold, .stationarity = kInfeasibilityStationarityTol});
  if (!stuck || violation < kViolationProgress * violation_at_streak_start_) infeas_streak_ = 0;
  if (!stuck) return false;

  if (infeas_streak_ == 0) violation_at_streak_start_ = violation;
  return ++infeas_streak_ >= options_.infeas_max_streak;
}

ConvergenceStatus OptErrorConvCheck::check_time_limits(const RunelData& data) const {
  return time_limit_status(*data.timing, options_.max_cpu_time, options_.max_wall_time);
}

}  // namespace velkin
