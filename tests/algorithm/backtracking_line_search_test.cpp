/*
 * Drives the backtracking line search with hand-made directions, mostly in one variable, so that
 * every step size and iterate can be worked out by hand. `StepLimit` replaces the real acceptance
 * test by a plain limit on the step size. `Walk::step` sets a direction, runs the search, moves
 * only if it succeeded and returns the letter of the step kind. State carries over between the
 * steps of a walk, so the order of calls within a test matters.
 */
#include "algorithm/line_search/backtracking_line_search.hpp"

#include <gmock/gmock.h>

#include "started_run.hpp"
#include "support/dense_algebra.hpp"
#include "support/log_recorder.hpp"
#include "support/scoped_environment.hpp"

namespace velkin::test {
namespace {

using enum LineSearchStatus;

/// Accepts the step sizes up to `longest`.
struct StepLimit final : LineSearchAcceptor {
  // Empty, so a reset by the search leaves the limits and the counter that a test has set.
  void reset() override {}
  void init_this_line_search(const RunelData&, RunelCalculatedQuantities& cq,
                             const IteratesVector& delta) override {
    // With one variable the sums are the values themselves.
    prepared_for = {cq.curr().x->sum(), delta.x->sum()};
  }
  double calculate_alpha_min(double, double) override { return alpha_min; }
  bool accepts_trial_point(double alpha, const LineSearchReference&, double, double) override {
    return alpha <= longest;
  }
  StepKind update_for_next_iteration(double, const LineSearchReference&, double) override {
    return StepKind::ObjectiveDecrease;
  }
  AcceptabilityGuard make_restoration_guard(double, double) const override { return {}; }
  void augment_filter(double, double) override { ++augmentations; }
  void set_theta_max_fact(double) override {}

  double longest = 1;
  double alpha_min = 0;
  Values prepared_for;  ///< x and Δx.
  int augmentations = 0;
};

// As a limit it refuses even a step size of 0, which `longest = 0` would still accept.
constexpr double kNothing = -1;

/// Searches along given directions of a problem in one variable, and moves to what it finds.
struct Walk : StartedRun {
  explicit Walk(const AlgorithmOptions& options, ProblemDefinition problem = parabola(16))
      : StartedRun(std::move(problem)), search(options, std::make_unique<StepLimit>()) {}

  /// Returns the step's character.
  char step(double dx, double longest, double dz = 0, double alpha_dual_max = 1) {
    IteratesVectorMut delta = data().curr->make_new_zero();
    delta.x->set(dx);
    delta.z_l->set(dz);
    data().delta = std::move(delta).freeze();
    acceptor.longest = longest;
    status = search.find_acceptable_trial_point(data(), cq(), *data().delta, nullptr, 1.0,
                                                alpha_dual_max);
    // After a failed search the iterate stays where it was, and the next step starts from there.
    if (status == Accepted) data().accept_trial_point();
    return letter_of(data().step_kind);
  }

