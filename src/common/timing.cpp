#include "common/timing.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>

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

TimerFigures read_clocks() {
  const double elapsed = process_elapsed_seconds();
  const Seconds since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return {.cpu = elapsed, .sys = std::max(since_epoch.count(), 0.0), .wall = elapsed};
}

}  // namespace

double process_elapsed_seconds() {
  static const auto reference = std::chrono::steady_clock::now();
  return Seconds(std::chrono::steady_clock::now() - reference).count();
}

void TimedTask::start() {
  running_ = true;
  started_at_ = read_clocks();
}

void TimedTask::end() {
  if (!running_) return;
  running_ = false;
  const TimerFigures now = read_clocks();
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
