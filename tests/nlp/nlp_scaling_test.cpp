/*
 * Checks how factors for the objective and the constraint rows are chosen, from derivatives at the
 * starting point or from the user. By default a largest derivative above 100 is brought down to
 * 100, and a factor is kept at 1e-8 or more; a target replaces that threshold and can also scale
 * up. Rows are split into equalities `c` and inequalities `d`, and a part whose factors would all
 * be 1 has an empty list.
 */
#include <gmock/gmock.h>

#include "support/nlp_checks.hpp"
#include "support/nlp_problems.hpp"

namespace velkin::test {
namespace {

using testing::DoubleEq;
using testing::ElementsAre;
using testing::IsEmpty;

NlpScaling scaling_of(ProblemDefinition problem, const NlpScalingOptions& options = {}) {
  const auto nlp = reduce(make_tnlp(std::move(problem)));
  nlp->compute_scaling(options);
  const auto c = nlp->c_scaling();
  const auto d = nlp->d_scaling();
  // The factors are copied into the result, because `nlp` is let go on return.
  return {nlp->objective_scaling(), {c.begin(), c.end()}, {d.begin(), d.end()}};
}

/// Two variables, and two equalities if there is a Jacobian.
ProblemDefinition with_derivatives(Values gradient, Values jacobian = {}) {
  // The Jacobian is given row by row with two entries each, so four values make two rows; equal
  // zero limits turn them into equalities.
  const Values rhs(jacobian.size() / 2);
  return {.x0 = {0, 0},
          .g_l = rhs,
          .g_u = rhs,
          .grad_f = [=](Point) { return gradient; },
          .jac_g = [=](Point) { return jacobian; }};
}

TEST(NlpScaling, ObjectiveFollowsItsLargestFiniteDerivative) {
  // The first case gives 100 / 500 = 0.2, while 1e12 would give 1e-10 and is raised to 1e-8. A
  // target of 1 turns 4 into 0.25. Infinite and NaN entries are passed over, which leaves 200 and
  // so 0.5; an all-zero or failed gradient gives 1.
  const struct {
    Values gradient;
    double target;
    double factor;
  } cases[] = {{{-500, 3}, 0, 0.2},   {{50, 3}, 0, 1}, {{1e12, 3}, 0, 1e-8},
               {{4, 1}, 1, 0.25},     {{0, 0}, 1, 1},  {{kInfinity, 200}, 0, 0.5},
               {{kNaN, 200}, 0, 0.5}, {{}, 1, 1}};
  for (const auto& [gradient, target, factor] : cases) {
    EXPECT_EQ(scaling_of(with_derivatives(gradient), {.obj_target = target}).objective, factor)
        << testing::PrintToString(gradient);
  }
}

TEST(NlpScaling, RowsFollowTheirLargestFiniteDerivatives) {
  // With a target of 2, a row whose largest entry is 0.5 is scaled up by 4, but a row of zeros
  // keeps 1. Entries of exactly 100 do not exceed the threshold, so the first case has no factors.
  const struct {
    Values jacobian;
    double target;
    Values factors;
  } cases[] = {{{100, 1, -100, 1}, 0, {}},
               {{1, -400, 0, 0}, 0, {0.25, 1}},
               {{0.5, 0, 0, 0}, 2, {4, 1}},
               {{kInfinity, 200, 1e13, 0}, 0, {0.5, 1e-8}}};
  for (const auto& [jacobian, target, factors] : cases) {
    EXPECT_EQ(scaling_of(with_derivatives({1, 1}, jacobian), {.constr_target = target}).c, factors);
  }
  // The lower limit of 2 does not start any scaling by itself: the entries of 1 are below the
  // threshold, so there are no factors to raise.
  EXPECT_EQ(scaling_of(with_derivatives({1, 1}, {1, 1, 1, 1}), {.min_value = 2}).c, Values{});
}

TEST(NlpScaling, RowsAtALaterPointFollowTheRuleOfTheStart) {
  // The derivatives stay the same, so the later point sees those of x0, through the factors that
  // were chosen there; a non-finite one says nothing about its row there either.
  const struct {
    Values jacobian;
    Values factors;
  } cases[] = {{{1, -400, 0, 0}, {0.25, 1}},
               {{kInfinity, 200, 1e13, 0}, {0.5, 1e-8}},
               {{kNaN, 400, -kInfinity, 50}, {0.25, 1}}};
  for (const auto& [jacobian, factors] : cases) {
    SCOPED_TRACE(testing::PrintToString(jacobian));
    const auto nlp = reduce(make_tnlp(with_derivatives({1, 1}, jacobian)));
    nlp->compute_scaling({});
    EXPECT_THAT(nlp->c_scaling(), testing::ElementsAreArray(factors));
    const DenseVector x = dense({0.5, -2});
    // These Jacobians are already scaled: −400 comes back as −100 with the factor 0.25. The old
    // factor has to be divided out first, or the row would look fine and get 1.
    const std::optional<RowScaling> later =
        nlp->row_scaling_at(*nlp->eval_jac_c(x), *nlp->eval_jac_d(x));
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->c, factors);
    EXPECT_THAT(later->d, IsEmpty());
  }
}

TEST(NlpScaling, FixedVariablesAreAtTheirValuesAndTheirDerivativesDoNotCount) {
  ProblemDefinition problem = mixed_problem();
  problem.x0 = {4, 9, 1, 0, 10};  // x₂ is fixed at 2, and would have the largest derivatives.
  const NlpScaling scaling = scaling_of(problem);
  // The largest derivative left is 6400. Had the 9 in `x0` been used for x₂, or its column been
  // counted, the factors would differ.
  EXPECT_DOUBLE_EQ(scaling.objective, 100.0 / 6400);
  EXPECT_THAT(scaling.c, ElementsAre(DoubleEq(100.0 / 2000), 1));
  EXPECT_THAT(scaling.d, ElementsAre(1, DoubleEq(100.0 / 10000)));
}

TEST(NlpScaling, UserFactorsAreKeptAwayFromZeroAndInfinity) {
  const auto scaled_by = [](double objective, Values rows) {
    ProblemDefinition problem = mixed_problem();
    problem.scaling = {objective, {}, std::move(rows)};
    return scaling_of(problem, {.method = parse_nlp_scaling_method("user-scaling")});
  };
  // The objective factor keeps its sign and only its size is raised to 1e-8; what is not finite
  // becomes 1.
  const std::pair<double, double> objective_factors[] = {{-2, -2},  {1e-12, 1e-8}, {-1e-12, -1e-8},
                                                         {0, 1e-8}, {kNaN, 1},     {-kInfinity, 1}};
  for (const auto& [given, used] : objective_factors) {
    EXPECT_EQ(scaled_by(given, {}).objective, used);
  }
  const NlpScaling rows = scaled_by(1, {kNaN, -3, kInfinity, 5});
  // Rows 1 and 3 are the equalities. Unlike the objective, a row does not keep a negative factor:
  // −3 becomes 1e-8. The NaN and the infinity belong to the inequalities, where both turn into 1
  // and the list is dropped.
  EXPECT_THAT(rows.c, ElementsAre(1e-8, 5));
  EXPECT_THAT(rows.d, IsEmpty());
}

TEST(NlpScaling, NothingIsScaledOnRequestOrWithoutUserFactors) {
  for (const char* method : {"none", "user-scaling"}) {
    const NlpScaling scaling =
        scaling_of(mixed_problem(), {.method = parse_nlp_scaling_method(method)});
    EXPECT_TRUE(scaling.objective == 1 && scaling.c.empty() && scaling.d.empty()) << method;
  }
}

}  // namespace
}  // namespace velkin::test
