#include <gmock/gmock.h>

#include <algorithm>

#include "dense_qp.hpp"

namespace velkin::test {
namespace {

using testing::Each;
using testing::ElementsAre;
using enum WorkingSetStatus;

constexpr double kNone = kAbsentBound;

auto near(const Values& expected) {
  return testing::Pointwise(testing::DoubleNear(1e-9), expected);
}

/// The point of the line x₁ + x₂ = 1 that is nearest to the origin, with x₁ ≤ limit.
DenseQp on_a_line(double limit) {
  return {
      .h = diagonal(2, 1), .g = {0, 0}, .a = {{1, 1}}, .bl = {1}, .bu = {1}, .xu = {limit, kNone}};
}

TEST(QpSolver, SmallProblemsOfEachShape) {
  const struct {
    const char* name;
    DenseQp qp;
    Values x;
    bool elastic;
  } cases[] = {
      {"empty", {}, {}, false},
      {"unconstrained", {.h = diagonal(2, 1), .g = {1, -1}}, {-1, 1}, false},
      {"an equality", on_a_line(kNone), {0.5, 0.5}, false},
      {"an idle bound", on_a_line(0.6), {0.5, 0.5}, false},
      {"a bound that cuts off the cold start", on_a_line(0.2), {0.2, 0.8}, true},
      {"bounds only", {.h = {{1}}, .g = {0}, .xl = {1}, .xu = {2}}, {1}, false},
      {"a nearer row with the smaller pivot",
       {.h = {{0}}, .g = {-1}, .a = {{1}, {2}}, .bl = {-kNone, -kNone}, .bu = {1, 2.1}},
       {1},
       true},
      {"concave in a box", {.h = {{-1}}, .g = {-0.1}, .xl = {-3}, .xu = {50}}, {50}, false},
      {"a row whose multiplier outweighs the elastic penalty",
       {.h = {{2e8}}, .g = {0}, .a = {{1}}, .bl = {1}, .bu = {kNone}},
       {1},
       true},
  };
  for (const auto& [name, qp, x, elastic] : cases) {
    SCOPED_TRACE(name);
    const QpResult result = qp.solve();
    qp.expect_kkt_point(result);
    EXPECT_THAT(result.x, near(x));
    EXPECT_EQ(result.elastic, elastic);
  }
}

TEST(QpSolver, RepeatedEqualitiesGetMultipliersOfNaturalSize) {
  // In floating point the second row is only nearly a multiple of the first.
  const DenseQp qp{.h = diagonal(3, 1),
                   .g = {0, 0, 1},
                   .a = {{0.1, 0.7, 1.0 / 3}, {0.03, 0.21, 0.1}},
                   .bl = {1, 0.3},
                   .bu = {1, 0.3}};
  const QpResult result = qp.solve();
  qp.expect_kkt_point(result);
  EXPECT_EQ(result.hessian_shift, 0.0);
  EXPECT_THAT(result.lambda, Each(testing::DoubleNear(0, 10)));
  EXPECT_THAT(result.working_set.constraints, Each(Equality));
}

TEST(QpSolver, AShiftedStepGoesAsFarAsTheGivenObjectiveFalls) {
  // The curvature −4.35 takes a shift of 100, beside which the curvature 5 is small: full steps of
  // the shifted objective would need thousands of iterations to reach the saddle point.
  const DenseQp qp{.h = {{-4.35, 0, 0}, {0, 5, 0}, {0, 0, 5}},
                   .g = {0, 1, 1},
                   .xl = Values(3, -1),
                   .xu = Values(3, 1)};
  const QpResult result = qp.solve({.max_iter = 160});
  qp.expect_kkt_point(result);
  EXPECT_THAT(result.x, near({0, -0.2, -0.2}));
}

TEST(QpSolver, BothPathsFollowTheCurvatureOfEachWorkingSet) {
  WorkingSet second_at_lower(3, 0);
  second_at_lower.bounds = {Inactive, AtLower, Inactive};
  const struct {
    const char* name;
    DenseQp qp;
    QpWarmStart start;
    Values x;
    int changes;
  } cases[] = {
      // Once the bound is dropped, the Newton step leads uphill, back to it.
      {"negative curvature off a bound",
       {.h = {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        .g = {0, -1, 0},
        .xl = {-kNone, 0, -kNone},
        .xu = {kNone, 1, kNone}},
       {{0, 0, 0}, second_at_lower},
       {0, 1, 0},
       2},
      // The first step reaches the bound of the variable that needs a shift of 100. Shifted steps
      // would then crawl along the rest, whose curvatures differ ten-thousandfold.
      {"a shift that the next working set does without",
       {.h = {{-2, 0, 0}, {0, 1, 0}, {0, 0, 1e-4}},
        .g = {0.1, 1, 5e-4},
        .xl = {0, -10, -10},
        .xu = {1, 10, 10}},
       {{0.5, 0, 0}, WorkingSet(3, 0)},
       {1, -1, -5},
       1},
  };
  for (const auto& [name, qp, start, x, changes] : cases) {
    for (const bool use_schur_updates : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, {}", name, use_schur_updates ? "updated" : "factored"));
      QpFactor factor = tivak_qp_factor();
      const QpOptions options{.max_iter = 160, .use_schur_updates = use_schur_updates};
      const QpResult result = *solve_qp(factor, qp.view(), start, options);
      qp.expect_kkt_point(result);
      EXPECT_THAT(result.x, near(x));
      EXPECT_EQ(result.working_set_changes, changes);
      // Only the Schur path updates a factor; the default one borders it.
      if (!use_schur_updates) {
        EXPECT_EQ(result.schur_updates, 0);
      }
    }
  }
}

TEST(QpSolver, AConvexifiedAnswerSaysSo) {
  const struct {
    const char* name;
    DenseQp qp;
  } cases[] = {
      {"a ray from a bound", {.h = {{-1.88}}, .g = {-0.2}, .xl = {-1}}},
      {"unconstrained", {.h = {{-1}}, .g = {1}}},
      {"on an equality", {.h = diagonal(2, -1), .g = {1, 0}, .a = {{1, 1}}, .bl = {1}, .bu = {1}}},
  };
  for (const auto& [name, qp] : cases) {
    SCOPED_TRACE(name);
    const QpResult result = qp.solve();
    EXPECT_EQ(to_string(result.status), "convexified");
    EXPECT_DOUBLE_EQ(result.hessian_shift, 100);
    qp.shifted(result.hessian_shift).expect_kkt_conditions(result);
    double objective = DenseQp::dot(qp.g, result.x);
    for (int i = 0; i < qp.n(); ++i) {
      objective += 0.5 * result.x[i] * DenseQp::dot(qp.h[i], result.x);
    }
    EXPECT_DOUBLE_EQ(result.objective, objective);
  }
}

TEST(QpSolver, ACurvatureBeyondTheFixedShiftsIsConvexifiedAllTheSame) {
  // The fixed shifts end at 1e14, and −1e16 + 1e16 is singular: the first that serves is 1e18,
  // under which every step is far shorter than the tolerance.
  const struct {
    const char* name;
    DenseQp qp;
  } cases[] = {
      {"unconstrained", {.h = {{-1e16}}, .g = {1}}},
      {"from a bound", {.h = {{-1e16}}, .g = {-0.2}, .xl = {-1}}},
  };
  for (const auto& [name, qp] : cases) {
    SCOPED_TRACE(name);
    const QpResult result = qp.solve();
    EXPECT_EQ(to_string(result.status), "convexified");
    EXPECT_DOUBLE_EQ(result.hessian_shift, 1e18);
    EXPECT_NEAR(result.x[0], -qp.g[0] / (1e18 - 1e16), 1e-15);
  }
}

TEST(QpSolver, AnOptimalWorkingSetTakesOneFactorisationAndThenNone) {
  const DenseQp qp = on_a_line(0.2);
  const WorkingSet optimal = qp.solve().working_set;
  EXPECT_THAT(optimal.bounds, ElementsAre(AtUpper, Inactive));

  QpFactor factor = tivak_qp_factor();
  for (const int factorizations : {1, 0}) {
    const QpResult result = *solve_qp_from_working_set(factor, qp.view(), optimal, {});
    EXPECT_THAT(result.x, near({0.2, 0.8}));
    EXPECT_EQ(result.working_set_changes, 0);
    EXPECT_EQ(result.factorizations, factorizations);
  }
}

/// Steer s from 1 towards 0 in k steps s(t+1) = s(t) + u(t) + drift, with every u(t) ≥ −limit. x
/// holds s(0) … s(k) and then u(0) … u(k − 1); row 0 fixes s(0), and row t + 1 is step t.
DenseQp steering(int k, double limit, double drift) {
  const int n = 2 * k + 1;
  DenseQp qp{
      .h = diagonal(n, 1), .g = Values(n), .bl = Values(k + 1, drift), .bu = Values(k + 1, drift)};
  qp.a.assign(k + 1, Values(n));
  qp.a[0][0] = qp.bl[0] = qp.bu[0] = 1;
  for (int t = 0; t < k; ++t) {
    qp.a[t + 1][t + 1] = 1;
    qp.a[t + 1][t] = qp.a[t + 1][k + 1 + t] = -1;
    qp.xl[k + 1 + t] = -limit;
  }
  return qp;
}

TEST(QpSolver, TheElasticModeChangesLittleThatItsStartAlreadyMeets) {
  // Without drift the origin misses row 0 alone; with it, every row, but the minimiser on the rows
  // misses none until it is moved into the bounds of u, and then only the rows beside those. A
  // guess that meets every row does the same. Only the rows missed need a slack, and the working
  // set changes about once for each active bound and each row missed.
  const int k = 40;
  for (const double drift : {0.0, -0.01}) {
    SCOPED_TRACE(drift);
    DenseQp qp = steering(k, 0.05, drift);
    const QpResult cold = qp.solve();
    qp.expect_kkt_point(cold);
    EXPECT_TRUE(cold.elastic);
    const auto active_bounds = std::ranges::count(cold.working_set.bounds, AtLower);
    EXPECT_GT(active_bounds, 5);
    EXPECT_LE(cold.working_set_changes, 2 * active_bounds + 4);

    // A push on the first free u makes the minimiser on the old working set cross its bound.
    qp.g[k + 1 + active_bounds] = 0.1;
    const QpResult warm = qp.solve_from(cold.working_set);
    qp.expect_kkt_point(warm);
    EXPECT_TRUE(warm.elastic);
    EXPECT_LE(warm.working_set_changes, 8);
  }
}

TEST(QpSolver, AWorkingSetCannotFixAFreeVariableOrLoosenAnEquality) {
  const DenseQp qp{.h = diagonal(2, 1),
                   .g = {0, 0},
                   .a = {{0, 1}},
                   .bl = {0.5},
                   .bu = {0.5},
                   .xl = {-5, -kNone},
                   .xu = {5, kNone}};
  WorkingSet guess(2, 1);
  guess.bounds = {Fixed, Inactive};
  for (const WorkingSetStatus row : {Equality, Inactive, AtLower}) {
    guess.constraints = {row};
    const QpResult result = qp.solve_from(guess);
    EXPECT_THAT(result.x, near({0, 0.5}));
    EXPECT_THAT(result.working_set.bounds, Each(Inactive));
  }
}

TEST(QpSolver, TheIterationCapIsNeverMistakenForAVerdict) {
  const int n = 30;
  const DenseQp qp{.h = diagonal(n, 1),
                   .g = Values(n),
                   .a = diagonal(n, 1),
                   .bl = Values(n, 1),
                   .bu = Values(n, kNone)};
  for (const int max_iter : {0, n / 2}) {
    const QpResult capped = qp.solve({.max_iter = max_iter});
    EXPECT_EQ(to_string(capped.status), "max-iter");
    EXPECT_THAT(capped.lambda, Each(0.0));
  }
  qp.expect_kkt_point(qp.solve());
}

TEST(QpSolver, BadInputIsNamed) {
  QpFactor factor = tivak_qp_factor();
  const DenseQp good = on_a_line(1);
  const auto error_after = [&](auto spoil) {
    QpProblem problem = good.view();
    spoil(problem);
    return to_string(solve_qp(factor, problem, {}).error());
  };
  const Values twos = {2, 2};
  EXPECT_EQ(error_after([](QpProblem& p) { p.n = 3; }),
            R"(DimensionMismatch("H is 2×2 but n = 3"))");
  EXPECT_EQ(error_after([](QpProblem& p) { p.g = {}; }),
            R"(DimensionMismatch("g.len() = 0 but n = 2"))");
  EXPECT_EQ(error_after([](QpProblem& p) { p.m = 0; }),
            R"(DimensionMismatch("A is 1×2 but expected 0×2"))");
  EXPECT_EQ(error_after([](QpProblem& p) { p.bu = {}; }),
            R"(DimensionMismatch("bl.len() = 1, bu.len() = 0, but m = 1"))");
  EXPECT_EQ(error_after([](QpProblem& p) { p.xl = {}; }),
            R"(DimensionMismatch("xl.len() = 0, xu.len() = 2, but n = 2"))");
  EXPECT_EQ(error_after([&](QpProblem& p) { p.bl = std::span(twos).first(1); }),
            R"(InvertedBounds("constraint row 0: bl = 2 > bu = 1"))");
  EXPECT_EQ(error_after([&](QpProblem& p) { p.xl = twos; }),
            R"(InvertedBounds("variable 0: xl = 2 > xu = 1"))");

  EXPECT_EQ(solve_qp_from_working_set(factor, good.view(), WorkingSet(3, 0), {}).error().message,
            "bounds.len() = 3 but problem n = 2");
  EXPECT_EQ(solve_qp_from_working_set(factor, good.view(), WorkingSet(2, 0), {}).error().message,
            "constraints.len() = 0 but problem m = 1");
  EXPECT_EQ(solve_qp(factor, good.view(), {{0}, WorkingSet(2, 1)}, {}).error().message,
            "ws.x.len() = 1 but n = 2");
}

}  // namespace
}  // namespace velkin::test
