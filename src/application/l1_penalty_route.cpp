#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "algorithm/algorithm_options.hpp"
#include "algorithm/infeasibility_verdict.hpp"
#include "application/nlp_setup.hpp"
#include "application/runel_application.hpp"
#include "common/option_reader.hpp"
#include "l1penalty/l1_penalty_wrapper.hpp"
#include "linalg/dense_vector.hpp"
#include "nlp/hand_back.hpp"
#include "nlp/nlp_scaling.hpp"

namespace velkin {
namespace {

/// The options `l1_*`: how the penalty weight rho grows from run to run.
struct PenaltySchedule {
  explicit PenaltySchedule(const OptionReader& read) {
    read("l1_penalty_init", initial);
    read("l1_penalty_max", cap);
    read("l1_penalty_increase_factor", increase_factor);
    read("l1_steering_factor", steering_factor);
    read("l1_slack_tol", slack_tol);
    read("l1_penalty_max_outer_iter", max_runs);
    cap = std::fmax(cap, initial);
    increase_factor = std::fmax(increase_factor, 1.0);
  }

  /// The penalty is exact once rho exceeds every multiplier, so those steer it.
  [[nodiscard]] double next(double rho, double max_multiplier) const {
    constexpr double kSteeringFloor = 1e-12;
    const double steered = kSteeringFloor + steering_factor * max_multiplier;
    return std::fmin(std::fmax(increase_factor * rho, steered), cap);
  }

  double initial = 1.0;
  double cap = 1e6;
  double increase_factor = 8.0;
  double steering_factor = 10.0;
  double slack_tol = 1e-6;
  int max_runs = 8;
};

/// The wrapper drops the user's scaling, and would then minimise what is to be maximised.
bool asks_to_maximize(TNLP& tnlp, const OptionReader& read) {
  const auto method = read.text("nlp_scaling_method");
  if (!method || parse_nlp_scaling_method(*method) != NlpScalingMethod::UserScaling) return false;
  const std::optional<ScalingParameters> scaling = tnlp.get_scaling_parameters();
  return scaling && scaling->obj_scaling < 0;
}

/// A barrier holds both slacks of a row near mu / rho, and at a loose tolerance these add up to
/// more than `slack_tol`. They cancel, though, and leave the row's multiplier far from ±rho, where
/// that of a violated row lies.
bool slacks_are_idle(const L1PenaltyWrapper& wrapper, double rho, double slack_tol) {
  return wrapper.last_max_violation() <= slack_tol && wrapper.last_max_multiplier() <= rho / 2;
}

/// The entries of `full` at `indices`.
DenseVector picked(std::span<const double> full, std::span<const int> indices) {
  std::vector<double> values;
  values.reserve(indices.size());
  for (const int index : indices) values.push_back(full[index]);
  return DenseVector::from_values(values);
}

/// Whether the user's problem, measured by its own rows and bounds, is locally infeasible at the
/// point that the last run handed it. A run that converged minimised f + rho·Σ|violation|, so its
/// multipliers, divided by rho, weigh the rows that are met there.
bool is_locally_infeasible(const std::shared_ptr<TNLP>& tnlp, const FinalSolution& solution,
                           double rho, const OptionsList& options) {
  const auto created = create_nlp(tnlp, bound_rules_from_options(options));
  if (!created) return false;
  OrigRunelNlp& nlp = **created;
  const NlpIndexMaps& maps = nlp.maps();
  const DenseVector y_c = picked(solution.lambda, maps.c_rows);
  const DenseVector y_d = picked(solution.lambda, maps.d_rows);
  const RowWeights weights{.y_c = y_c, .y_d = y_d, .penalty = rho};
  double tol = AlgorithmOptions{}.tol;
  const OptionReader read(options);
  read("tol", tol);
  return is_locally_infeasible_at(nlp, picked(solution.x, maps.x_full_index),
                                  infeasibility_tolerances(tol), &weights);
}

}  // namespace

std::optional<RunelApplication::Attempt> RunelApplication::solve_l1_penalty(
    const std::shared_ptr<TNLP>& tnlp) {
  const OptionReader read(options_);
  const PenaltySchedule schedule(read);
  if (asks_to_maximize(*tnlp, read)) return std::nullopt;
  const auto wrapper = L1PenaltyWrapper::create(tnlp, schedule.initial);
  if (!wrapper || wrapper->penalized_row_count() == 0) return std::nullopt;

  double rho = schedule.initial;
  for (int run = 1;; ++run) {
    wrapper->begin_run(rho);
    Attempt attempt = solve_interior_point(wrapper);
    attempt.solution = wrapper->last_solution();
    if (!attempt.solution) return attempt;

    // Unless the violation of the user's rows is clear and can be lessened no further, the route
    // has failed to find a feasible point.
    const auto judge_user_problem = [&] {
      attempt.solution->status = is_locally_infeasible(tnlp, *attempt.solution, rho, options_)
                                     ? SolverReturn::LocalInfeasibility
                                     : SolverReturn::RestorationFailure;
      attempt.status = to_application_status(attempt.solution->status);
    };
    const bool slacks_remain = !(wrapper->last_slack_sum() <= schedule.slack_tol);
    if (is_solved(attempt.status) && slacks_remain) {
      if (run < schedule.max_runs && rho < schedule.cap) {
        rho = schedule.next(rho, wrapper->last_max_multiplier());
        continue;
      }
      // The largest penalty has not met the rows.
      if (!slacks_are_idle(*wrapper, rho, schedule.slack_tol)) judge_user_problem();
    } else if (attempt.solution->status == SolverReturn::LocalInfeasibility) {
      // The run found the penalised problem infeasible, and its slacks meet every equality row
      // there, whatever the violation of the user's rows: that says nothing of the user's rows.
      judge_user_problem();
    }
    const SolverReturn verdict = attempt.solution->status;
    attempt.solution = hand_back(*tnlp, *std::move(attempt.solution));
    if (attempt.solution->status != verdict) {
      attempt.status = to_application_status(attempt.solution->status);
    }
    return attempt;
  }
}

}  // namespace velkin