  // Declared before `acceptor`, which is initialised from it. The cast there is valid because the
  // constructor hands over a `StepLimit`.
  BacktrackingLineSearch search;
  StepLimit& acceptor = static_cast<StepLimit&>(search.acceptor());
  LineSearchStatus status = Stopped;
};

TEST(BacktrackingLineSearch, HalvesThePrimalStepAloneAndSkipsPointsWithoutValues) {
  const ScopedEnvironment trace("VELKIN_DBG_LS", "1");
  const LogRecorder log;
  Walk walk({}, parabola(16, 0, /*lower=*/10));
  // The steps 1 and 1/2 lead to 0 and 8, below the bound 10, where the barrier has no value. 1/4
  // gives 12. The dual step is not halved along: z goes from 1 to 1 + 0.5·2 = 2.
  EXPECT_EQ(walk.step(-16, 1, /*dz=*/2, /*alpha_dual_max=*/0.5), 'f');
  EXPECT_EQ(stacked(*walk.data().curr), (Values{12, 2}));
  EXPECT_EQ(walk.data().ls_trials, 3);
  EXPECT_THAT(log.messages(), testing::Contains(testing::StartsWith(
                                  "[VK_LS] iter=0 mu=1.000e-1 alpha=2.500e-1 alpha_d=5.000e-1")));
}

TEST(BacktrackingLineSearch, TheConstraintMultipliersFollowTheChosenStepSize) {
  using enum AlphaForY;
  for (const auto& [rule, expected] :
       {std::pair{Primal, 0.25}, {BoundMult, 0.5}, {Full, 1.0}, {Min, 0.25}, {Max, 0.5}}) {
    // The multiplier starts at 0 and its direction is 1, so the trial value is the chosen step
    // size itself. The primal step is 0.25 and the dual one 0.5.
    StartedRun run(hs71(), {.alpha_for_y = rule, .constr_mult_init_max = 0});
    IteratesVectorMut delta = run.data().curr->make_new_zero();
    delta.y_c->set(1);
    BacktrackingLineSearch search({.alpha_for_y = rule}, std::make_unique<StepLimit>());
    ASSERT_EQ(search.find_acceptable_trial_point(run.data(), run.cq(), std::move(delta).freeze(),
                                                 nullptr, 0.25, 0.5),
              Accepted);
    EXPECT_EQ(run.data().trial->y_c->sum(), expected);
  }
}

TEST(BacktrackingLineSearch, AnUncheckedStepStaysOffTheBoundAndEvaluatesNothing) {
  Walk walk({.accept_every_trial_step = true}, parabola(16, 0, /*lower=*/10));
  const int evaluations = walk.tnlp->calls.f;
  // From 16 the full step leads to 4 and half of it to 10, exactly on the bound. A quarter gives
  // 13. The acceptor would refuse everything, so it cannot have been asked.
  EXPECT_EQ(walk.step(-12, kNothing), ' ');
  EXPECT_EQ(walk.x(), Values{13});
  EXPECT_EQ(walk.data().alpha_primal, 0.25);
  // A direction this long leaves x at 13 instead of crossing the bound.
  EXPECT_EQ(walk.step(-1e30, kNothing), ' ');
  EXPECT_EQ(walk.x(), Values{13});
  EXPECT_EQ(walk.tnlp->calls.f, evaluations);
}

TEST(BacktrackingLineSearch, ACorrectionSavesAFullStepAlongACurvedConstraint) {
  // min 2(x² + y² − 1) − x on the unit circle: near (1, 0) the Newton step increases both measures.
  ProblemDefinition p;
  // Starts on the circle, so the violation is 0 and the tangential Newton step can only raise it.
  p.x0 = {std::cos(0.1), std::sin(0.1)};
  p.g_l = p.g_u = {1};
  p.f = [](Point x) { return 2 * (x[0] * x[0] + x[1] * x[1] - 1) - x[0]; };
  p.grad_f = [](Point x) { return Values{4 * x[0] - 1, 4 * x[1]}; };
  p.g = [](Point x) { return Values{x[0] * x[0] + x[1] * x[1]}; };
  p.jac_g = [](Point x) { return Values{2 * x[0], 2 * x[1]}; };
  // The lower triangle by rows: xx, yx, yy.
  p.hessian = [](Point, Point y, double s) {
    return Values{4 * s + 2 * y[0], 0, 4 * s + 2 * y[0]};
  };

  for (const bool with_corrections : {false, true}) {
    StartedRun run(p);
    RunelData& data = run.data();
    ASSERT_TRUE(run.directions().compute_search_direction(data, run.cq()));
    ASSERT_EQ(
        run.strategies.line_search->find_acceptable_trial_point(
            data, run.cq(), *data.delta, with_corrections ? &run.directions() : nullptr, 1, 1),
        Accepted);
    EXPECT_EQ(data.step_kind, with_corrections ? StepKind::CorrectedObjectiveDecrease
                                               : StepKind::ObjectiveDecrease);
    // Without corrections the step has to be shortened. With them the full step survives and lands
    // next to the solution (1, 0).
    EXPECT_EQ(data.alpha_primal == 1, with_corrections);
    if (with_corrections) {
      EXPECT_THAT(read_flat(*data.trial->x), all_near({1, 0}, 1e-3));
    }
  }
}

constexpr int kTrigger = 2;

/// Takes shortened steps from 16 to 14, after which the watchdog starts.
Walk& wake_the_watchdog(Walk& walk) {
  for (int i = 0; i < kTrigger; ++i) EXPECT_EQ(walk.step(-2, 0.5), 'f');
  return walk;
}

TEST(Watchdog, ReturnsToItsPointWithThatPointsDirectionAndLimits) {
  Walk walk({.watchdog_shortened_iter_trigger = kTrigger, .watchdog_trial_iter_max = 2},
            parabola(16, 0, /*lower=*/0));
  wake_the_watchdog(walk);
  // The full step is taken although the limit is 0.5: x goes from 14 to 10, and the next step
  // leads to 11.
  EXPECT_EQ(walk.step(-4, 0.5, /*dz=*/-2, /*alpha_dual_max=*/0.25), 'w');
  EXPECT_EQ(walk.step(1, 0.5), 'w');
  EXPECT_EQ(walk.x(), Values{11});

  // Both trial iterations are used up, so the direction given here is dropped. The search goes
  // back to x = 14, z = 1 and halves the stored direction −4, still with the stored dual limit
  // 0.25.
  EXPECT_EQ(walk.step(3, 0.5, /*dz=*/7), 'f');
  EXPECT_EQ(stacked(*walk.data().curr), (Values{14 - 0.5 * 4, 1 - 0.25 * 2}));
  EXPECT_EQ(walk.acceptor.prepared_for, (Values{14, -4}));
  EXPECT_EQ(walk.step(-2, 0.5), 'f');
}

TEST(Watchdog, NeverReturnsOnceItsPointIsOutOfDate) {
  const std::pair<const char*, std::function<void(Walk&)>> events[] = {
      {"an accepted step", [](Walk& walk) { walk.step(0, 1); }},
      {"a new mu", [](Walk& walk) { walk.data().mu /= 2; }},
      {"a restoration", [](Walk& walk) { walk.search.stop_watchdog(); }},
      {"a failed search",
       [](Walk& walk) {
         // A minimum of 2 is above the full step, so the search gives up. It is put back to 0 for
         // the step that follows.
         walk.acceptor.alpha_min = 2;
         EXPECT_EQ(walk.step(1, kNothing), 'R');
         walk.acceptor.alpha_min = 0;
       }},
  };
  for (const auto& [name, event] : events) {
    SCOPED_TRACE(name);
    Walk walk({.watchdog_shortened_iter_trigger = kTrigger, .watchdog_trial_iter_max = 1});
    // The watchdog point is 14 and x is now 10. With one trial iteration allowed, the next
    // shortened step would go back, unless the event prevents it.
    EXPECT_EQ(wake_the_watchdog(walk).step(-4, 0.5), 'w');
    event(walk);
    EXPECT_EQ(walk.step(-2, 0.5), 'f');
    // None of the events moves x, so 10 − 0.5·2 = 9. A return to 14 would have ended at 12.
    EXPECT_EQ(walk.x(), Values{9});
  }
}

TEST(Watchdog, TrustsNoPointWithoutValuesAndCanBeSwitchedOff) {
  Walk bounded({.watchdog_shortened_iter_trigger = kTrigger}, parabola(16, 0, /*lower=*/0));
  // The full step from 14 leads to −6, below the bound, so even the watchdog has to halve it: 14 −
  // 10 = 4.
  EXPECT_EQ(wake_the_watchdog(bounded).step(-20, 1), 'f');
  EXPECT_EQ(bounded.x(), Values{4});

  Walk unwatched({.watchdog_shortened_iter_trigger = 0});
  EXPECT_EQ(wake_the_watchdog(unwatched).step(-4, 0.5), 'f');
}

TEST(SoftRestoration, LastsWhileTheErrorFallsButNotForEver) {
  struct Step {
    double dx;
    double longest;
  };
  const Step reducing{-1, kNothing};
  const Step worsening{1, kNothing};
  // The limit 0 refuses every positive step size but not 0 itself. That alone sets this step apart
  // from `worsening` and turns the 'R' into an 'S'.
  const Step acceptable{1, 0};
  const Step regular{-1, 1};
  const std::pair<std::string, std::vector<Step>> cases[] = {
      {"Rf", {worsening, regular}},
      {"Sf", {acceptable, regular}},
      {"ssRf", {reducing, reducing, worsening, regular}},
      {"sSf", {reducing, acceptable, regular}},
      {"sssRf", {reducing, reducing, reducing, reducing, regular}},
  };
  for (const auto& [expected, steps] : cases) {
    Walk walk({.max_soft_resto_iters = 2});
    std::string taken;
    for (const Step& step : steps) {
      taken += walk.step(step.dx, step.longest);
      EXPECT_EQ(walk.status == Accepted, taken.back() != 'R');
    }
    EXPECT_EQ(taken, expected);
    // One augmentation for each case, however many soft steps it takes.
    EXPECT_EQ(walk.acceptor.augmentations, 1);
  }

  // A factor of 0 switches the soft phase off, so a step that gave 's' above fails at once. The
  // acceptor's own minimum is 0, and halving ends because 2^-40 ≈ 9.1e-13 is below 1e-12.
  Walk without({.soft_resto_pderror_reduction_factor = 0});
  EXPECT_EQ(without.step(-1, kNothing), 'R');
  EXPECT_EQ(without.status, AlphaTooSmall);
  EXPECT_EQ(without.data().alpha_primal, 0x1p-39);  // The last one above 1e-12.
  EXPECT_FALSE(without.data().trial);
}

}  // namespace
}  // namespace velkin::test
