/*
 * Tabulates the verdict on an inner restoration run: the point is usable, the problem is locally
 * infeasible, or the attempt failed. Each row is a hand-made summary, passed straight to the
 * decision function, so no solver runs. Neighbouring rows often differ in a single field and so
 * pin down a limit.
 */
#include "restoration/resto_verdict.hpp"

#include <gtest/gtest.h>

#include "common/numeric.hpp"

namespace velkin {
namespace {

TEST(RestoVerdict, InfeasibilityNeedsAClearStationaryViolationThatASeriousAttemptDidNotLower) {
  using enum SolverReturn;
  using enum RestorationResult;
  // The rows bracket these limits: a violation of 1e-4 at tolerance 1e-8, 30 iterations before
  // giving up counts, and 1000 before running out of iterations does. Failing to compute a step
  // needs no small stationarity error, but the violation of 3 may not dwarf the earlier one: 2
  // passes, 0.1 does not.
  const struct {
    const char* name;
    // The callback that ends the last rows can veto infeasibility: with false, the values of the
    // first row give Failed.
    InnerRunSummary run;
    RestorationResult verdict;
  } cases[] = {
      {"converged, violated", {Success, 5, 1e-7, {2e-4, 0}, false, 1e-8}, LocallyInfeasible},
      {"at the threshold", {Success, 5, 1e-7, {1e-4, 0}, false, 1e-8}, Restored},
      {"within a loose tolerance", {Success, 5, 1e-7, {2e-4, 0}, false, 1e-5}, Restored},
      {"good enough to go on", {Success, 5, 1, {3, 0}, false, 1e-8}, Restored},
      {"square", {Success, 5, 1e-9, {3, 0}, true, 1e-8}, Restored},
      {"NaN violation", {Success, 5, 1e-9, {kNaN, 0}, false, 1e-8}, Failed},
      {"NaN objective", {StopAtAcceptablePoint, 5, 1e-6, {0, kNaN}, false, 1e-8}, Failed},
      {"gave up early", {RestorationFailure, 29, 0.01, {3, 0}, false, 1e-8}, Failed},
      {"gave up nearly stationary",
       {RestorationFailure, 30, 0.01, {3, 0}, false, 1e-8},
       LocallyInfeasible},
      {"gave up elsewhere", {RestorationFailure, 30, 0.5, {3, 0}, false, 1e-8}, Failed},
      {"gave up nearly feasible", {RestorationFailure, 30, 0.01, {1e-3, 0}, false, 1e-8}, Failed},
      {"no step", {ErrorInStepComputation, 30, 0.5, {3, 0}, false, 1e-8}, LocallyInfeasible},
      {"no step, little worse than before",
       {ErrorInStepComputation, 30, 0.5, {3, 0}, false, 1e-8, 2},
       LocallyInfeasible},
      {"no step, far worse than before",
       {ErrorInStepComputation, 30, 0.5, {3, 0}, false, 1e-8, 0.1},
       Failed},
      {"no step at infinity",
       {ErrorInStepComputation, 30, 0.5, {kInfinity, 0}, false, 1e-8},
       Failed},
      {"not yet cycling", {MaxiterExceeded, 999, 0.5, {3, 0}, false, 1e-8}, Failed},
      {"cycling", {MaxiterExceeded, 1000, 0.5, {3, 0}, false, 1e-8}, LocallyInfeasible},
      {"diverged", {DivergingIterates, 1000, 0, {3, 0}, false, 1e-8}, Failed},
      {"converged where the violation still falls",
       {Success, 5, 1e-7, {2e-4, 0}, false, 1e-8, kInfinity, 0, [] { return false; }},
       Failed},
      {"gave up where the violation still falls",
       {RestorationFailure, 30, 0.01, {3, 0}, false, 1e-8, kInfinity, 0, [] { return false; }},
       Failed},
  };
  for (const auto& [name, run, verdict] : cases) {
    EXPECT_EQ(decide_local_infeasibility(run), verdict) << name;
  }
}

}  // namespace
}  // namespace velkin
