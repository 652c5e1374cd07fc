/*
 * Checks the reduced problem that the solver works on against the user's functions: fixed
 * variables are taken out, rows are split into equalities `c` and inequalities `d`, and values,
 * derivatives, bounds and multipliers are scaled. Most tests use a fixture with known user
 * factors, so expected numbers can be worked out by hand. Others run through several splits, index
 * styles and treatments of fixed variables and compare derivatives with differences. The rest
 * cover caching, failing callbacks, relaxed bounds and problems that are refused when the reduced
 * problem is created.
 */
#include <gmock/gmock.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "support/nlp_checks.hpp"
#include "support/nlp_problems.hpp"

namespace velkin::test {
namespace {

using testing::DoubleEq;
using testing::Each;
using testing::ElementsAre;
using testing::IsNan;

/// `mixed_problem` with factors 0.5 for f, (2, 4) for d and (0.25, 8) for c.
class ScaledMixedProblem : public testing::Test {
 protected:
  ScaledMixedProblem() {
    // Given in the user's row order: rows 0 and 2 are inequalities, rows 1 and 3 equalities. The
    // factors have to be in place before `compute_scaling` reads them.
    tnlp->problem.scaling = {.obj_scaling = 0.5, .x_scaling = {}, .g_scaling = {2, 0.25, 4, 8}};
    nlp->compute_scaling({.method = NlpScalingMethod::UserScaling});
  }

