/*
 * Checks how the barrier parameter mu is chosen, by a monotone rule and by an adaptive one that
 * switches between a free and a fixed mode. Most tests put a one-variable run on its central path,
 * where x·z shows by hand which mu to expect, and then call the run's update strategy through
 * update_mu. The result goes back into the run's data, so consecutive calls form a history on
 * which the strategy builds.
 */
#include <gmock/gmock.h>

#include "algorithm/mu/monotone_mu_update.hpp"
#include "started_run.hpp"
#include "support/log_recorder.hpp"
#include "support/scoped_environment.hpp"

namespace velkin::test {
namespace {

// The strategy finds the old mu in the data, since the assignment stores the new one after it
// returns; a second call therefore continues from the first.
double update_mu(StartedRun& run) {
  return run.data().mu = run.strategies.mu_update->update_barrier_parameter(run.data(), run.cq(),
                                                                            run.directions());
}

/// min ½(x + 1)², x ≥ 0, whose central path is x·z = mu with z = x + 1.
ProblemDefinition bounded_parabola() { return parabola(1, -1, 0); }

void move_onto_central_path(StartedRun& run, double x) {
  run.set(Part::X, {x});
  run.set(Part::Zl, {x + 1});
}

TEST(MonotoneMuUpdate, FallsAsFarAsTheBarrierProblemsAreSolved) {
  struct Case {
    const char* name;
    AlgorithmOptions options;
    double x;
    double mu;
  };
  // At x = 0.1 the product x·z is 0.11: near enough to 0.1 for a fall to 0.02, and to that for
  // another to 0.02^1.5 ≈ 0.0028, but no further. At x = 2 it is 6, so mu stays at 0.1.
  const Case cases[] = {
      {"not solved", {}, 2, 0.1},
      {"linearly", {}, 0.5, 0.02},
      {"on, superlinearly", {}, 0.1, std::pow(0.02, 1.5)},
      {"one step at a time", {.mu_allow_fast_monotone_decrease = false}, 0.1, 0.02},
      {"to what the tolerance needs", {}, 1e-20, 1e-8 / 11},
      {"to the target", {.mu_target = 1e-3}, 1e-20, 1e-3},
      {"from no more than the largest", {.mu_max = 0.01}, 2, 0.01},
  };
  for (const Case& c : cases) {
    StartedRun run(bounded_parabola(), c.options);
    move_onto_central_path(run, c.x);
    EXPECT_DOUBLE_EQ(update_mu(run), c.mu) << c.name;
    EXPECT_DOUBLE_EQ(run.data().tau, std::max(0.99, 1 - c.mu)) << c.name;
  }
}

TEST(MonotoneMuUpdate, ATinyStepForcesADecreaseOrStaysFlagged) {
  StartedRun run(bounded_parabola(), {.mu_target = 0.02});
  move_onto_central_path(run, 2);
  for (const bool at_floor : {false, true}) {
    run.data().tiny_step = true;
    EXPECT_NEAR(update_mu(run), 0.02, 1e-15);
    // A computed 0.2·0.1 need not round to exactly 0.02, so mu is put on the target itself; the
    // second pass then has no room to fall and must leave the flag set.
    if (!at_floor) run.data().mu = 0.02;
    EXPECT_EQ(run.data().tiny_step, at_floor);
  }
}

TEST(MonotoneMuUpdate, CanSkipItsFirstUpdate) {
  StartedRun run(bounded_parabola());
  run.strategies.mu_update = std::make_unique<MonotoneMuUpdate>(AlgorithmOptions{}, true);
  move_onto_central_path(run, 0.5);
  EXPECT_EQ(update_mu(run), 0.1);
  EXPECT_DOUBLE_EQ(update_mu(run), 0.02);
}

/// With one bound the point is perfectly centred, so in free mode this oracle proposes `mu_min`.
AlgorithmOptions adaptive(MuGlobalization globalization = MuGlobalization::ObjConstrFilter) {
  return {.mu_strategy_adaptive = true,
          .mu_oracle = MuOracle::Loqo,
          .adaptive_mu_globalization = globalization,
          .adaptive_mu_kkterror_red_iters = 2};
}

constexpr double kFree = 1e-11;

TEST(AdaptiveMuUpdate, LeavesFreeModeWhileThereIsNoProgress) {
  using enum MuGlobalization;
  const Values path = {2, 1, 3, 3, 1.5, 0.5};
  const double fixed = 0.8 * 3 * 4;
  // Leaving free mode sets mu to 0.8 times x·z = 12, and later fixed steps multiply it by 0.2. The
  // objective 3.125 at x = 1.5 is above the 2 reached at x = 1, so the filter stays fixed until x
  // = 0.5. The KKT error is content at 1.5, where x·z = 3.75 is below the 6 at x = 2.
  const std::pair<MuGlobalization, Values> cases[] = {
      {ObjConstrFilter, {kFree, kFree, fixed, 0.2 * fixed, 0.04 * fixed, kFree}},
      {KktError, {kFree, kFree, fixed, 0.2 * fixed, kFree, kFree}},
      {NeverMonotoneMode, Values(path.size(), kFree)},
  };
  for (const auto& [globalization, expected] : cases) {
    StartedRun run(bounded_parabola(), adaptive(globalization));
    Values taken;
    for (const double x : path) {
      move_onto_central_path(run, x);
      taken.push_back(update_mu(run));
    }
    EXPECT_THAT(taken, testing::Pointwise(testing::DoubleEq(), expected));
  }
}

TEST(AdaptiveMuUpdate, ATinyStepEndsFreeModeAtTheLastGoodIterate) {
  const ScopedEnvironment trace("VELKIN_DBG_AMU", "1");
  const LogRecorder log;
  AlgorithmOptions options = adaptive();
  options.adaptive_mu_restore_previous_iterate = true;
  StartedRun run(bounded_parabola(), options);
  move_onto_central_path(run, 2);
  update_mu(run);
  const auto hessian = run.data().w;

  move_onto_central_path(run, 1);
  run.update_hessian();
  run.data().tiny_step = true;
  // The 4.8 belongs to x = 2, where x·z = 6; without the restored iterate, x = 1 would give
  // 0.8·1·2 = 1.6.
  EXPECT_DOUBLE_EQ(update_mu(run), 0.8 * 2 * 3);
  EXPECT_EQ(run.x(), Values{2});
  EXPECT_EQ(run.data().w, hessian);
  EXPECT_FALSE(run.data().tiny_step);
  EXPECT_THAT(log.messages(), testing::Contains(testing::EndsWith(
                                  "filter=[(0.0, 4.5, 0)] | force_no_progress=true tiny=true")));
}

TEST(AdaptiveMuUpdate, StaysWithinItsRange) {
  struct Case {
    const char* name;
    double mu_max;
    double safeguard_factor;
    double z;
    double mu;
  };
  // At x = 1 the complementarity is z, and the dual infeasibility is at least 1.
  const Case cases[] = {
      {"the safeguard", -1, 0.5, 1, 0.5},
      {"the derived bound", -1, 1e9, 1, 1e3},
      {"the user's bound", 7, 1e9, 1, 7},
      {"a derived bound below the least mu", -1, 1e9, 1e-30, 1e-11},
  };
  // The oracle proposes the least mu, so larger results come from the safeguard: 1e9 times an
  // infeasibility of 1 is cut to 1e3, or to the user's 7. With z = 1e-30 the derived bound sinks
  // below 1e-11, and the lower limit wins.
  for (const Case& c : cases) {
    AlgorithmOptions options = adaptive();
    options.mu_max = c.mu_max;
    options.adaptive_mu_safeguard_factor = c.safeguard_factor;
    StartedRun run(bounded_parabola(), options);
    run.set(Part::Zl, {c.z});
    EXPECT_DOUBLE_EQ(update_mu(run), c.mu) << c.name;
  }

  StartedRun unbounded(parabola(1), {.mu_strategy_adaptive = true});
  EXPECT_EQ(update_mu(unbounded), 1e-11);
  EXPECT_EQ(unbounded.data().tau, 0.99);
}

TEST(AdaptiveMuUpdate, ProbingAsksForRestorationOnlyAtAnInfeasiblePoint) {
  for (const bool feasible : {false, true}) {
    StartedRun run(feasible ? bounded_parabola() : hs71(),
                   {.mu_strategy_adaptive = true, .mu_oracle = MuOracle::Probing});
    run.data().mu = 1e-9;
    EXPECT_EQ(update_mu(run) == 1e-9, !feasible);
    EXPECT_EQ(run.data().restoration_requested, !feasible);
  }
}

}  // namespace
}  // namespace velkin::test
