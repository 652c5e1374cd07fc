#pragma once

#include <string_view>

#include "common/numeric.hpp"

namespace velkin {

class RunelCalculatedQuantities;
struct RunelData;
class TimingStatistics;

/// Why a run ends, or that it goes on.
enum class ConvergenceStatus {
  Continue,
  Converged,
  ConvergedToAcceptablePoint,
  MaxIterExceeded,
  CpuTimeExceeded,
  WallTimeExceeded,
  LocalInfeasibility,
  InvalidNumber,       ///< A measure of the current iterate is not a number.
  DivergingIterates,   ///< The iterate has an entry beyond any sensible size.
  TinyStep,            ///< Steps are lost in rounding, and the barrier parameter stays.
  RestorationFailure,  ///< No step and no restoration, and nothing to fall back on.
  StepFailure,         ///< No step can be computed, and restoration cannot help.
  UserStop,            ///< The user's callback asked to stop.
  StartFailure,        ///< The starting point could not be set.
};

/// What the check makes of the run at one of the points where it may end. The rest of the run
/// reads it rather than judging again.
struct Judgement {
  ConvergenceStatus status = ConvergenceStatus::Continue;
  /// Whether the current iterate is good enough to fall back on; counts towards nothing.
  bool acceptable = false;
  /// The run ends at the last acceptable iterate rather than at the current one.
  bool at_last_acceptable_iterate = false;
  /// How many times larger the objective's factor would be in a solve started at the iterate, at
  /// least 1. Every tolerance on the objective's side is that much tighter there.
  double objective_ratio = 1.0;
  /// Which test decided, for the log.
  std::string_view reason = "";
};

/// The bounds of the ends that a run meets besides convergence.
struct EndTolerances {
  /// An iterate with a larger entry diverges.
  double diverging_iterates = 1e20;
  /// After two tiny steps in a row, a smaller change of a monotone barrier parameter ends the run.
  double mu_change = kEpsilon;
};

/// `CpuTimeExceeded` or `WallTimeExceeded` once the overall timer of `timing`, running or not, has
/// reached the limit in seconds, else `Continue`. A NaN limit is reached at once.
[[nodiscard]] ConvergenceStatus time_limit_status(const TimingStatistics& timing,
                                                  double max_cpu_time, double max_wall_time);

/// Decides when a run ends, and why: every end of a run, but for a failed start and the user's
/// stop, which the run only meets, is a judgement of this check.
class ConvergenceCheck {
 public:
  explicit ConvergenceCheck(EndTolerances ends = {}) : ends_(ends) {}
  virtual ~ConvergenceCheck() = default;

  /// The verdict on the current iterate, once in each iteration. An invalid number or an iterate
  /// that diverges ends the run before any test of convergence.
  Judgement judge_iterate(int iter_count, const RunelData& data, RunelCalculatedQuantities& cq);

  /// Before the iteration count would become `next_count`, where the run may reach `max_iter`.
  /// The count is not raised at the limit, so it stays at the last iteration completed.
  [[nodiscard]] static Judgement judge_iteration_count(int next_count, int max_iter);

  /// Where no search direction can be computed and the run has no restoration phase.
  [[nodiscard]] static Judgement judge_failed_direction_without_restoration();

  /// Where the run needs restoration and has no restoration phase.
  [[nodiscard]] static Judgement judge_restoration_needed_without_phase();

  /// Where the restoration phase itself found the problem locally infeasible.
  [[nodiscard]] static Judgement judge_infeasible_restoration();

  /// After the barrier update that follows two tiny steps in a row, with a monotone update: only
  /// a new barrier parameter could still move the iterate, and `mu_change` is its change.
  [[nodiscard]] Judgement judge_tiny_steps(double mu_change) const;

  /// Where the restoration phase failed. `can_fall_back` says whether there is a last acceptable
  /// iterate. A time limit of the solve comes first: the phase may have failed for that alone.
  [[nodiscard]] Judgement judge_failed_restoration(const RunelData& data, bool can_fall_back) const;

  /// Where restoration leads back to where it began, at a violation `theta`. The problem is
  /// infeasible only if the violation is clearly there and cannot be lessened nearby; otherwise
  /// the method has lost its way.
  [[nodiscard]] Judgement judge_restoration_cycle(RunelCalculatedQuantities& cq,
                                                  double theta) const;

  /// Where restoration is entered again and again at a point that is feasible within `tol`. It has
  /// nothing to offer there, but being feasible does not make the point acceptable either.
  [[nodiscard]] Judgement judge_stuck_near_feasibility(RunelCalculatedQuantities& cq,
                                                       bool current_is_acceptable,
                                                       bool can_fall_back) const;

  /// The test of convergence made by `judge_iterate`, where `nlp_error` is the optimality error
  /// of the current iterate.
  virtual Judgement check_convergence(int iter_count, const RunelData& data,
                                      RunelCalculatedQuantities& cq, double nlp_error) = 0;

  /// `CpuTimeExceeded` or `WallTimeExceeded` once a time limit of the solve is reached, else
  /// `Continue`. The time is that of `data`, unless the run is a phase of a solve whose time it
  /// keeps.
  [[nodiscard]] virtual ConvergenceStatus check_time_limits(const RunelData& data) const = 0;

  /// Takes note of the objective at the last acceptable iterate.
  virtual void set_last_objective(double objective) = 0;

  [[nodiscard]] virtual double tol() const = 0;

 private:
  EndTolerances ends_;
};

}  // namespace velkin
