#include "common/timing.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <ctime>

namespace velkin {
namespace {

using Seconds = std::chrono::duration<double>;

/// In the order of `Timer`. A leading blank marks a part of the item above.
constexpr std::array<const char*, TimingStatistics::kTimerCount> kReportLabels = {
    "OverallAlgorithm....................:", " InitializeIterates.................:",
    " UpdateHessian......................:", " OutputIteration....................:",
    " UpdateBarrierParameter.............:", " ComputeSearchDirection.............:",
    " ComputeAcceptableTrialPoint........:", " AcceptTrialPoint...................:",
    " CheckConvergence...................:", "LinearSystemFactorization...........:",
    "LinearSystemBackSolve...............:", "QualityFunctionSearch...............:",
    "TotalFunctionEvaluations............:", " ObjectiveFunctionEvaluations.......:",
    " ObjectiveGradientEvaluations.......:", " ConstraintEvaluations..............:",
    " ConstraintJacobianEvaluations......:", " LagrangianHessianEvaluations.......:",
};

}  // namespace

TimerFigures read_timer_clocks() {
  const double elapsed = process_elapsed_seconds();
  // The real-time figure is reported nowhere, and timers run hundreds of times in a small solve:
  // the coarse real-time clock reads no hardware counter, at a resolution of a few milliseconds.
  std::timespec since_epoch{};
  clock_gettime(CLOCK_REALTIME_COARSE, &since_epoch);
  const double seconds =
      static_cast<double>(since_epoch.tv_sec) + static_cast<double>(since_epoch.tv_nsec) / 1e9;
  return {.cpu = elapsed, .sys = std::max(seconds, 0.0), .wall = elapsed};
}

double process_elapsed_seconds() {
  static const auto reference = std::chrono::steady_clock::now();
  return Seconds(std::chrono::steady_clock::now() - reference).count();
}

void TimedTask::start_at(const TimerFigures& now) {
  running_ = true;
  started_at_ = now;
}

void TimedTask::end_at(const TimerFigures& now) {
  if (!running_) return;
  running_ = false;
  total_.cpu += now.cpu - started_at_.cpu;
  total_.sys += now.sys - started_at_.sys;
  total_.wall += now.wall - started_at_.wall;
}

std::string TimingStatistics::print_report() const {
  std::string report = "\nTiming Statistics:\n";
  for (std::size_t i = 0; i < kTimerCount; ++i) {
    report += fmt::format("{:<42} {:>10.3f}s\n", kReportLabels[i], tasks_[i].total().wall);
  }
  return report;
}

}  // namespace velkin