  std::shared_ptr<LambdaTnlp> tnlp = make_tnlp(mixed_problem());
  std::shared_ptr<OrigRunelNlp> nlp = reduce(tnlp);
  // The same point twice: `x` leaves out index 1, where the variable is fixed at 2.
  const Values full_x = {0.7, 2, 1.3, -0.4, 0.9};
  DenseVector x = dense({0.7, 1.3, -0.4, 0.9});
  DenseVector c{2};
  DenseVector d{2};
  DenseVector gradient{4};
  const DenseVector y = dense({3, -5});
};

TEST_F(ScaledMixedProblem, ValuesAndBoundsAreTheUsersSplitAndScaled) {
  const Values g = tnlp->problem.g(full_x);
  nlp->eval_c(x, c);
  nlp->eval_d(x, d);
  EXPECT_EQ(nlp->eval_f(x), 0.5 * *tnlp->problem.f(full_x));
  // Equalities are stored as residuals, with the right-hand sides 900 and 1 taken off before the
  // factor is applied.
  EXPECT_THAT(c.values_copy(), ElementsAre(0.25 * (g[1] - 900), 8 * (g[3] - 1)));
  EXPECT_THAT(d.values_copy(), ElementsAre(2 * g[0], 4 * g[2]));
  // Factors are undone and the user's row order restored, but the right-hand sides are not added
  // back.
  EXPECT_THAT(nlp->full_constraint_values(c, d), ElementsAre(g[0], g[1] - 900, g[2], g[3] - 1));

  EXPECT_THAT(read_flat(*nlp->x_l()), ElementsAre(0.1, -3));
  EXPECT_THAT(read_flat(*nlp->x_u()), ElementsAre(4, 6));
  // Only finite bounds are listed, and those of rows carry the row factor: 100 · 4 = 400, and
  // above, 5 · 2 = 10 and 2000 · 4 = 8000. Variables are not scaled.
  EXPECT_THAT(read_flat(*nlp->d_l()), ElementsAre(400));
  EXPECT_THAT(read_flat(*nlp->d_u()), ElementsAre(10, 8000));
  // The matrix spreads the short list of bounds over the reduced variables, with zero where there
  // is no lower bound; `gradient` merely lends its size.
  nlp->px_l()->mult_vector(1, *nlp->x_l(), 0, gradient);
  EXPECT_THAT(gradient.values_copy(), ElementsAre(0.1, 0, -3, 0));

  // Each entry is divided by its factor before the largest is taken: 1 / 0.25 = 4, 8 / 8 = 1, 2 /
  // 2 = 1 and 12 / 4 = 3.
  EXPECT_EQ(nlp->unscaled_violation(dense({-1, 8}), dense({2, 12})), 4);
  // Comparisons with NaN are false, so a plain maximum could lose it and report a violation of 1
  // or 3.
  EXPECT_THAT(nlp->unscaled_violation(dense({kNaN, 8}), dense({2, 12})), IsNan());
}

TEST_F(ScaledMixedProblem, IndicesMapBothWays) {
  EXPECT_EQ(nlp->lift_x_to_full(x), full_x);
  EXPECT_EQ(nlp->reduced_x_index(2), 1);
  EXPECT_EQ(nlp->full_x_index(1), 2);
  EXPECT_EQ(nlp->c_position(3), 1);
  // Index 1 is the fixed variable, the others lie outside the five.
  for (const int absent : {-1, 1, 5}) EXPECT_FALSE(nlp->reduced_x_index(absent));
  // Rows 0 and 2 exist but are inequalities, so they have no place among the equalities.
  for (const int absent : {-1, 0, 2, 4}) EXPECT_FALSE(nlp->c_position(absent));
  // Unlike the two lookups above, this one takes an index that is expected to exist, and throws
  // beyond the four reduced variables.
  EXPECT_THROW((void)nlp->full_x_index(4), InternalError);
}

TEST_F(ScaledMixedProblem, StartingMultipliersAreScaledAndComeBackAsTheyWereGiven) {
  tnlp->problem.lambda0 = {6, 1, -8, -2};
  tnlp->problem.z_l0 = {1, 0, 0, 3, 0};
  tnlp->problem.z_u0 = {5, 0, 7, 0, 0};
  DenseVector y_c(2), y_d(2), z_l(2), z_u(2), v_l(1), v_u(2);
  ASSERT_TRUE(nlp->starting_constraint_multipliers(y_c, y_d));
  ASSERT_TRUE(nlp->starting_bound_multipliers(z_l, z_u, v_l, v_u));

  // A multiplier is multiplied by the objective factor and divided by that of its row: 1 · 0.5 /
  // 0.25 = 2 and −2 · 0.5 / 8 = −0.125.
  EXPECT_THAT(y_c.values_copy(), ElementsAre(2, -0.125));
  EXPECT_THAT(y_d.values_copy(), ElementsAre(1.5, -1));
  EXPECT_THAT(z_l.values_copy(), ElementsAre(0.5, 1.5));
  // The sign of a row's multiplier decides which bound gets it: −8 becomes −1 and goes to the
  // lower bound as 1, while 6 becomes 1.5 at the upper bound. The other side gets 0.
  EXPECT_THAT(v_l.values_copy(), ElementsAre(1));
  EXPECT_THAT(v_u.values_copy(), ElementsAre(1.5, 0));
  EXPECT_EQ(nlp->unscaled_lambda_to_full(y_c, y_d), tnlp->problem.lambda0);
  EXPECT_EQ(nlp->finalize_solution_z_l(z_l), tnlp->problem.z_l0);
  EXPECT_EQ(nlp->finalize_solution_z_u(z_u), tnlp->problem.z_u0);
}

TEST_F(ScaledMixedProblem, EachUserFunctionIsCalledOnceForAPoint) {
  const auto evaluate_all = [&] {
    (void)nlp->eval_f(x);
    nlp->eval_grad_f(x, gradient);
    nlp->eval_c(x, c);
    nlp->eval_d(x, d);
    return std::tuple(nlp->eval_jac_c(x), nlp->eval_jac_d(x), nlp->eval_h(x, y, y, 1));
  };
  const auto counts = [&calls = tnlp->calls] {
    return std::vector{calls.f, calls.grad_f, calls.g, calls.jac_g, calls.hessian};
  };
  const auto matrices = evaluate_all();
  EXPECT_EQ(evaluate_all(), matrices);
  // `c` and `d` come from the same call of `g`, and their Jacobians from the same call of `jac_g`,
  // so even the first round needs one call of each.
  EXPECT_THAT(counts(), Each(1));

  // The vector is changed in place, so the cache has to notice new contents in the same object.
  x.scal(2);
  EXPECT_NE(evaluate_all(), matrices);
  EXPECT_THAT(counts(), Each(2));
  (void)nlp->eval_h(x, y, y, 0);
  // The point and the multipliers are unchanged, but an objective factor of 0 gives another
  // Hessian and needs a call of its own.
  EXPECT_EQ(tnlp->calls.hessian, 3);
}

TEST_F(ScaledMixedProblem, FailedEvaluationsGiveNaN) {
  ProblemDefinition& problem = tnlp->problem;
  // The user's functions are replaced after the fixture has set its factors, so just the
  // evaluations below fail.
  problem.f = [](Point) { return std::nullopt; };
  problem.grad_f = problem.g = problem.jac_g = [](Point) { return Values{}; };
  problem.hessian = [](Point, Point, double) { return Values{}; };

  nlp->eval_grad_f(x, gradient);
  nlp->eval_c(x, c);
  nlp->eval_d(x, d);
  EXPECT_THAT(nlp->eval_f(x), IsNan());
  for (const DenseVector* v : {&gradient, &c, &d}) EXPECT_THAT(v->values_copy(), Each(IsNan()));
  EXPECT_FALSE(nlp->eval_jac_c(x)->has_valid_numbers());
  EXPECT_FALSE(nlp->eval_h(x, y, y, 1)->has_valid_numbers());
}

TEST_F(ScaledMixedProblem, AnExceptionPassesThroughAndLeavesNothingStale) {
  struct Interrupt {};
  const auto timing = std::make_shared<TimingStatistics>();
  nlp->set_timing_statistics(timing);
  const auto g = std::exchange(tnlp->problem.g, [](Point) -> Values { throw Interrupt{}; });
  EXPECT_THROW(nlp->eval_d(x, d), Interrupt);
  // The timer has to stop while the exception unwinds, or it would count on and disturb the next
  // start.
  EXPECT_FALSE((*timing)[Timer::TotalFunctionEvaluations].is_running());

  tnlp->problem.g = g;
  // The point is the same as in the failed call; had that call marked it as evaluated, `d` would
  // now be filled from old values.
  nlp->eval_d(x, d);
  EXPECT_EQ(d.values()[0], 2 * g(full_x)[0]);
}

/// `mixed_problem` with x₂ free and rows of one kind, so that nothing of a derivative is left out
/// and one Jacobian takes all of the user's entries.
ProblemDefinition one_kind_of_row(bool equalities) {
  ProblemDefinition problem = mixed_problem();
  problem.x_u[1] = 20;
  if (equalities) {
    // Rows 0 and 2 have finite upper limits, so each row now gets two equal limits and becomes an
    // equality.
    problem.g_l = problem.g_u;
  } else {
    // Rows 1 and 3 keep their lower limits and become one-sided inequalities.
    problem.g_u[1] = problem.g_u[3] = kInfinity;
  }
  return problem;
}

/// The problems above, by name.
std::vector<std::pair<std::string, ProblemDefinition>> problems_of_every_split() {
  return {{"mixed", mixed_problem()},
          {"equalities", one_kind_of_row(true)},
          {"inequalities", one_kind_of_row(false)}};
}

TEST(OrigRunelNlp, DerivativesMatchCentralDifferences) {
  // Bound by value, since the loops below change the index style of the problem.
  for (auto [name, problem] : problems_of_every_split()) {
    for (const IndexStyle style : {IndexStyle::ZeroBased, IndexStyle::OneBased}) {
      for (const bool relax_fixed : {false, true}) {
        SCOPED_TRACE(name);
        problem.index_style = style;
        const auto nlp = reduce(make_tnlp(problem), {.relax_fixed = relax_fixed});
        nlp->compute_scaling({});
        // Each kind of row that the problem has is scaled.
        ASSERT_NE(nlp->objective_scaling(), 1);
        // With factors of 1, a derivative that lacks its factor would still match the differences.
        ASSERT_EQ(nlp->c_scaling().size() + nlp->d_scaling().size(), 4U);
        DenseVector x(nlp->n_x());
        ASSERT_TRUE(nlp->starting_x(x));
        DerivativeCheck(*nlp).expect_match_at(x);
      }
    }
  }
}

TEST(OrigRunelNlp, FailedDerivativesGiveNaNInEveryPart) {
  for (auto [name, problem] : problems_of_every_split()) {
    SCOPED_TRACE(name);
    problem.jac_g = [](Point) { return Values{}; };
    problem.hessian = [](Point, Point, double) { return Values{}; };
    const auto nlp = reduce(make_tnlp(problem));
    DenseVector x(nlp->n_x());
    ASSERT_TRUE(nlp->starting_x(x));
    const DenseVector y_c = dense(Values(nlp->n_c(), 1.0));
    const DenseVector y_d = dense(Values(nlp->n_d(), 1.0));
    for (const MatrixPtr& jacobian : {nlp->eval_jac_c(x), nlp->eval_jac_d(x)}) {
      // A part without rows has no entry that could be NaN and stays valid; a part with rows must
      // show the failure.
      EXPECT_EQ(jacobian->n_rows() == 0, jacobian->has_valid_numbers());
    }
    EXPECT_FALSE(nlp->eval_h(x, y_c, y_d, 1)->has_valid_numbers());
  }
}

TEST(OrigRunelNlp, WorksWithEveryVariableFixed) {
  ProblemDefinition problem = hs71();
  problem.x_l = problem.x_u = {1, 2, 3, 4};
  const auto nlp = reduce(make_tnlp(problem));
  nlp->relax_bounds(1e-8, 1e-4);
  nlp->compute_scaling({});
  DenseVector x(0);
  DenseVector c(1);
  ASSERT_TRUE(nlp->starting_x(x));
  nlp->eval_c(x, c);
  // At (1, 2, 3, 4) the objective is 1·4·(1 + 2 + 3) + 3 = 27, and the equality is 1 + 4 + 9 + 16
  // − 40 = −10.
  EXPECT_EQ(nlp->eval_f(x), 27);
  EXPECT_THAT(c.values_copy(), ElementsAre(-10));
  EXPECT_EQ(nlp->eval_jac_c(x)->n_cols(), 0);
  EXPECT_EQ(nlp->eval_h(x, c, c, 1)->dim(), 0);
}

TEST(OrigRunelNlp, RelaxesEachBoundByItsSizeUpToTheCap) {
  ProblemDefinition problem = hs71();
  problem.x_l = {0.5, -200, -kInfinity, -kInfinity};
  problem.x_u = {1e6, kInfinity, kInfinity, kInfinity};
  const auto nlp = reduce(make_tnlp(problem));
  // A negative factor leaves the bounds as they are, so the numbers below come from the second
  // call alone.
  nlp->relax_bounds(-1, 1e-4);
  nlp->relax_bounds(1e-8, 1e-4);
  // A bound moves outwards by 1e-8 times its size, taken as at least 1: 0.5 moves by 1e-8 and −200
  // by 2e-6. For 1e6 that would be 1e-2, which the cap cuts to 1e-4. Infinite bounds are not
  // listed.
  EXPECT_THAT(read_flat(*nlp->x_l()), ElementsAre(0.5 - 1e-8, DoubleEq(-200 - 2e-6)));
  EXPECT_THAT(read_flat(*nlp->x_u()), ElementsAre(1e6 + 1e-4));
  EXPECT_THAT(read_flat(*nlp->d_l()), ElementsAre(DoubleEq(25 - 25e-8)));
}

TEST_F(ScaledMixedProblem, GivesItsBoundsAsTheUserDidWhereTheRelaxationMovedThem) {
  nlp->relax_bounds(1e-6, 1e-4);
  EXPECT_THAT(read_flat(*nlp->x_l()), ElementsAre(0.1 - 1e-6, -3 - 3e-6));
  const RunelNlp::BoundValues given = nlp->given_bounds();
  EXPECT_THAT(read_flat(*given.x_l), ElementsAre(0.1, -3));
  EXPECT_THAT(read_flat(*given.x_u), ElementsAre(4, 6));
  // The relaxation is undone but the row factors are not: 400 is still 4 · 100.
  EXPECT_THAT(read_flat(*given.d_l), ElementsAre(400));
  EXPECT_THAT(read_flat(*given.d_u), ElementsAre(10, 8000));
}

ExceptionKind refusal_of(std::shared_ptr<TNLP> tnlp) {
  // Expects the adapter to accept the problem, so that the refusal comes from creating the reduced
  // problem.
  return OrigRunelNlp::create(*TNLPAdapter::create(std::move(tnlp))).error().kind;
}

TEST(OrigRunelNlp, RefusesAnIndexOutsideTheProblem) {
  // Column 1 is that of a fixed variable, whose triplets are otherwise dropped.
  for (const auto& bad : Triplets{{5, 1}, {-1, 1}, {0, 5}, {0, -1}, {INT_MIN, 0}}) {
    for (auto structure :
         {&ProblemDefinition::jac_structure, &ProblemDefinition::hessian_structure}) {
      ProblemDefinition problem = mixed_problem();
      problem.index_style = IndexStyle::OneBased;
      (problem.*structure)->back() = bad;
      EXPECT_EQ(refusal_of(make_tnlp(problem)), ExceptionKind::InvalidTnlp);
    }
  }
}

TEST(OrigRunelNlp, TellsAnInvalidCountFromARefusedStructure) {
  // Reports counts of its own choosing while the structure stays that of `hs71`, which has 8
  // Jacobian and 10 Hessian entries.
  struct Miscounted : LambdaTnlp {
    Miscounted(int jacobian, int hessian) : LambdaTnlp(hs71()), info{4, 2, jacobian, hessian} {}
    std::optional<NlpInfo> get_nlp_info() override { return info; }
    NlpInfo info;
  };
  EXPECT_EQ(refusal_of(std::make_shared<Miscounted>(-1, 10)), ExceptionKind::InvalidTnlp);
  // A count of 7 is possible in itself, so it passes the first check and fails only when the
  // structure is asked for.
  EXPECT_EQ(refusal_of(std::make_shared<Miscounted>(7, 10)), ExceptionKind::InternalAbort);

  // A wrong Hessian count does not stop the creation; it shows when a Hessian is first evaluated.
  const auto no_hessian = reduce(std::make_shared<Miscounted>(8, 9));
  const DenseVector y = dense({1});
  EXPECT_THROW((void)no_hessian->eval_h(dense({1, 1, 1, 1}), y, y, 1), InternalError);
}

}  // namespace
}  // namespace velkin::test
