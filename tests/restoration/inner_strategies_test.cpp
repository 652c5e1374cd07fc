/*
 * Tests the parts that a restoration run uses in place of the usual ones: its starting point, its
 * own restoration, its output rows and its convergence check. The fixture sets up the inner
 * problem from a made-up outer iterate, and the tests then change the iterate, the problem
 * functions or the goal and look at the result. Most expected numbers follow from the outer values
 * f = 27 and c = −10.
 */
#include <tuple>

#include "common/timing.hpp"
#include "resto_problem.hpp"
#include "restoration/resto_convergence_check.hpp"
#include "restoration/resto_iterate_initializer.hpp"
#include "restoration/resto_iteration_output.hpp"
#include "restoration/resto_restoration_phase.hpp"
#include "support/whole_run.hpp"

namespace velkin::test {
namespace {

using enum ConvergenceStatus;
using testing::ElementsAre;

constexpr RestoTolerances kTolerances{.tol = 1e-8, .acceptable_tol = 1e-6, .acceptable_iter = 15};

/// An inner run at its start, for Hock-Schittkowski 71 at (1, 2, 3, 4) with the slack 26:
/// f = 27, c = −10 and d − s = −2.
class InnerRun : public testing::Test {
 protected:
  // Runs after the member initialisers below, so the problem and its context already exist. The
  // outer multipliers lie on both sides of kRho = 1000, so that a cap shows. v_u is empty because
  // the inequality has no upper limit.
  InnerRun() {
    const auto shared = [](const Values& values) {
      return std::make_shared<DenseVector>(dense(values));
    };
    IteratesVector outer;
    outer.x = shared({1, 2, 3, 4});
    outer.s = shared({26});
    outer.y_c = outer.y_d = outer.v_l = shared({5000});
    outer.z_l = outer.z_u = shared({1, 999, 1001, 1e9});
    outer.v_u = shared({});
    nlp->follow_mu_of(data);
    RestoIterateInitializer initializer({outer, shared({-10}), shared({-2}), 0.1}, kRho);
    EXPECT_TRUE(initializer.set_initial_iterates(data, cq, inner.aug_solver()));
  }

  // A new check for each call, so no count carries over. The error of 1 is far above both
  // tolerances, so Converged can come only from the goal.
  ConvergenceStatus check_once(RestoGoal goal) {
    return RestoConvergenceCheck(*orig, std::move(goal), kTolerances)
        .check_convergence(1, data, cq, 1.0)
        .status;
  }

