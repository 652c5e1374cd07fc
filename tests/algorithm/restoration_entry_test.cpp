/*
 * Drives whole solver runs in which the barrier update asks for restoration at each iteration and
 * a scripted phase answers with points fixed in advance, so the handling around the phase decides
 * the outcome. follow_script puts both strategies into a WholeRun before optimize() is called. The
 * run then passes from request to scripted answer to the next iterate until it converges, meets a
 * cycle or is told that the phase failed. The tests compare status, final point, call counts and
 * log with the script.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "support/log_recorder.hpp"
#include "support/scoped_environment.hpp"
#include "support/whole_run.hpp"

namespace velkin::test {
namespace {

using testing::Contains;
using testing::HasSubstr;

/// Asks for restoration in every iteration.
class AlwaysRestore final : public MuUpdate {
  void initialize(RunelData& /*data*/) override {}
  double update_barrier_parameter(RunelData& data, RunelCalculatedQuantities& /*cq*/,
                                  PdSearchDirCalc& /*search_dir*/) override {
    data.restoration_requested = true;
    return data.mu;
  }
  bool in_monotone_mode() const override { return false; }
};

/// Delivers the given points one after the other, and then answers `in_the_end`.
class ScriptedPhase final : public RestorationPhase {
 public:
  ScriptedPhase(std::vector<Values> points, RestorationResult in_the_end)
      : points_(std::move(points)), in_the_end_(in_the_end) {}

  // A fixed count, whatever the answer, so the statistics must show two iterations per call,
  // failed calls included.
  int restoration_iterations() const override { return 2; }
  RestorationResult run_restoration(RunelData& data, RunelCalculatedQuantities& cq,
                                    AugSystemSolver& /*aug_solver*/) override {
    const double theta = cq.curr_constraint_violation();
    // Above a violation of 1 the guard is called, so it must be set before the phase runs. Asked
    // about the entry point itself, it has to refuse, or a phase relying on it could stop where it
    // began.
    EXPECT_FALSE(theta > 1 && guard_(cq.curr_barrier_obj(), theta)) << "the entry must be barred";
    // With the script used up, data.trial is left alone, so an answer of Restored then comes
    // without a point.
    if (next_ == points_.size()) return in_the_end_;
    // The trial point takes everything but x from the current one, which is why the slacks show no
    // change in the debug trace below.
    data.trial = data.curr;
    data.trial->x = std::make_shared<DenseVector>(DenseVector::from_values(points_[next_++]));
    return RestorationResult::Restored;
  }
  void set_acceptability_guard(AcceptabilityGuard guard) override { guard_ = std::move(guard); }
  void set_verbose(bool /*verbose*/) override {}

 private:
  std::vector<Values> points_;
  RestorationResult in_the_end_;
  std::size_t next_ = 0;
  AcceptabilityGuard guard_;
};

/// min a²/2 subject to b = 0, so that a is the dual and b the primal infeasibility.
ProblemDefinition axes(Values start) {
  return {.x0 = std::move(start),
          .g_l = {0},
          .g_u = {0},
          .f = [](Point x) { return x[0] * x[0] / 2; },
          .grad_f =
              [](Point x) {
                return Values{x[0], 0};
              },
          .g = [](Point x) { return Values{x[1]}; },
          .jac_g =
              [](Point) {
                return Values{0, 1};
              },
          .hessian =
              [](Point, Point, double s) {
                // The three values are the entries aa, ab and bb of the symmetric matrix. The
                // constraint is linear, so only the objective's factor s appears.
                return Values{s, 0, 0};
              }};
}

void follow_script(WholeRun& run, std::vector<Values> points, RestorationResult in_the_end) {
  run.strategies.mu_update = std::make_unique<AlwaysRestore>();
  run.settings.restoration_phase = std::make_unique<ScriptedPhase>(std::move(points), in_the_end);
}

