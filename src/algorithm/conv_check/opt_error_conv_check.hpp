#pragma once

#include <optional>

#include "algorithm/algorithm_options.hpp"
#include "algorithm/conv_check/convergence_check.hpp"

namespace velkin {

/// Ends a run on its optimality error, on a stationary point of the infeasibility, or on a limit.
/// The tolerances on the constraint violation apply to the rows in the user's units. A point
/// converges, or is acceptable, only if it also would be in a solve started from it: the factors
/// of the objective and of the rows chosen at x0 may be smaller than those chosen there, and with
/// them every error and the multipliers that excuse it. It must also pass with each row's
/// multipliers measured where that row's gradient has size one, and its dual infeasibility must be
/// within `tol` (or `acceptable_tol`) of the largest force that meets there, so that neither a
/// row's own scale nor multipliers that run away where the Jacobian is degenerate excuse it.
class OptErrorConvCheck final : public ConvergenceCheck {
 public:
  explicit OptErrorConvCheck(AlgorithmOptions options);

  Judgement check_convergence(int iter_count, const RunelData& data, RunelCalculatedQuantities& cq,
                              double nlp_error) override;
  [[nodiscard]] ConvergenceStatus check_time_limits(const RunelData& data) const override;
  void set_last_objective(double objective) override { last_objective_ = objective; }
  [[nodiscard]] double tol() const override { return options_.tol; }

 private:
  /// `objective_ratio` multiplies the objective, as a change of its factor would.
  [[nodiscard]] bool objective_has_settled(double objective_ratio, double objective) const;
  bool completes_acceptable_streak(bool acceptable);
  bool completes_infeasible_streak(RunelCalculatedQuantities& cq);

  AlgorithmOptions options_;
  std::optional<double> last_objective_;
  int acceptable_count_ = 0;
  int infeas_streak_ = 0;
  double violation_at_streak_start_ = 0.0;
};

}  // namespace velkin
