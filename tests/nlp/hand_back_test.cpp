/*
 * Hands a reduced and scaled solution back to the user's problem and checks what arrives there:
 * values and multipliers in the user's order and units, with the fixed variables filled in. The
 * fixture computes the scaling first; each test then passes the same scaled solution through
 * `hand_back` and reads the copy that the problem object kept.
 */
#include "nlp/hand_back.hpp"

#include <gmock/gmock.h>

#include "support/kkt_residuals.hpp"
#include "support/nlp_checks.hpp"

namespace velkin::test {
namespace {

using testing::DoubleEq;
using testing::Each;
using testing::ElementsAre;
using testing::IsNan;

/// min 1000·x₁ + 600·x₂ − 7·x₃ + 5·x₄ subject to 400·x₂ + x₃ + x₄ = 802, x₁ ≥ 1, x₃ = x₄ = 1.
/// Scaled by 0.1 and 0.25, its solution (1, 2) has the multipliers z = 100 and y = −0.6.
class HandBack : public testing::Test {
 protected:
  HandBack() { nlp->compute_scaling({}); }

  FinalSolution hand_back_solution(FixedMultipliers fixed = FixedMultipliers::Computed) {
    const DenseVector none(0);
    hand_back(*nlp, {dense({1, 2}), dense({-0.6}), none, dense({100}), none, SolverReturn::Success},
              fixed);
    return tnlp->solution.value();
  }

  std::shared_ptr<LambdaTnlp> tnlp = make_tnlp({
      .x0 = {0, 0, 0, 0},
      .x_l = {1, -kInfinity, 1, 1},
      .x_u = {kInfinity, kInfinity, 1, 1},
      .g_l = {802},
      .g_u = {802},
      .f = [](Point x) { return 1000 * x[0] + 600 * x[1] - 7 * x[2] + 5 * x[3]; },
      .grad_f =
          [](Point) {
            return Values{1000, 600, -7, 5};
          },
      .g = [](Point x) { return Values{400 * x[1] + x[2] + x[3]}; },
      .jac_g =
          [](Point) {
            return Values{0, 400, 1, 1};
          },
  });
  // Built from `tnlp`, so it has to be declared after it.
  std::shared_ptr<OrigRunelNlp> nlp = reduce(tnlp);
};

TEST_F(HandBack, TheSolutionIsStationaryInTheUsersUnits) {
  const FinalSolution solution = hand_back_solution();
  EXPECT_LT(kkt_residuals(tnlp->problem, solution).largest(), 1e-12);
  EXPECT_THAT(solution.x, ElementsAre(1, 2, 1, 1));
  // Undoing the factors gives z = 100 / 0.1 = 1000 and y = −0.6 · 0.25 / 0.1 = −1.5. Fixed
  // variables take what stationarity leaves: 5 − 1.5 = 3.5 at the lower bound of x₄, and −7 − 1.5
  // = −8.5, hence 8.5 at the upper bound of x₃.
  EXPECT_THAT(solution.z_l, ElementsAre(DoubleEq(1000), 0, 0, DoubleEq(3.5)));
  EXPECT_THAT(solution.z_u, ElementsAre(0, 0, DoubleEq(8.5), 0));
  EXPECT_THAT(solution.g, ElementsAre(802));
  EXPECT_EQ(solution.obj_value, 2198);
  EXPECT_EQ(solution.status, SolverReturn::Success);
}

TEST_F(HandBack, FixedVariablesGetZeroMultipliersOnRequest) {
  // The constructor's scaling has already evaluated derivatives, so the counts start afresh here.
  tnlp->calls = {};
  EXPECT_THAT(hand_back_solution(FixedMultipliers::Zero).z_u, Each(0));
  EXPECT_EQ(tnlp->calls.grad_f + tnlp->calls.jac_g, 0);
}

TEST_F(HandBack, WhatCannotBeEvaluatedIsNotMadeUp) {
  tnlp->problem.f = [](Point) { return std::nullopt; };
  tnlp->problem.g = tnlp->problem.jac_g = [](Point) { return Values{}; };
  const FinalSolution solution = hand_back_solution();
  EXPECT_THAT(solution.obj_value, IsNan());
  EXPECT_THAT(solution.g, ElementsAre(IsNan()));
  // Without a Jacobian the 8.5 of x₃ cannot be worked out, and zero is reported in its place.
  EXPECT_THAT(solution.z_u, Each(0));
}

}  // namespace
}  // namespace velkin::test
