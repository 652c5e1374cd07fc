#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "common/numeric.hpp"
#include "nlp/tnlp.hpp"

namespace velkin {

/// A problem whose equalities may be violated at a price. Each row g_i(x) = r_i with a finite r_i
/// gets two slacks:
///
///     minimise f(x) + rho·Σ (p_i + n_i)  subject to  g_i(x) − p_i + n_i = r_i,  p, n ≥ 0.
///
/// The variables are (x, p, n). The inner problem's scaling and callback are not consulted.
class L1PenaltyWrapper final : public TNLP {
  struct Key {};

 public:
  /// Null if the inner problem does not give valid dimensions, bounds and structures.
  [[nodiscard]] static std::shared_ptr<L1PenaltyWrapper> create(std::shared_ptr<TNLP> inner,
                                                                double rho);
  /// For `create` alone.
  L1PenaltyWrapper(Key, std::shared_ptr<TNLP> inner, const NlpInfo& info,
                   std::vector<int> penalized_rows, std::vector<double> slack_start, double rho);

  [[nodiscard]] int penalized_row_count() const { return static_cast<int>(penalized_rows_.size()); }

  /// Sets the penalty weight for the next run, and forgets the last run.
  void begin_run(double rho);

  /// What the last run handed to the inner problem; absent if it ended before that.
  [[nodiscard]] const std::optional<FinalSolution>& last_solution() const { return last_solution_; }
  /// The sum of the last run's positive slacks; NaN without a run.
  [[nodiscard]] double last_slack_sum() const { return last_slack_sum_; }
  /// The largest |p − n| of the last run: by so much a penalised row is violated. NaN without a
  /// run.
  [[nodiscard]] double last_max_violation() const { return last_max_violation_; }
  /// The largest magnitude among the last run's multipliers of the penalised rows.
  [[nodiscard]] double last_max_multiplier() const { return last_max_multiplier_; }

  std::optional<NlpInfo> get_nlp_info() override;
  bool get_bounds_info(std::span<double> x_l, std::span<double> x_u, std::span<double> g_l,
                       std::span<double> g_u) override;
  bool get_starting_point(const StartingPoint& start) override;
  std::optional<double> eval_f(std::span<const double> x, bool new_x) override;
  bool eval_grad_f(std::span<const double> x, bool new_x, std::span<double> gradient) override;
  bool eval_g(std::span<const double> x, bool new_x, std::span<double> g) override;
  bool eval_jac_g(Structure structure) override;
  bool eval_jac_g(std::span<const double> x, bool new_x, std::span<double> values) override;
  bool eval_h(Structure structure) override;
  bool eval_h(std::span<const double> x, bool new_x, std::span<const double> lambda,
              bool new_lambda, std::span<double> values, double obj_factor) override;
  /// Records the solution and hands it, without the slacks, to the inner problem.
  void finalize_solution(const FinalSolution& solution) override;

 private:
  /// An array of the wrapper, cut where the inner problem's entries end.
  template <class T>
  struct Split {
    std::span<T> inner;
    std::span<T> slacks;  ///< All p, then all n.
  };

  template <class T>
  Split<T> split(std::span<T> array, int inner_count) const;
  template <class T>
  Split<T> split_variables(std::span<T> array) const {
    return split(array, info_.n);
  }

  std::shared_ptr<TNLP> inner_;
  NlpInfo info_;  ///< Of the inner problem.
  std::vector<int> penalized_rows_;
  std::vector<double> slack_start_;
  double rho_;

  std::optional<FinalSolution> last_solution_;
  double last_slack_sum_ = kNaN;
  double last_max_violation_ = kNaN;
  double last_max_multiplier_ = 0.0;
};

}  // namespace velkin
