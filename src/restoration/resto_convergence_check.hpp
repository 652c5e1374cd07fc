#pragma once

#include "algorithm/conv_check/convergence_check.hpp"
#include "algorithm/line_search/line_search_acceptor.hpp"

namespace velkin {

class RunelNlp;

/// What the outer run needs of a point to go on from it.
struct RestoGoal {
  double theta_entry;  ///< The outer violation, in the max-norm, when restoration began.
  /// The fraction of it that may remain. With 0, the restoration problem is solved to the end.
  double kappa_resto;
  AcceptabilityGuard guard;
};

/// Ends the inner run of a restoration as soon as the outer run can go on, or else when the
/// restoration problem itself is solved. The user's tolerances and limits do not apply.
class RestoConvergenceCheck final : public ConvergenceCheck {
 public:
  /// Counted from the start of the inner run, whose numbering continues that of the outer run.
  static constexpr int kMaxIterations = 3000;

  /// The outer problem must outlive this object.
  RestoConvergenceCheck(RunelNlp& orig_nlp, RestoGoal goal);

  ConvergenceStatus check_error_and_iterations(int iter_count, double nlp_error) override;
  ConvergenceStatus check_convergence(int iter_count, const RunelData& data,
                                      RunelCalculatedQuantities& cq, double nlp_error) override;
  /// An inner iterate is never one to fall back on.
  [[nodiscard]] bool is_acceptable_error(double /*nlp_error*/) const override { return false; }
  [[nodiscard]] bool current_is_acceptable(const RunelData& /*data*/,
                                           RunelCalculatedQuantities& /*cq*/,
                                           double /*nlp_error*/) const override {
    return false;
  }
  void set_last_objective(double /*objective*/) override {}
  [[nodiscard]] double tol() const override;

 private:
  [[nodiscard]] bool out_of_iterations();
  [[nodiscard]] bool reached_goal(int iter_count, const RunelData& data) const;
  ConvergenceStatus check_error(double nlp_error);

  RunelNlp& orig_nlp_;
  RestoGoal goal_;
  int check_call_count_ = 0;
  int acceptable_counter_ = 0;
};

}  // namespace velkin
