#pragma once

#include <memory>

#include "algorithm/conv_check/convergence_check.hpp"
#include "algorithm/line_search/line_search_acceptor.hpp"

namespace velkin {

class RunelNlp;
class TimingStatistics;

/// What the outer run needs of a point to go on from it.
struct RestoGoal {
  double theta_entry;  ///< The outer violation, in the max-norm, when restoration began.
  /// The fraction of it that may remain. With 0, the restoration problem is solved to the end.
  double kappa_resto;
  AcceptabilityGuard guard;
};

/// When the restoration problem counts as solved in its own right.
struct RestoTolerances {
  double tol;             ///< An optimality error within this solves it.
  double acceptable_tol;  ///< An error within this, `acceptable_iter` times in a row, ends it too.
  int acceptable_iter;
};

/// The time that the solve which a restoration is part of may take.
struct SolveDeadline {
  std::shared_ptr<const TimingStatistics> timing = nullptr;  ///< Null: no limit.
  double max_cpu_time = 0.0;
  double max_wall_time = 0.0;
};

/// Ends the inner run of a restoration as soon as the outer run can go on, or else when the
/// restoration problem itself is solved. The user's tolerances and limits do not apply.
class RestoConvergenceCheck final : public ConvergenceCheck {
 public:
  /// Counted from the start of the inner run, whose numbering continues that of the outer run.
  static constexpr int kMaxIterations = 3000;

  /// The outer problem must outlive this object.
  RestoConvergenceCheck(RunelNlp& orig_nlp, RestoGoal goal, RestoTolerances tolerances,
                        SolveDeadline deadline = {});

  /// An inner iterate is never one to fall back on, nor judged in other units.
  Judgement check_convergence(int iter_count, const RunelData& data, RunelCalculatedQuantities& cq,
                              double nlp_error) override;
  /// The limits of the whole solve, on its own timer; `data` is the inner run's.
  [[nodiscard]] ConvergenceStatus check_time_limits(const RunelData& data) const override;
  void set_last_objective(double /*objective*/) override {}
  [[nodiscard]] double tol() const override;

 private:
  [[nodiscard]] bool out_of_iterations();
  [[nodiscard]] bool reached_goal(int iter_count, const RunelData& data) const;
  Judgement check_error(double nlp_error);

  RunelNlp& orig_nlp_;
  RestoGoal goal_;
  RestoTolerances tolerances_;
  SolveDeadline deadline_;
  int check_call_count_ = 0;
  int acceptable_counter_ = 0;
};

}  // namespace velkin
