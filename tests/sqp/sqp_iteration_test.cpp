/*
 * Exercises the SQP method from its adapter up to whole runs. The adapter presents a reduced
 * problem in the method's order, with fixed variables dropped and equalities first, and the
 * warm-start functions translate between that order and the user's. The line search is driven with
 * made-up steps, and full runs are checked by their solution and their number of callbacks.
 */
#include "sqp/sqp_iteration.hpp"

#include <gmock/gmock.h>

#include "nlp/orig_runel_nlp.hpp"
#include "sqp/line_search.hpp"
#include "sqp/user_order.hpp"
#include "support/kkt_residuals.hpp"
#include "support/nlp_problems.hpp"
#include "tivak-adapter/tivak_factory.hpp"

namespace velkin::test {
namespace {

using testing::ElementsAre;
using enum WorkingSetStatus;

/// A problem as the SQP method sees it.
struct Adapted {
  explicit Adapted(ProblemDefinition problem) : tnlp(make_tnlp(std::move(problem))) {}

  SqpOutcome optimize(const SqpOptions& options) {
    SqpWorkspace workspace = make_qp_solver_settings(adapter, options, tivak_factory());
    // The start is in the reduced numbering, with zero multipliers.
    SqpIterate start = SqpIterate::zeros(adapter.n(), adapter.m());
    start.x = *adapter.starting_x();
    return *optimize_with_warm_start(adapter, workspace, start);
  }