  static constexpr double kRho = 1000;
  // The order matters: each member is built from the ones above it, and data and cq refer into
  // inner. Tests replace functions in tnlp->problem to change what the outer problem returns.
  std::shared_ptr<LambdaTnlp> tnlp = make_tnlp(hs71());
  std::shared_ptr<OrigRunelNlp> orig = reduce(tnlp);
  std::shared_ptr<RestoRunelNlp> nlp =
      std::make_shared<RestoRunelNlp>(*orig, dense({1, 2, 3, 4}), RestoWeights{kRho, 1});
  SolveContext inner{nlp, AlgBuilder::build_aug_solver({}, tivak_factory())};
  RunelData& data = inner.data();
  RunelCalculatedQuantities& cq = inner.cq();
};

TEST_F(InnerRun, StartsFeasibleAndCentredWithCappedMultipliers) {
  // The largest of the outer μ of 0.1 and the violations 10 and 2.
  EXPECT_EQ(data.mu, 10);
  EXPECT_LT(cq.curr_primal_infeasibility(), 1e-14);
  for (const int block : kRelaxationBlocks) {
    // Each relaxation times its bound multiplier equals μ, which is what centred means here.
    EXPECT_DOUBLE_EQ(as_compound(*cq.curr_compl(kXLower)).comp(block).sum(), 10);
  }
  // Multipliers up to 1000 are kept and larger ones cut to 1000: 999 stays, 1001 does not.
  EXPECT_THAT(read_flat(orig_block(*data.curr->z_l)), ElementsAre(1, 999, 1000, 1000));
  EXPECT_THAT(read_flat(*data.curr->z_u), ElementsAre(1, 999, 1000, 1000));
  EXPECT_THAT(read_flat(*data.curr->v_l), ElementsAre(1000));
  EXPECT_EQ(data.curr->y_c->amax() + data.curr->y_d->amax(), 0);
}

TEST_F(InnerRun, ItsOwnRestorationMovesOnlyTheRelaxations) {
  auto moved = data.curr->x->make_new_copy();
  // Moves the relaxations along with the original variables, which breaks the constraints.
  // Restoring must mend them while 1.5 … 4.5 stay put.
  moved->add_scalar(0.5);
  data.curr->x = std::move(moved);
  ASSERT_GT(cq.curr_constraint_violation(), 1);

  ASSERT_EQ(RestoRestorationPhase(*orig, kRho).run_restoration(data, cq, inner.aug_solver()),
            RestorationResult::Restored);
  EXPECT_LT(cq.trial_constraint_violation(), 1e-13);
  EXPECT_THAT(read_flat(orig_block(*data.trial->x)), ElementsAre(1.5, 2.5, 3.5, 4.5));
}

TEST_F(InnerRun, RowsShowTheOuterProblem) {
  data.iter_count = 12;
  // The objective 27 and the violation 10 are those of the outer problem, although the inner one
  // is feasible here.
  EXPECT_THAT(RestoIterationOutput(*orig).write_output(data, cq),
              testing::StartsWith("  12r 2.7000000e+01 1.00e+01 "));
}

TEST_F(InnerRun, EndsWhenTheOuterRunCanGoOn) {
  // The violation must fall to the first number times the second: 20 · 0.5 = 10 is just met, 19.99
  // · 0.5 = 9.995 is not. Where a function is given, it must accept the outer objective and
  // violation too.
  EXPECT_EQ(check_once({20, 0.5, nullptr}), Converged);
  EXPECT_EQ(check_once({19.99, 0.5, nullptr}), Continue);
  EXPECT_EQ(check_once({kInfinity, 0.0, nullptr}), Continue);
  EXPECT_EQ(
      check_once({20, 0.9, [](double phi, double theta) { return phi == 27 && theta == 10; }}),
      Converged);
  EXPECT_EQ(check_once({20, 0.9, [](double, double) { return false; }}), Continue);
}

TEST_F(InnerRun, DoesNotEndWhereTheOuterProblemIsUndefined) {
  // An equal vector with a new identity, so that values cached for the old one are not used again.
  const auto evaluate_afresh = [&] { data.curr->x = data.curr->x->make_new_copy(); };
  tnlp->problem.f = [](Point) { return kNaN; };
  evaluate_afresh();
  EXPECT_EQ(check_once({20, 0.9, nullptr}), Continue);

  tnlp->problem = hs71();
  // The equality row is met exactly at 40, so only the NaN in the inequality can keep the run
  // going.
  tnlp->problem.g = [](Point) { return Values{kNaN, 40}; };
  evaluate_afresh();
  EXPECT_EQ(check_once({20, 0.9, nullptr}), Continue);
}

TEST_F(InnerRun, StopsOnTheTimeLimitsOfTheWholeSolve) {
  // The inner run's own timer never runs; the solve's does.
  const auto solve_timing = std::make_shared<TimingStatistics>();
  // Has to stay alive while the limits are checked, since it is the timer they read.
  const ScopedTimer solve_timer((*solve_timing)[Timer::OverallAlgorithm]);
  for (const auto& [cpu, wall, limit] : {std::tuple{1e6, 1e6, Continue},
                                         {1e6, 0.0, WallTimeExceeded},
                                         {0.0, 1e6, CpuTimeExceeded}}) {
    RestoConvergenceCheck check(*orig, {20, 0.9, nullptr}, kTolerances, {solve_timing, cpu, wall});
    EXPECT_EQ(check.check_time_limits(data), limit);
    if (limit != Continue) {
      // An error of 0 would otherwise count as converged, so this shows that the time limit comes
      // first.
      EXPECT_EQ(check.check_convergence(1, data, cq, 0.0).status, limit);
    }
  }
  RestoConvergenceCheck without_deadline(*orig, {20, 0.9, nullptr}, kTolerances);
  EXPECT_EQ(without_deadline.check_time_limits(data), Continue);
}

TEST_F(InnerRun, CountsAcceptableErrorsInARowAndItsOwnIterations) {
  // The goal of 1 · 0 = 0 is out of reach with a violation of 10, so only the error and the counts
  // can end the run. Starting at iteration 5000 shows that the limit of 3000 counts from the first
  // call.
  RestoConvergenceCheck check(*orig, {1, 0, nullptr}, kTolerances);
  int iteration = 5000;
  // Expects Continue from all calls but the last, whose status it returns.
  const auto repeat = [&](int times, double error) {
    for (int k = 1; k < times; ++k) {
      EXPECT_EQ(check.check_convergence(iteration++, data, cq, error).status, Continue);
    }
    return check.check_convergence(iteration++, data, cq, error).status;
  };
  EXPECT_EQ(repeat(14, 1e-6), Continue);
  // The NaN breaks the row of 14, so it takes 15 more acceptable errors to end.
  EXPECT_EQ(repeat(1, kNaN), Continue);
  EXPECT_EQ(repeat(15, 1e-6), ConvergedToAcceptablePoint);
  EXPECT_EQ(repeat(1, 1e-8), Converged);
  // The calls so far number 14 + 1 + 15 + 1 = 31, so this brings them to 3000. The next one hits
  // the limit even with an error of 0.
  EXPECT_EQ(repeat(3000 - 31, 1), Continue);
  EXPECT_EQ(repeat(1, 0), MaxIterExceeded);
}

}  // namespace
}  // namespace velkin::test
