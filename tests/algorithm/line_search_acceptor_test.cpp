/*
 * Checks the rules by which a line search accepts a trial point, given its violation theta and
 * objective phi. The filter acceptor compares the trial with the start of the search and with
 * stored pairs, and it carries state between searches: the filter, the largest violation allowed
 * and a count of blocked searches. The penalty acceptor instead weighs both quantities in one
 * merit value, whose penalty is fixed when a search begins.
 */
#include <gmock/gmock.h>

#include "algorithm/line_search/filter_acceptor.hpp"
#include "algorithm/line_search/penalty_acceptor.hpp"
#include "started_run.hpp"

namespace velkin::test {
namespace {

bool accepts(LineSearchAcceptor& acceptor, const LineSearchReference& start, double theta,
             double phi, double alpha = 1.0) {
  return acceptor.accepts_trial_point(alpha, start, theta, phi);
}

constexpr LineSearchReference kInfeasible{.theta = 1, .phi = 0, .dphi = -1};
constexpr LineSearchReference kNearlyFeasible{.theta = 1e-6, .phi = 0, .dphi = -1};

TEST(Filter, KeepsOnlyEntriesThatMatterAndAcceptsTies) {
  Filter filter;
  for (const Filter::Entry entry : {Filter::Entry{4, 1}, {3, 3}, {1, 5}, {2, 4}, {2, 2}}) {
    filter.add(entry);
  }
  Values thetas;
  for (const Filter::Entry& entry : filter.entries()) thetas.push_back(entry.theta);
  // The pair (2, 2) removes (3, 3) and (2, 4), which are no better in either value. The survivors
  // keep the order in which they were added.
  EXPECT_EQ(thetas, (Values{4, 1, 2}));
  // Equality in one value is enough against an entry: theta ties with (2, 2), while (4, 1) and (1,
  // 5) are beaten in one value each.
  EXPECT_TRUE(filter.accepts(2, 4.5));
  EXPECT_TRUE(filter.accepts(3, 2));
  EXPECT_FALSE(filter.accepts(2.1, 2.1));
  EXPECT_FALSE(filter.accepts(kNaN, kNaN));
}

TEST(FilterAcceptor, JudgesATrialPointAgainstTheStart) {
  struct Case {
    const char* name;
    LineSearchReference start;
    double theta;
    double phi;
    bool accepted;
  };
  const Case cases[] = {
      {"less violation", kInfeasible, 0.99, 1e5, true},
      {"a lower objective", kInfeasible, 9e3, -1e-7, true},
      {"too little of either", kInfeasible, 1 - 1e-6, -1e-9, false},
      {"far too much violation", kInfeasible, 1.1e4, -1e9, false},
      {"an objective that explodes", kInfeasible, 0, 1e7, false},
      {"the same rise of a large objective", {1, 1e3, -1}, 0, 1e7, true},
      {"near feasibility, only the objective counts", kNearlyFeasible, 0, -1e-9, false},
      {"an Armijo decrease", kNearlyFeasible, 1, -2e-8, true},
      {"no descent direction, so no Armijo test", {1e-6, 0, 1}, 0, 1, true},
      {"a difference lost in rounding", {0, 1e9, -1}, 0, 1e9 + 1e-6, true},
      {"NaN violation", kInfeasible, kNaN, -1, false},
      {"NaN violation under the Armijo test", kNearlyFeasible, kNaN, -1, false},
      {"NaN objective", kInfeasible, 0, kNaN, false},
      {"NaN objective under the Armijo test", kNearlyFeasible, 0, kNaN, false},
  };
  for (const Case& c : cases) {
    // A new acceptor for each case keeps the limit on the violation, fixed by the first search,
    // from carrying over.
    FilterAcceptor acceptor;
    EXPECT_EQ(accepts(acceptor, c.start, c.theta, c.phi), c.accepted) << c.name;
  }
}

TEST(FilterAcceptor, OnlyStepsWithoutAnArmijoDecreaseBarTheWayBack) {
  // A trial at (1, 0) is far better than this start in both values, so only the filter can refuse
  // it.
  constexpr LineSearchReference kFarAway{.theta = 5, .phi = 5, .dphi = -1};
  FilterAcceptor acceptor;
  EXPECT_EQ(acceptor.update_for_next_iteration(1, kNearlyFeasible, -1),
            StepKind::ObjectiveDecrease);
  EXPECT_TRUE(accepts(acceptor, kFarAway, 1, 0));
  EXPECT_EQ(acceptor.update_for_next_iteration(1, kInfeasible, 1), StepKind::ViolationDecrease);
  EXPECT_FALSE(accepts(acceptor, kFarAway, 1, 0));

  const AcceptabilityGuard guard = acceptor.make_restoration_guard(0.5, 3);
  acceptor.reset();
  EXPECT_TRUE(accepts(acceptor, kFarAway, 1, 0));
  // The guard was made before the reset and still applies the old filter. It takes phi first,
  // unlike the calls above. Against its own point, theta 0.5 and phi 3, a trial has to improve one
  // value, as 0.4 does.
  EXPECT_FALSE(guard(/*phi=*/0, /*theta=*/1));
  EXPECT_FALSE(guard(4, 0.5));
  EXPECT_TRUE(guard(4, 0.4));
}

TEST(FilterAcceptor, TheFirstSearchFixesTheLargestViolation) {
  FilterAcceptor acceptor;
  // On a descent direction the smaller of 1e-5 and 1e-8·50 = 5e-7 counts; without descent it is
  // 1e-5.
  EXPECT_DOUBLE_EQ(acceptor.calculate_alpha_min(-1, 50), 0.05 * 1e-8 * 50);
  EXPECT_DOUBLE_EQ(acceptor.calculate_alpha_min(1, 1), 0.05 * 1e-5);
  acceptor.reset();
  // The violation of 50 in the first search set the limit at 1e4·50 = 5e5, and reset() does not
  // clear it. A new factor lets the next search fix it again, at 1e8·2.
  EXPECT_TRUE(accepts(acceptor, kInfeasible, 5e5, -1));
  EXPECT_FALSE(accepts(acceptor, kInfeasible, 6e5, -1));
  acceptor.set_theta_max_fact(1e8);
  acceptor.calculate_alpha_min(-1, 2);
  EXPECT_TRUE(accepts(acceptor, kInfeasible, 2e8, -1));
  EXPECT_FALSE(accepts(acceptor, kInfeasible, 3e8, -1));
}

TEST(FilterAcceptor, AFilterThatKeepsBlockingIsEmptiedAFewTimes) {
  FilterAcceptor acceptor;
  for (int round = 0; round < 7; ++round) {
    acceptor.augment_filter(0.5, -1);
    for (int search = 0; search < 5; ++search) {
      // In each search the filter entry blocks the first trial and the second passes. Five such
      // searches in a row empty the filter, which happens at most five times, so rounds 5 and 6
      // stay blocked.
      ASSERT_FALSE(accepts(acceptor, kInfeasible, 0.9, 0));
      ASSERT_TRUE(accepts(acceptor, kInfeasible, 0.1, 0));
    }
    EXPECT_EQ(accepts(acceptor, kInfeasible, 0.9, 0), round < 5) << round;
  }
}

TEST(PenaltyAcceptor, ThePenaltyGrowsUntilTheStepPromisesADecrease) {
  // min ½x² subject to x = 3, from 1: θ = 2, and along Δx = 2 the slope is 2 and the curvature 4.
  ProblemDefinition problem = parabola(1);
  problem.g_l = problem.g_u = {3};
  problem.g = [](Point x) { return Values{x[0]}; };
  problem.jac_g = [](Point) { return Values{1}; };
  StartedRun run(problem);
  ASSERT_TRUE(run.directions().compute_search_direction(run.data(), run.cq()));
  // The penalty is the least that makes the predicted decrease a tenth of ν·θ, plus a small
  // increment: 4/1.8 + 1e-4 ≈ 2.2223.
  const double nu = (2 + 0.5 * 4) / (0.9 * 2) + 1e-4;
  const double merit = 0.5 + nu * 2;

  PenaltyAcceptor acceptor;
  // Until a search has been initialised there is no merit value to compare with, so even a huge
  // violation passes.
  EXPECT_TRUE(accepts(acceptor, {}, 1e9, 1e9));
  acceptor.init_this_line_search(run.data(), run.cq(), *run.data().delta);
  // The reference merit comes from the initialised search and not from the empty start passed
  // here. A decrease of 1e-8 is enough and one of 1e-9 is not.
  EXPECT_TRUE(accepts(acceptor, {}, 0, merit - 1e-8));
  EXPECT_FALSE(accepts(acceptor, {}, 0, merit - 1e-9));
  EXPECT_TRUE(accepts(acceptor, {}, 1, merit - nu - 1e-8));
  EXPECT_FALSE(accepts(acceptor, {}, 1, merit - nu));
  EXPECT_FALSE(accepts(acceptor, {}, kNaN, 0));
  EXPECT_FALSE(acceptor.make_restoration_guard(1, 1));
}

}  // namespace
}  // namespace velkin::test
