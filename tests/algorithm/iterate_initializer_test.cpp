/*
 * Checks how the first iterate is set up: a cold start pushes the point inside its bounds and
 * estimates the multipliers, while a warm start takes both from the problem and keeps them in
 * range. A StartedRun has its iterate ready to read, and the small linear problem below keeps the
 * expected numbers within reach of hand calculation. The failure test calls the strategy directly,
 * with a problem that gives no point.
 */
#include <gmock/gmock.h>

#include "started_run.hpp"
#include "support/dense_algebra.hpp"

namespace velkin::test {
namespace {

/// min 3x₁ + x₂ subject to bounds on the row x₁ + x₂.
ProblemDefinition sum_between(double lower, double upper, Values x0) {
  ProblemDefinition p;
  p.x0 = std::move(x0);
  p.g_l = {lower};
  p.g_u = {upper};
  p.f = [](Point x) { return 3 * x[0] + x[1]; };
  p.grad_f = [](Point) { return Values{3, 1}; };
  p.g = [](Point x) { return Values{x[0] + x[1]}; };
  p.jac_g = [](Point) { return Values{1, 1}; };
  p.hessian = [](Point, Point, double) { return Values(3); };
  return p;
}

TEST(DefaultIterateInitializer, PushesVariablesAndSlacksInsideTheirBounds) {
  struct Case {
    double lower;
    double upper;
    double start;
    double pushed;
  };
  // The expected push is the lesser of 0.01·max(1, |bound|) and 0.01 times the gap between the
  // bounds: 1000 in [1000, 2000] moves to 1010, and a gap of 1e-6 allows only 1e-8. A NaN start
  // ends up where a start on the bound would.
  const Case cases[] = {
      {0, 1, 0, 0.01},
      {0, 1, 0.5, 0.5},
      {1000, 2000, 0, 1010},
      {1000, 2000, 3000, 1990},
      {0, 1e-6, -1, 1e-8},
      {-1000, kInfinity, -1000, -990},
      {-kInfinity, -5, 0, -5.05},
      {2, kInfinity, kNaN, 2.02},
  };
  for (const Case& c : cases) {
    ProblemDefinition bounded = parabola(c.start, 0, c.lower);
    bounded.x_u = {c.upper};
    EXPECT_DOUBLE_EQ(StartedRun(bounded).x()[0], c.pushed);
    // With x₂ = 0 the row equals c.start, so its slack has to be pushed exactly as the bounded
    // variable was.
    EXPECT_DOUBLE_EQ(StartedRun(sum_between(c.lower, c.upper, {c.start, 0})).get(Part::S)[0],
                     c.pushed);
  }
}

TEST(DefaultIterateInitializer, KeepsLeastSquaresMultipliersUnlessTheyAreLarge) {
  ProblemDefinition with_bound = sum_between(2, 2, {1, 1});
  with_bound.x_l = {0, -kInfinity};
  ProblemDefinition flat = sum_between(2, 2, {1, 1});
  flat.jac_g = [](Point) { return Values{0, 0}; };
  struct Case {
    const char* mark;
    ProblemDefinition problem;
    AlgorithmOptions options;
    double y;
  };
  // The mark tells the outcomes apart: with a limit of 1 the estimate −1.5 is too large and
  // becomes 0, and a zero Jacobian determines no multiplier, which also gives 0.
  const Case cases[] = {
      {"y", sum_between(2, 2, {1, 1}), {}, -2},  // min (3 + y)² + (1 + y)²
      {"y", with_bound, {}, -1.5},               // min (3 + y − z)² + (1 + y)², z = 1
      {"y", sum_between(0, kInfinity, {1, 1}), {}, -5.0 / 3},  // … + (y + v)², v = 1
      {"y", without_hessian(with_bound), {.hessian_limited_memory = true}, -1.5},
      {"yc", with_bound, {.constr_mult_init_max = 1}, 0},
      {"y0", flat, {}, 0},
      {"", with_bound, {.constr_mult_init_max = 0}, 0},
  };
  for (const Case& c : cases) {
    StartedRun run(c.problem, c.options);
    EXPECT_EQ(run.data().info_string, c.mark);
    // The single row has its multiplier in y_c if it is an equality and in y_d otherwise, so the
    // sum reads it in either case.
    EXPECT_NEAR(run.data().curr->y_c->sum() + run.data().curr->y_d->sum(), c.y, 1e-12) << c.mark;
    if (c.options.hessian_limited_memory) {
      EXPECT_EQ(run.tnlp->calls.hessian, 0);
    }
  }
}

TEST(DefaultIterateInitializer, TheLeastSquaresStartIsTheNearestFeasiblePoint) {
  const AlgorithmOptions options{.least_square_init_primal = true};
  EXPECT_THAT(StartedRun(sum_between(2, 2, {1, 1}), options).x(), all_near({1, 1}));
  // At (5, 1) the row is 6, and the excess of 4 is shared equally, 2 from each variable.
  EXPECT_THAT(StartedRun(sum_between(2, 2, {5, 1}), options).x(), all_near({3, -1}, 1e-7));
}

TEST(IterateInitializer, FailsWithoutAStartingPoint) {
  for (const bool warm : {false, true}) {
    WholeRun run(hs71(), {.warm_start_init_point = warm});
    struct Refusing : LambdaTnlp {
      using LambdaTnlp::LambdaTnlp;
      bool get_starting_point(const StartingPoint&) override { return false; }
    };
    // The strategy comes from the run above, but the data it has to fill belong to the problem
    // that refuses.
    SolveContext context(
        *OrigRunelNlp::create(*TNLPAdapter::create(std::make_shared<Refusing>(hs71()))),
        AlgBuilder::build_aug_solver({}, tivak_factory()));
    EXPECT_FALSE(run.strategies.iterate_initializer->set_initial_iterates(
        context.data(), context.cq(), context.aug_solver()));
  }
}

TEST(WarmStartIterateInitializer, UsesTheGivenPointWithMultipliersKeptInRange) {
  ProblemDefinition problem = hs71();
  problem.lambda0 = {-0.5, -2e6};
  problem.z_l0 = {3, 0, -1, 2e6};
  StartedRun run(problem, {.warm_start_init_point = true, .warm_start_target_mu = 1e-5});
  // The push is smaller here: 5 in [1, 5] moves by min(0.001·5, 0.001·4) = 0.004.
  EXPECT_THAT(run.x(), all_near({1.001, 4.996, 4.996, 1.001}));
  EXPECT_EQ(run.get(Part::Yc), Values{-1e6});
  EXPECT_EQ(run.get(Part::Yd), Values{-0.5});
  // The multipliers are held in [1e-3, 1e6], so 0 and −1 rise to the floor and 2e6 falls to the
  // cap.
  EXPECT_EQ(run.get(Part::Zl), (Values{3, 1e-3, 1e-3, 1e6}));
  EXPECT_EQ(run.get(Part::Vl), Values{0.5});
  EXPECT_EQ(run.data().mu, 1e-5);

  // A second call must keep the point that is now current and not go back to the problem's start.
  run.set(Part::X, {2, 2, 2, 2});
  ASSERT_TRUE(run.strategies.iterate_initializer->set_initial_iterates(run.data(), run.cq(),
                                                                       run.context.aug_solver()));
  EXPECT_EQ(run.x(), Values(4, 2));

  // A limit of 0 lifts the cap but leaves the floor of 1e-3.
  StartedRun unlimited(problem, {.warm_start_init_point = true, .warm_start_mult_init_max = 0});
  EXPECT_EQ(unlimited.get(Part::Zl), (Values{3, 1e-3, 1e-3, 2e6}));
}

}  // namespace
}  // namespace velkin::test
