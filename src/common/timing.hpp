#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace velkin {

/// Monotonic seconds since the first use of this function or of any timer in the process.
[[nodiscard]] double process_elapsed_seconds();

/// The three figures that a timer keeps, in seconds. No processor-time clock is read.
struct TimerFigures {
  double cpu = 0.0;   ///< By the monotonic clock.
  double sys = 0.0;   ///< By the real-time clock.
  double wall = 0.0;  ///< By the monotonic clock.
};

/// The clocks as a timer reads them: `cpu` and `wall` from `process_elapsed_seconds`.
[[nodiscard]] TimerFigures read_timer_clocks();

/// A stopwatch that adds up the time between each start and the end that follows it.
class TimedTask {
 public:
  /// Starts the timer; one that is running starts over.
  void start() { start_at(read_timer_clocks()); }

  /// Adds the time since the last start to the totals. Does nothing unless the timer is running.
  void end() {
    if (running_) end_at(read_timer_clocks());
  }

  /// The same with the clocks read by the caller, so that timers that start or end together read
  /// them once.
  void start_at(const TimerFigures& now);
  void end_at(const TimerFigures& now);

  [[nodiscard]] bool is_running() const { return running_; }

  /// The clocks at the last start; `cpu` and `wall` are readings of `process_elapsed_seconds`.
  [[nodiscard]] const TimerFigures& started_at() const { return started_at_; }

  /// The sum over the finished intervals.
  [[nodiscard]] const TimerFigures& total() const { return total_; }

 private:
  TimerFigures started_at_;
  TimerFigures total_;
  bool running_ = false;
};

/// Times a scope, however it is left.
class [[nodiscard]] ScopedTimer {
 public:
  explicit ScopedTimer(TimedTask& task) : ScopedTimer(&task) {}

  /// With a null pointer, nothing is timed.
  explicit ScopedTimer(TimedTask* task) : task_(task) {
    if (task_ != nullptr) task_->start();
  }
  ~ScopedTimer() {
    if (task_ != nullptr) task_->end();
  }
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

 private:
  TimedTask* task_;
};

enum class Timer : std::uint8_t {
  OverallAlgorithm,
  InitializeIterates,
  UpdateHessian,
  OutputIteration,
  UpdateBarrierParameter,
  ComputeSearchDirection,
  ComputeAcceptableTrialPoint,
  AcceptTrialPoint,
  CheckConvergence,
  LinearSystemFactorization,
  LinearSystemBackSolve,
  QualityFunctionSearch,
  TotalFunctionEvaluations,
  ObjectiveFunctionEvaluations,
  ObjectiveGradientEvaluations,
  ConstraintEvaluations,
  ConstraintJacobianEvaluations,
  LagrangianHessianEvaluations,
};

/// Where the time of one solve went: `ScopedTimer timer(timing[Timer::UpdateHessian]);`.
class TimingStatistics {
 public:
  static constexpr std::size_t kTimerCount =
      static_cast<std::size_t>(Timer::LagrangianHessianEvaluations) + 1;

  TimedTask& operator[](Timer timer) { return tasks_[static_cast<std::size_t>(timer)]; }
  const TimedTask& operator[](Timer timer) const { return tasks_[static_cast<std::size_t>(timer)]; }

  /// The "Timing Statistics:" report, with the wall-clock total of every timer.
  [[nodiscard]] std::string print_report() const;

 private:
  std::array<TimedTask, kTimerCount> tasks_;
};

}  // namespace velkin
