/*
 * Checks the problem that L1PenaltyWrapper makes of an inner one: every penalised equality gets a
 * pair of slacks, appended after the inner variables, whose sum is priced into the objective. Some
 * tests evaluate the wrapped problem through reduce(); others call the wrapper directly to see
 * what it rejects, records and passes back to the inner problem.
 */
#include "l1penalty/l1_penalty_wrapper.hpp"

#include <gmock/gmock.h>

#include "support/nlp_checks.hpp"
#include "support/nlp_problems.hpp"

namespace velkin::test {
namespace {

using testing::DoubleNear;
using testing::Each;
using testing::ElementsAre;
using testing::IsNan;

DenseVector starting_x_of(RunelNlp& nlp) {
  DenseVector x(nlp.n_x());
  EXPECT_TRUE(nlp.starting_x(x));
  return x;
}

TEST(L1PenaltyWrapper, DerivativesMatchCentralDifferences) {
  for (const IndexStyle style : {IndexStyle::ZeroBased, IndexStyle::OneBased}) {
    ProblemDefinition problem = mixed_problem();
    problem.index_style = style;
    const auto nlp = reduce(L1PenaltyWrapper::create(make_tnlp(problem), 10));
    nlp->compute_scaling({});
    ASSERT_EQ(nlp->n_x(), 8);
    DerivativeCheck(*nlp).expect_match_at(starting_x_of(*nlp));
  }
}

TEST(L1PenaltyWrapper, SlacksStartPositiveAndTakeUpTheViolationAtAPrice) {
  const ProblemDefinition problem = jamming_problem();  // The residuals start at 9 and −5.
  const auto wrapper = L1PenaltyWrapper::create(make_tnlp(problem), 1);
  // The penalty of 10 given here replaces the 1 from creation, as the objective below shows.
  wrapper->begin_run(10);
  const auto nlp = reduce(wrapper);
  const DenseVector x = starting_x_of(*nlp);
  DenseVector c(2);
  nlp->eval_c(x, c);
  // Each pair differs by its residual: 9.0001 − 0.0001 = 9 and 0.0001 − 5.0001 = −5. This makes
  // both constraints zero at the start while every slack stays positive.
  EXPECT_THAT(x.values_copy(), ElementsAre(-3, 1, 1, 9.0001, 1e-4, 1e-4, 5.0001));
  EXPECT_THAT(c.values_copy(), Each(DoubleNear(0, 1e-14)));
  EXPECT_DOUBLE_EQ(nlp->eval_f(x), -3 + 10 * 14.0004);
  EXPECT_THAT(read_flat(*nlp->x_l()), ElementsAre(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(nlp->x_u()->dim(), 0);
}

TEST(L1PenaltyWrapper, SlacksStartFiniteWhereTheConstraintsAreNot) {
  ProblemDefinition problem = jamming_problem();
  // Neither residual can be split into finite slacks, so all four start at 1e-4.
  problem.g = [](Point) { return Values{-kInfinity, kNaN}; };
  const auto nlp = reduce(L1PenaltyWrapper::create(make_tnlp(problem), 1));
  EXPECT_THAT(starting_x_of(*nlp).values_copy(), ElementsAre(-3, 1, 1, 1e-4, 1e-4, 1e-4, 1e-4));
}

TEST(L1PenaltyWrapper, OnlyFiniteEqualitiesArePenalised) {
  ProblemDefinition problem = mixed_problem();
  // Row 0 is a range, and the last two rows are not finite, which leaves 1e20 = 1e20 as the one
  // equality that counts.
  problem.g_l = {0, 1e20, kInfinity, kNaN};
  problem.g_u = {1, 1e20, kInfinity, kNaN};
  EXPECT_EQ(L1PenaltyWrapper::create(make_tnlp(problem), 1)->penalized_row_count(), 1);
}

TEST(L1PenaltyWrapper, AnIndexJustBeyondTheInnerProblemIsNotTakenForASlack) {
  ProblemDefinition problem = jamming_problem();
  // This is the index of the first slack in the wrapped problem, so an unchecked entry would
  // silently refer to that slack.
  problem.jac_structure->back().second = problem.n();
  EXPECT_EQ(L1PenaltyWrapper::create(make_tnlp(problem), 1), nullptr);
}

TEST(L1PenaltyWrapper, RecordsARunAndHandsItOnWithoutTheSlacks) {
  const auto inner = make_tnlp(mixed_problem());
  const auto wrapper = L1PenaltyWrapper::create(inner, 10);
  const Values x = {1, 2, 3, 0, 1};
  FinalSolution run;
  // The last four entries are the slack pairs (0.5, −0.25) and (−0.25, 0.125).
  run.x = {1, 2, 3, 0, 1, 0.5, -0.25, -0.25, 0.125};
  run.z_l = run.z_u = Values(9, 1.0);
  run.lambda = {100, -7, 100, 2};
  run.status = SolverReturn::MaxiterExceeded;
  wrapper->finalize_solution(run);

  // Negative slacks count as zero: 0.5 + 0.125.
  EXPECT_EQ(wrapper->last_slack_sum(), 0.625);
  // The largest difference within a pair: 0.5 − (−0.25).
  EXPECT_EQ(wrapper->last_max_violation(), 0.75);
  // Only rows 1 and 3 are penalised, so the multipliers of 100 are ignored and |−7| wins.
  EXPECT_EQ(wrapper->last_max_multiplier(), 7);
  // The inner problem and the wrapper's own record must agree. The run carries no g or objective,
  // so both are evaluated at the shortened x.
  for (const FinalSolution& seen : {inner->solution.value(), wrapper->last_solution().value()}) {
    EXPECT_EQ(seen.x, x);
    EXPECT_EQ(seen.z_l, Values(5, 1.0));
    EXPECT_EQ(seen.g, inner->problem.g(x));
    EXPECT_EQ(seen.obj_value, inner->problem.f(x));
    EXPECT_EQ(seen.status, SolverReturn::MaxiterExceeded);
  }

  wrapper->begin_run(80);
  EXPECT_FALSE(wrapper->last_solution());
  EXPECT_THAT(wrapper->last_slack_sum(), IsNan());
}

}  // namespace
}  // namespace velkin::test
