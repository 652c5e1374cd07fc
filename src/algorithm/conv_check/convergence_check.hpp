#pragma once

#include <string_view>

namespace velkin {

class RunelCalculatedQuantities;
struct RunelData;
class TimingStatistics;

enum class ConvergenceStatus {
  Continue,
  Converged,
  ConvergedToAcceptablePoint,
  MaxIterExceeded,
  CpuTimeExceeded,
  WallTimeExceeded,
  LocalInfeasibility,
};

/// What the check makes of the current iterate, once in each iteration. The rest of the run reads
/// it rather than judging the iterate again.
struct Judgement {
  ConvergenceStatus status = ConvergenceStatus::Continue;
  /// Whether the iterate is good enough to fall back on; counts towards nothing.
  bool acceptable = false;
  /// How many times larger the objective's factor would be in a solve started at the iterate, at
  /// least 1. Every tolerance on the objective's side is that much tighter there.
  double objective_ratio = 1.0;
  /// Which test decided, for the log.
  std::string_view reason = "";
};

/// `CpuTimeExceeded` or `WallTimeExceeded` once the overall timer of `timing`, running or not, has
/// reached the limit in seconds, else `Continue`. A NaN limit is reached at once.
[[nodiscard]] ConvergenceStatus time_limit_status(const TimingStatistics& timing,
                                                  double max_cpu_time, double max_wall_time);

/// Decides when a run ends. `nlp_error` is the optimality error of the current iterate.
class ConvergenceCheck {
 public:
  virtual ~ConvergenceCheck() = default;

  /// The test made once in each iteration.
  virtual Judgement check_convergence(int iter_count, const RunelData& data,
                                      RunelCalculatedQuantities& cq, double nlp_error) = 0;

  /// `CpuTimeExceeded` or `WallTimeExceeded` once a time limit of the solve is reached, else
  /// `Continue`; also asked where a phase of the run fails, before its failure is the verdict. The
  /// time is that of `data`, unless the run is a phase of a solve whose time it keeps.
  [[nodiscard]] virtual ConvergenceStatus check_time_limits(const RunelData& data) const = 0;

  /// Takes note of the objective at the last acceptable iterate.
  virtual void set_last_objective(double objective) = 0;

  [[nodiscard]] virtual double tol() const = 0;
};

}  // namespace velkin