  // The order matters: nlp is made from tnlp and adapter from nlp, and members are initialised as
  // declared.
  std::shared_ptr<LambdaTnlp> tnlp;
  std::shared_ptr<OrigRunelNlp> nlp = *OrigRunelNlp::create(*TNLPAdapter::create(tnlp));
  RunelNlpAdapter adapter{*nlp};
};

TEST(RunelNlpAdapter, PutsEqualitiesFirstAndLeavesFixedVariablesOut) {
  Adapted mixed(mixed_problem());
  const SqpBounds& bounds = mixed.adapter.bounds();
  EXPECT_THAT(bounds.x_l, ElementsAre(0.1, -kInfinity, -3, -kInfinity));
  EXPECT_THAT(bounds.x_u, ElementsAre(4, 6, kInfinity, kInfinity));
  EXPECT_THAT(bounds.g_l, ElementsAre(0, 0, -kInfinity, 100));
  EXPECT_THAT(bounds.g_u, ElementsAre(0, 0, 5, 2000));

  const Values x = {1, 3, 4, 5};
  const Values full_x = {1, 2, 3, 4, 5};
  const Values g = mixed.tnlp->problem.g(full_x);
  // Equalities come shifted to a right-hand side of zero, here from 900 and 1; inequalities keep
  // their own bounds.
  EXPECT_THAT(mixed.adapter.eval_functions(x).g, ElementsAre(g[1] - 900, g[3] - 1, g[0], g[2]));

  // The adapter's multipliers 1, 2, 3, 4 belong to the user's constraints 1, 3, 0, 2, counted from
  // 0, which gives (3, 1, 4, 2) in user order.
  Values expected = lagrangian_gradient(mixed.tnlp->problem, full_x, Values{3, 1, 4, 2});
  expected.erase(expected.begin() + 1);
  EXPECT_THAT(velkin::lagrangian_gradient(mixed.adapter.eval_derivatives(x), Values{1, 2, 3, 4}),
              testing::Pointwise(testing::DoubleNear(1e-9), expected));
}

TEST(UserOrder, AWarmStartIsReducedAndItsWorkingSetComesBack) {
  const Adapted mixed(mixed_problem());
  const NlpIndexMaps& maps = mixed.nlp->maps();
  SqpWarmStart warm{{1, 2, 3, 4, 5}, {10, 20, 30, 40, 50}, {6, 7, 8, 9}, WorkingSet()};
  warm.working_set->bounds = {AtLower, Fixed, AtUpper, Inactive, Inactive};
  warm.working_set->constraints = {AtUpper, Equality, AtLower, Equality};

  const SqpIterate iterate = *to_method_order(warm, maps);
  EXPECT_THAT(iterate.x, ElementsAre(1, 3, 4, 5));
  EXPECT_THAT(iterate.z, ElementsAre(10, 30, 40, 50));
  EXPECT_THAT(iterate.lambda, ElementsAre(7, 9, 6, 8));
  EXPECT_THAT(iterate.working_set->constraints, ElementsAre(Equality, Equality, AtUpper, AtLower));
  // The reduced set has no entry for the fixed variable, so the way back must put Fixed in again.
  EXPECT_EQ(to_user_order(*iterate.working_set, maps), *warm.working_set);

  warm.working_set->bounds.pop_back();
  EXPECT_EQ(to_method_order(warm, maps).error().description(),
            R"x(QpFailure(WarmStartDimensionMismatch("bounds.len() = 4 but problem n = 5")))x");
  // The bounds are still one short, so this also shows that the multiplier length is checked
  // first.
  warm.lambda_g.push_back(0);
  EXPECT_EQ(to_method_order(warm, maps).error().description(),
            R"x(DimensionMismatch("warm.lambda_g length 5 must equal m = 4"))x");
}

TEST(SqpLineSearch, ThePenaltyOutgrowsTheMultipliersOfConsistentSteps) {
  Adapted valley(rosenbrock());
  const SqpPoint start = valley.adapter.eval_functions({0, 0});
  const Values downhill = {1, 0};
  SqpLineSearch search(valley.adapter,
                       {.globalization = SqpGlobalization::L1Elastic, .l1_penalty_max = 8});
  const auto penalty_after = [&](double multiplier, bool elastic) {
    // Full and half steps overshoot the valley: f is 100, 6.5 and 0.953 at 1, ½ and ¼, against 1
    // at the start.
    EXPECT_EQ(search.search(start, {downhill, -2, multiplier, elastic})->alpha, 0.25);
    return search.penalty();
  };
  // An elastic step leaves the penalty alone, however large its multiplier. Otherwise it rises to
  // the multiplier plus 0.1, does not fall back when the multiplier does, and stops at the maximum
  // of 8.
  EXPECT_EQ(penalty_after(1e6, true), 1);
  EXPECT_EQ(penalty_after(5, false), 5.1);
  EXPECT_EQ(penalty_after(2, false), 5.1);
  EXPECT_EQ(penalty_after(50, false), 8);

  valley.tnlp->calls = {};
  // The objective rises this way at every step length, so the search gives up after 40 trial
  // points.
  EXPECT_FALSE(search.search(start, {Values{-1, 0}, 2, 0}));
  EXPECT_EQ(valley.tnlp->calls.f, 40);
}

TEST(SqpIteration, EveryVariantSolvesAndEvaluatesEachPointOnce) {
  for (const auto globalization : {SqpGlobalization::Filter, SqpGlobalization::L1Elastic}) {
    for (const auto hessian : {SqpHessian::Exact, SqpHessian::DampedBfgs, SqpHessian::LBfgs}) {
      Adapted problem(hs71());
      const SqpOutcome outcome = problem.optimize(
          {.globalization = globalization, .hessian = hessian, .dual_inf_tol = 1e-6});
      EXPECT_EQ(outcome.status, SqpStatus::Converged);
      EXPECT_THAT(outcome.iterate.x, testing::Pointwise(testing::DoubleNear(1e-5), kHs71Solution));

      const LambdaTnlp::Calls& calls = problem.tnlp->calls;
      EXPECT_EQ(calls.g, calls.f);
      // One Jacobian at the start and one per iteration; the last point needs no Hessian.
      EXPECT_EQ(calls.jac_g, outcome.iteration_count + 1);
      EXPECT_EQ(calls.hessian, hessian == SqpHessian::Exact ? outcome.iteration_count : 0);
    }
  }
}

}  // namespace
}  // namespace velkin::test
