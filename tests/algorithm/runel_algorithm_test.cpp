/*
 * Runs complete optimisations and judges them from outside: by status, final iterate, log and what
 * the problem's own functions and callback observe. Most tests take a known problem, change one
 * option, function or strategy in a WholeRun, and call optimize(). Iterates and multipliers are
 * read from the run afterwards, or from inside the callback. A LogRecorder is created before the
 * work whose messages it has to catch.
 */
#include "algorithm/runel_algorithm.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "algorithm/init/iterate_initializer.hpp"
#include "algorithm/intermediate_context.hpp"
#include "support/kkt_residuals.hpp"
#include "support/log_recorder.hpp"
#include "support/whole_run.hpp"

namespace velkin::test {
namespace {

// Translates the current iterate back into the user's terms: x and the bound multipliers at full
// length, the constraint multipliers without scaling. Residuals can then be computed from the
// original problem. It dereferences data().curr, so the run must have set an iterate.
FinalSolution solution_of(WholeRun& run) {
  const RunelNlp& nlp = run.context.nlp();
  const IteratesVector& point = *run.data().curr;
  FinalSolution solution;
  solution.x = nlp.lift_x_to_full(*point.x);
  solution.z_l = nlp.finalize_solution_z_l(*point.z_l);
  solution.z_u = nlp.finalize_solution_z_u(*point.z_u);
  solution.lambda = nlp.unscaled_lambda_to_full(*point.y_c, *point.y_d);
  return solution;
}

/// min x subject to x ≥ bound.
ProblemDefinition ramp(double bound, double start) {
  // With a finite bound the minimum lies on it, and its multiplier equals the gradient, 1. With a
  // bound of -∞ the objective has no minimum.
  return {.x0 = {start},
          .x_l = {bound},
          .f = [](Point x) { return x[0]; },
          .grad_f = [](Point) { return Values{1}; },
          .hessian = [](Point, Point, double) { return Values{0}; }};
}

TEST(RunelAlgorithm, EveryAssemblyEndsAtAKktPoint) {
  const std::pair<const char*, AlgorithmOptions> assemblies[] = {
      {"default", {}},
      {"adaptive", {.mu_strategy_adaptive = true}},
      {"limited memory", {.hessian_limited_memory = true}},
      {"Ruiz",
       {.linear_system_scaling = LinearSystemScaling::Ruiz, .linear_scaling_on_demand = false}},
      {"penalty", {.line_search_method = LineSearchMethod::Penalty}},
      {"warm start", {.warm_start_init_point = true}}};
  for (const auto& [name, options] : assemblies) {
    for (const ProblemDefinition& problem : {hs71(), rosenbrock()}) {
      SCOPED_TRACE(name);
      // The limited-memory run gets the problem through without_hessian, while the residuals below
      // are computed from the unchanged problem.
      WholeRun run(options.hessian_limited_memory ? without_hessian(problem) : problem, options);
      // A failure leaves the test at once, since the residuals of an unfinished run would say
      // nothing.
      ASSERT_EQ(run.optimize(), SolverReturn::Success);
      EXPECT_LT(kkt_residuals(problem, solution_of(run)).largest(), 1e-6);
    }
  }
}

TEST(RunelAlgorithm, UnavailableScalingIsReportedOnce) {
  const LogRecorder log;
  // Constructing the run is enough to produce the message, so the recorder has to exist first and
  // optimize() is not needed.
  const WholeRun run(hs71(), {.linear_system_scaling = LinearSystemScaling::Mc19});
  EXPECT_THAT(log.messages(), testing::ElementsAre(testing::HasSubstr("mc19 not yet implemented")));
}

TEST(RunelAlgorithm, NoUserFunctionSeesAPointTwice) {
  const auto once = [](auto function) {
    // Each wrapped function owns a set of the points it has seen, so f and g may both visit a
    // point, but neither may do so twice. Points are compared exactly, value by value. Copying the
    // wrapper copies its set, which is still empty when the run is built.
    return [function, seen = std::set<Values>()](Point x) mutable {
      EXPECT_TRUE(seen.emplace(x.begin(), x.end()).second);
      return function(x);
    };
  };
  const AlgorithmOptions variants[] = {
      {}, {.mu_strategy_adaptive = true}, {.hessian_limited_memory = true}};
  for (const AlgorithmOptions& options : variants) {
    // In Rosenbrock's valley, full steps are rejected with no violation to correct.
    for (ProblemDefinition problem : {hs71(), rosenbrock()}) {
      problem.f = once(problem.f);
      problem.grad_f = once(problem.grad_f);
      // An unconstrained problem has no g. Wrapping the empty function would make it look present
      // and then fail when called.
      if (problem.g) {
        problem.g = once(problem.g);
        problem.jac_g = once(problem.jac_g);
      }
      EXPECT_EQ(WholeRun(problem, options).optimize(), SolverReturn::Success);
    }
  }
}

TEST(RunelAlgorithm, ANumberThatIsNotOneIsNeverAnOptimum) {
  // Each start would be optimal but for the NaN.
  const ProblemDefinition flat{.x0 = {1, 1},
                               .g_l = {0},
                               .g_u = {0},
                               .f = [](Point) { return 0.0; },
                               .grad_f =
                                   [](Point) {
                                     return Values{0, 0};
                                   },
                               .g = [](Point) { return Values{0}; },
                               .jac_g =
                                   [](Point) {
                                     return Values{0, 1};
                                   },
                               .hessian =
                                   [](Point, Point, double) {
                                     return Values{0, 0, 0};
                                   }};
  // Five copies, each with one NaN in a different place: objective, gradient, constraint, Jacobian
  // and starting point. The index printed on failure tells which.
  std::vector<ProblemDefinition> spoilt(5, flat);
  spoilt[0].f = [](Point) { return kNaN; };
  spoilt[1].grad_f = [](Point) { return Values{0, kNaN}; };
  spoilt[2].g = [](Point) { return Values{kNaN}; };
  spoilt[3].jac_g = [](Point) { return Values{kNaN, 1}; };
  spoilt[4].x0[0] = kNaN;

  // The unspoilt problem must succeed, or the failures below would not show that the NaN causes
  // them.
  EXPECT_EQ(WholeRun(flat).optimize(), SolverReturn::Success);
  for (std::size_t i = 0; i < spoilt.size(); ++i) {
    EXPECT_EQ(WholeRun(spoilt[i]).optimize(), SolverReturn::InvalidNumberDetected) << i;
  }
}

TEST(RunelAlgorithm, IteratesDivergeOnlyBeyondTheLimit) {
  const auto status_from = [](double start) {
    // With no iterations allowed, the status depends on the start alone. The limit itself, 1e20,
    // is still accepted. Slightly beyond it, divergence has to be reported ahead of the iteration
    // limit.
    return WholeRun(ramp(-kInfinity, start), {.max_iter = 0}).optimize();
  };
  EXPECT_EQ(status_from(-1e20), SolverReturn::MaxiterExceeded);
  EXPECT_EQ(status_from(-1.0001e20), SolverReturn::DivergingIterates);
}

TEST(RunelAlgorithm, TinyStepsStayInsideTheBoundsAndEndTheRun) {
  // Doubles near 1e12 are 1e-4 apart, so the complementarity cannot reach the tolerance.
  WholeRun run(ramp(1e12, 2e12), {.acceptable_tol = 1e-8});
  const LogRecorder log;
  auto capture = begin_iteration_capture();
  EXPECT_EQ(run.optimize(), SolverReturn::StopAtTinyStep);
  // Strictly greater: rounding must not put the iterate on the bound, where the slack would be
  // zero and the barrier term infinite.
  EXPECT_GT(run.x()[0], 1e12);
  EXPECT_LT(run.x()[0], 1e12 + 1e-2);
  // Stationarity requires the multiplier to match the gradient of x, which is 1.
  EXPECT_NEAR(run.data().curr->z_l->amax(), 1, 1e-3);

  std::string marks;
  for (const IterationRecord& record : end_iteration_capture(std::move(capture))) {
    marks += static_cast<char>(record.alpha_char);
  }
  // One mark per record: a blank for the start, which no step led to, then at least one f or h,
  // then one or more t and finally one or more T. No ordinary step may follow the first tiny one.
  EXPECT_THAT(marks, testing::MatchesRegex(" [fh]+tT+"));
}

TEST(RunelAlgorithm, TheCallbackSeesEachIterateAndCanStopTheRun) {
  WholeRun run(hs71());
  std::vector<int> seen;
  run.tnlp->problem.intermediate = [&](const IntermediateData& progress) {
    EXPECT_EQ(IntermediateScope::current(), &run.context);
    // The equality is exact, so the callback must be told the objective of the very iterate that
    // run.x() returns at that moment.
    EXPECT_EQ(progress.obj_value, run.tnlp->problem.f(run.x()));
    seen.push_back(progress.iter_count);
    // True for iterations 0 and 1 and false for 2, so the callback is not called a fourth time.
    return progress.iter_count < 2;
  };
  const LogRecorder log;
  EXPECT_EQ(run.optimize(), SolverReturn::UserRequestedStop);
  EXPECT_EQ(log.messages().back(), "iteration 2: the user's callback asked to stop");
  EXPECT_THAT(seen, testing::ElementsAre(0, 1, 2));
  // The context is reachable during the callback but must not remain registered once the run is
  // over.
  EXPECT_EQ(IntermediateScope::current(), nullptr);
}

TEST(RunelAlgorithm, TheLastIterationBeforeTheLimitIsNotCounted) {
  WholeRun run(hs71(), {.max_iter = 3});
  const LogRecorder log;
  EXPECT_EQ(run.optimize(), SolverReturn::MaxiterExceeded);
  // A limit of 3 covers iterations 0, 1 and 2; the counter stays at 2 instead of moving on to 3.
  EXPECT_EQ(run.data().iter_count, 2);
  EXPECT_EQ(log.messages().back(), "iteration 2: the run's iteration limit");
}

TEST(RunelAlgorithm, AStartThatCannotBeSetIsAnInternalError) {
  struct NoStart final : IterateInitializer {
    bool set_initial_iterates(RunelData& /*data*/, RunelCalculatedQuantities& /*cq*/,
                              AugSystemSolver& /*aug_solver*/) override {
      return false;
    }
  };
  WholeRun run(hs71());
  // Must replace the strategy before optimize() asks it for a start.
  run.strategies.iterate_initializer = std::make_unique<NoStart>();
  const LogRecorder log;
  EXPECT_EQ(run.optimize(), SolverReturn::InternalError);
  EXPECT_EQ(log.messages().back(), "iteration 0: the starting point could not be set");
}

TEST(RunelAlgorithm, ExceptionsOfTheProblemPassThrough) {
  // Not derived from std::exception, so a handler for that type would not catch it.
  struct Interrupt {};
  // The first call to g already throws in one run, the fourth in the other, so the exception
  // starts from different moments.
  for (const int failing_call : {1, 4}) {
    WholeRun run(hs71());
    // The lambda keeps its own copy of the original g. Calling problem.g from inside would call
    // the lambda itself.
    run.tnlp->problem.g = [&, g = hs71().g](Point x) {
      return run.tnlp->calls.g == failing_call ? throw Interrupt{} : g(x);
    };
    EXPECT_THROW(run.optimize(), Interrupt);
  }
  WholeRun run(hs71());
  // The return type is spelled out because a body that only throws would be deduced as void.
  run.tnlp->problem.intermediate = [](const IntermediateData&) -> bool { throw Interrupt{}; };
  EXPECT_THROW(run.optimize(), Interrupt);
  // The scope has to be cleared during unwinding too, not just on a normal return.
  EXPECT_EQ(IntermediateScope::current(), nullptr);
}

TEST(RunelAlgorithm, WithoutRestorationAFailedStepEndsTheRun) {
  ProblemDefinition no_direction = rosenbrock();
  // Parentheses give three entries of NaN; braces would give the two values 3 and NaN. The start
  // itself evaluates normally, so the run gets as far as computing a step.
  no_direction.hessian = [](Point, Point, double) { return Values(3, kNaN); };
  const struct {
    ProblemDefinition problem;
    SolverReturn status;
    const char* reason;
  } cases[] = {
      {jamming_problem(), SolverReturn::RestorationFailure,
       "restoration is needed, and there is no restoration phase"},
      {no_direction, SolverReturn::ErrorInStepComputation,
       "no search direction, and no restoration phase to turn to"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // A new recorder for each case, so the last message belongs to this run.
    const LogRecorder log;
    EXPECT_EQ(WholeRun(c.problem).optimize(), c.status);
    EXPECT_THAT(log.messages().back(), testing::EndsWith(c.reason));
  }
}

}  // namespace
}  // namespace velkin::test