TEST(RestorationEntry, TheStatusFollowsFromWhereThePhaseLeads) {
  using enum SolverReturn;
  constexpr double kAlmost = 1e-7;  // Acceptable, but not converged.
  std::vector<Values> wandering;
  // The violation grows from 2 to 21. The run gives up after ten calls, at path[10] = (1, 12).
  for (int i = 0; i < 20; ++i) wandering.push_back({1, 2.0 + i});
  std::vector<Values> approaching;
  // The violation falls by 1 with each call, from 20 to 0. Twenty calls are allowed here, although
  // ten ended the wandering path.
  for (int i = 20; i >= 0; --i) approaching.push_back({0, 1.0 * i});

  const struct {
    const char* name;
    std::vector<Values> path;  // The start, then what the phase delivers before it fails.
    SolverReturn status;
    int calls;
    // Index into path of the point the run must return. It can lie before the last one: after
    // {kAlmost, 0}, {1, 2} and a failure, the run goes back to the acceptable start, index 0. In
    // the last case (3, 2) interrupts the feasible entries, so (4, 0) does not count as the third
    // and the run reaches the optimum.
    std::size_t final_point;
  } cases[] = {
      {"failure", {{1, 2}}, RestorationFailure, 1, 0},
      {"recovery to the optimum", {{1, 2}, {0, 0}}, Success, 1, 1},
      {"failure after an acceptable point", {{kAlmost, 0}, {1, 2}}, StopAtAcceptablePoint, 2, 0},
      {"cycle where the violation still falls", {{1, 2}, {1, 2}}, RestorationFailure, 1, 1},
      {"cycle at an almost feasible point", {{1, 1e-5}, {1, 1e-5}}, ErrorInStepComputation, 1, 1},
      {"never a step from a recovered point", wandering, RestorationFailure, 10, 10},
      {"never a step, but ever less infeasible", approaching, Success, 20, 20},
      {"feasible thrice, far from optimal", {{1, 0}, {2, 0}, {3, 0}}, RestorationFailure, 2, 2},
      {"feasible thrice, now acceptable",
       {{1, 0}, {2, 0}, {kAlmost, 0}},
       StopAtAcceptablePoint,
       2,
       2},
      {"feasible thrice, once acceptable",
       {{1, 0}, {kAlmost, 0}, {3, 0}},
       StopAtAcceptablePoint,
       2,
       1},
      {"feasible with a break", {{1, 0}, {2, 0}, {3, 2}, {4, 0}, {0, 0}}, Success, 4, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WholeRun run(axes(c.path.front()));
    // The start is not part of the script. A path of one point leaves the script empty, and the
    // first call fails.
    follow_script(run, {c.path.begin() + 1, c.path.end()}, RestorationResult::Failed);
    EXPECT_EQ(run.optimize(), c.status);
    EXPECT_EQ(run.x(), c.path[c.final_point]);
    EXPECT_EQ(run.algorithm->restoration_statistics().calls, c.calls);
    EXPECT_EQ(run.algorithm->restoration_statistics().iterations, 2 * c.calls);
  }
}

TEST(RestorationEntry, ACycleWhereTheViolationIsStationaryIsInfeasible) {
  // min a²/2 subject to 1 + b² = 0, from b = 0, where the violation is least.
  ProblemDefinition bowl = axes({1, 0});
  bowl.g = [](Point x) { return Values{1 + x[1] * x[1]}; };
  // At b = 0 this row vanishes while the violation is 1, so no small move reduces the violation to
  // first order. In axes the row is (0, 1), and the same kind of cycle counts as a failed
  // restoration.
  bowl.jac_g = [](Point x) { return Values{0, 2 * x[1]}; };
  bowl.hessian = [](Point, Point y, double s) { return Values{s, 0, 2 * y[0]}; };
  WholeRun run(bowl);
  // The phase hands back the start, so the next entry finds the run where it was.
  follow_script(run, {{1, 0}}, RestorationResult::Failed);
  EXPECT_EQ(run.optimize(), SolverReturn::LocalInfeasibility);
  EXPECT_EQ(run.x(), Values({1, 0}));
}

TEST(RestorationEntry, ThePhaseCanDeclareInfeasibilityButMustBackUpASuccess) {
  WholeRun infeasible(axes({1, 2}));
  follow_script(infeasible, {}, RestorationResult::LocallyInfeasible);
  const LogRecorder log;
  EXPECT_EQ(infeasible.optimize(), SolverReturn::LocalInfeasibility);
  EXPECT_EQ(log.messages().back(),
            "iteration 0: the restoration phase found the problem locally infeasible");

  WholeRun empty_handed(axes({1, 2}));
  // The answer claims success but data.trial was not filled in, which must raise an error instead
  // of letting the run continue.
  follow_script(empty_handed, {}, RestorationResult::Restored);
  EXPECT_THROW(empty_handed.optimize(), InternalError);
}

TEST(RestorationEntry, ARequestWithoutAPhaseIsOnlyAWarning) {
  WholeRun run(axes({1, 2}));
  run.strategies.mu_update = std::make_unique<AlwaysRestore>();
  const LogRecorder log;
  // The request comes back at each iteration, yet the ordinary steps still reach the optimum.
  EXPECT_EQ(run.optimize(), SolverReturn::Success);
  EXPECT_THAT(log.messages(), Contains(HasSubstr("guard fired at iter 0, but no restoration phase "
                                                 "is configured; continuing with μ=1.000e-1.")));
}

TEST(RestorationEntry, DebugSwitchesTraceTheEntries) {
  const ScopedEnvironment entries("VELKIN_DBG_RESTO", "");
  const ScopedEnvironment cycles("VELKIN_DBG_RESTO_CYCLE", "");
  WholeRun run(axes({0, 3}));
  follow_script(run, {{0, 2}}, RestorationResult::Failed);
  const LogRecorder log;
  EXPECT_EQ(run.optimize(), SolverReturn::RestorationFailure);
  // The first entry has no predecessor, so the comparisons begin with the second. From b = 3 to b
  // = 2 the relative change is 1 / (1 + 3) = 0.25, and the second entry lies exactly on the
  // recovered point, hence 0.
  EXPECT_THAT(log.messages(),
              testing::ElementsAre(
                  "RESTO_ENTRY iter=0 theta=3.000000e0 barr=0.000000e0 near_feas_ct=0",
                  "RESTO_ENTRY iter=1 theta=2.000000e0 barr=0.000000e0 near_feas_ct=0",
                  "[VK_RESTO_CYCLE] entry-vs-entry dx_rel=2.500000e-1 ds_rel=0.000000e0",
                  "[VK_RESTO_CYCLE] entry-vs-recovery dx_rel=0.000000e0 ds_rel=0.000000e0 count=0",
                  "iteration 1: restoration failed"));
}

}  // namespace
}  // namespace velkin::test
