/*
 * Checks when a run is declared converged, acceptable, locally infeasible, or out of iterations or
 * time. One-variable problems keep violations and gradients known by hand, and check() takes the
 * overall error as an argument, so a test can vary it apart from the point. The strategy counts
 * over successive calls, so the order of the checks within a test matters.
 */
#include "algorithm/conv_check/opt_error_conv_check.hpp"

#include <gmock/gmock.h>

#include "common/timing.hpp"
#include "started_run.hpp"

namespace velkin::test {
namespace {

using enum ConvergenceStatus;

/// min 0 subject to offset + slope·x = 0, from x = 0.
ProblemDefinition one_row(double offset, double slope) {
  ProblemDefinition p = parabola(0);
  p.f = [](Point) { return 0.0; };
  p.grad_f = [](Point) { return Values{0}; };
  p.g_l = p.g_u = {0};
  p.g = [=](Point x) { return Values{offset + slope * x[0]}; };
  p.jac_g = [=](Point) { return Values{slope}; };
  return p;
}

/// min 0 subject to offset + curvature·x² = 0.
ProblemDefinition one_bowl(double offset, double curvature) {
  ProblemDefinition p = one_row(offset, 0);
  p.g = [=](Point x) { return Values{offset + curvature * x[0] * x[0]}; };
  p.jac_g = [=](Point x) { return Values{2 * curvature * x[0]}; };
  return p;
}

ConvergenceStatus check(StartedRun& run, double error, int iter = 0) {
  return run.strategies.conv_check->check_convergence(iter, run.data(), run.cq(), error).status;
}

TEST(OptErrorConvCheck, EveryToleranceMustHoldAndSuccessBeatsTheLimit) {
  StartedRun solved(parabola(0), {.max_iter = 5});
  EXPECT_EQ(check(solved, 1e-8, 5), Converged);
  EXPECT_EQ(check(solved, 2e-8, 4), Continue);
  EXPECT_EQ(check(solved, kNaN, 5), MaxIterExceeded);

  // An overall error of 0 is not enough: the first problem still has a gradient of 2 at its start,
  // and the second a violation of 1e-3.
  for (const ProblemDefinition& problem : {parabola(2), one_row(1e-3, 1), parabola(1, 0, 0)}) {
    StartedRun unsolved(problem);
    EXPECT_EQ(check(unsolved, 0), Continue);
  }
}

/// min ½x² subject to factor·(x − 1) = 0 for each factor, at x = 1 with the multipliers `y`, where
/// the dual infeasibility is |1 + Σ factor·y|.
ConvergenceStatus judged_at_one(const Values& factors, const Values& y) {
  ProblemDefinition p = parabola(1);
  p.g_l = p.g_u = Values(factors.size());
  p.g = [=](Point x) {
    Values g;
    for (const double factor : factors) g.push_back(factor * (x[0] - 1));
    return g;
  };
  p.jac_g = [=](Point) { return factors; };
  // One acceptable point is enough here, so a single check shows whether the point lies between
  // the strict and the acceptable tolerances.
  StartedRun run(p, {.acceptable_iter = 1});
  run.set(Part::X, {1});
  run.set(Part::Yc, y);
  return check(run, run.cq().curr_nlp_error());
}

TEST(OptErrorConvCheck, LargeMultipliersExcuseNoDualInfeasibility) {
  // A row scaled by 1e-8 has a multiplier of 1e8: it is 1 where the row's gradient has size 1.
  EXPECT_EQ(judged_at_one({1e-8}, {-1e8}), Converged);
  EXPECT_EQ(judged_at_one({1e-8}, {-1e8 * (1 - 1e-5)}), Continue);
  EXPECT_EQ(judged_at_one({1e8}, {-1e-8 * (1 - 1e-9)}), Converged);
  // Two rows that say the same: multipliers of any size balance each other, and the forces that
  // meet at the point are of the size of the gradient.
  EXPECT_EQ(judged_at_one({1, 1}, {1e6, -1e6 - 1}), Converged);
  // The remainder of 1e-5 is just 1e-11 of the multipliers, but it is judged against a gradient of
  // 1 and so refuses the point; 1e-7 is still acceptable.
  EXPECT_EQ(judged_at_one({1, 1}, {1e6, -1e6 - 1 + 1e-5}), Continue);
  EXPECT_EQ(judged_at_one({1, 1}, {1e6, -1e6 - 1 + 1e-7}), ConvergedToAcceptablePoint);
}

TEST(OptErrorConvCheck, AcceptablePointsMustComeInARow) {
  StartedRun run(parabola(0), {.acceptable_iter = 3});
  // The 1e-5 resets the count after two acceptable checks, so the two that follow are not enough,
  // and the next one is.
  for (const double error : {1e-7, 1e-7, 1e-5, 1e-7, 1e-7}) EXPECT_EQ(check(run, error), Continue);
  EXPECT_EQ(check(run, 1e-7), ConvergedToAcceptablePoint);

  StartedRun switched_off(parabola(0), {.acceptable_iter = 0});
  EXPECT_EQ(check(switched_off, 1e-7), Continue);
}

TEST(OptErrorConvCheck, AnAcceptableObjectiveHasSettled) {
  StartedRun run(parabola(0), {.acceptable_obj_change_tol = 1e-3, .acceptable_iter = 1});
  EXPECT_EQ(check(run, 1e-7), ConvergedToAcceptablePoint);
  // The objective is 0 at x = 0, so this is a change of 2e-3, above the tolerance of 1e-3; 5e-4 is
  // within it.
  run.strategies.conv_check->set_last_objective(2e-3);
  EXPECT_EQ(check(run, 1e-7), Continue);
  run.strategies.conv_check->set_last_objective(5e-4);
  EXPECT_EQ(check(run, 1e-7), ConvergedToAcceptablePoint);
}

TEST(OptErrorConvCheck, InfeasibilityNeedsAStationaryViolationThatDoesNotFall) {
  struct Case {
    const char* name;
    ProblemDefinition problem;
    double step;
    double stationarity_tol;
    bool infeasible;
  };
  // With a violation near 1, the slope of the row decides whether it is stationary: 1e-7 exceeds
  // the tolerance of 1e-8 and 1e-9 does not. The bowl's violation creeps up from 1, whereas steps
  // of -4e6 on a slope of 1e-9 lower it by 4e-3 each time.
  const Case cases[] = {
      {"stuck", one_bowl(1, 1e-9), -0.1, 1e-8, true},
      {"flat, but falling by 0.4% a step", one_row(1, 1e-9), -4e6, 1e-8, false},
      {"not stationary", one_row(1, 1e-7), 0, 1e-8, false},
      {"nearly feasible", one_row(1e-3, 1e-9), 0, 1e-8, false},
      {"switched off", one_row(1, 0), 0, 0, false},
  };
  for (const Case& c : cases) {
    StartedRun run(c.problem, {.infeas_stationarity_tol = c.stationarity_tol});
    // The verdict must come at the fifth check and not before; the other cases run on to 20 to
    // show that it does not come late.
    for (int iter = 1; iter <= (c.infeasible ? 5 : 20); ++iter) {
      run.set(Part::X, {iter * c.step});
      EXPECT_EQ(check(run, 1), c.infeasible && iter == 5 ? LocalInfeasibility : Continue) << c.name;
    }
  }
}

TEST(OptErrorConvCheck, TimeLimitsReadTheRunningTimer) {
  for (const bool cpu : {false, true}) {
    StartedRun run(parabola(1), {.max_cpu_time = cpu ? 1e-9 : 1e6, .max_wall_time = 1e-9});
    EXPECT_EQ(check(run, 1), Continue);
    const ScopedTimer timer((*run.data().timing)[Timer::OverallAlgorithm]);
    // Spinning uses processor time as well as wall time, which sleeping would not, and 1e-6 s is
    // far beyond a limit of 1e-9 s. When both limits are passed, the CPU limit is the one
    // reported.
    for (const double start = process_elapsed_seconds();
         process_elapsed_seconds() < start + 1e-6;) {
    }
    EXPECT_EQ(check(run, 1), cpu ? CpuTimeExceeded : WallTimeExceeded);
  }
}

}  // namespace
}  // namespace velkin::test
