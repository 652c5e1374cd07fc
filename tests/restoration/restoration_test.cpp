/*
 * Runs whole optimisations with a real restoration phase plugged in and checks how they end. A
 * problem that jams and one that is infeasible are each solved with exact and limited-memory
 * Hessians and with and without the adaptive mu strategy. Further tests cover late entry,
 * exceptions, tracing and the factory, which yields one phase only.
 */
#include <gmock/gmock.h>

#include "restoration/restoration_factory.hpp"
#include "support/dense_algebra.hpp"
#include "support/log_recorder.hpp"
#include "support/scoped_environment.hpp"
#include "support/whole_run.hpp"

namespace velkin::test {
namespace {

using testing::Contains;
using testing::StartsWith;

struct RunWithRestoration : WholeRun {
  // With limited memory the user's Hessian is withheld, so that the run has to do without it.
  explicit RunWithRestoration(const ProblemDefinition& problem,
                              const AlgorithmOptions& options = {})
      : WholeRun(options.hessian_limited_memory ? without_hessian(problem) : problem, options) {
    // The phase goes into the settings after the base is built and before optimize(). Each run
    // makes a factory of its own, since a factory hands out one phase.
    settings.restoration_phase =
        make_restoration_factory_provider()(options, tivak_factory()).create_restoration_phase();
    settings.restoration_phase->set_verbose(false);
  }

  [[nodiscard]] int restorations() const { return algorithm->restoration_statistics().calls; }
};

const std::pair<const char*, AlgorithmOptions> kVariants[] = {
    {"exact", {}},
    {"limited memory", {.hessian_limited_memory = true}},
    {"adaptive", {.mu_strategy_adaptive = true}},
    {"adaptive, limited memory", {.mu_strategy_adaptive = true, .hessian_limited_memory = true}},
};

TEST(Restoration, FreesAJammedRun) {
  for (const auto& [name, options] : kVariants) {
    for (const double start : {-3, -5}) {
      SCOPED_TRACE(testing::Message() << name << ", from " << start);
      ProblemDefinition problem = jamming_problem();
      problem.x0[0] = start;
      RunWithRestoration run(problem, options);
      EXPECT_EQ(run.optimize(), SolverReturn::Success);
      EXPECT_THAT(run.x(), all_near({1, 2, 0}, 1e-6));
      // From −3, a quasi-Newton run meets a pivot of 1.6e-17 before its line search fails. That
      // counts as zero, and the regularised step gets the run out. It must then forget the
      // curvature that it saw on the way.
      const bool escapes = start == -3 && options.hessian_limited_memory;
      EXPECT_TRUE(escapes || run.restorations() > 0);
    }
  }
}

TEST(Restoration, FindsThatAProblemIsInfeasible) {
  for (const auto& [name, options] : kVariants) {
    SCOPED_TRACE(name);
    RunWithRestoration run(infeasible_problem(), options);
    EXPECT_EQ(run.optimize(), SolverReturn::LocalInfeasibility);
    // The verdict has to come by way of the restoration phase.
    EXPECT_GT(run.restorations(), 0);
  }
}

TEST(Restoration, ALateEntryGetsAsManyIterationsAsAnEarlyOne) {
  RunWithRestoration run(jamming_problem(), {.max_iter = 10'000});
  // Poses as a run that has already spent 2999 iterations; the limit of 10,000 leaves 7001.
  run.data().iter_count = 2999;
  EXPECT_EQ(run.optimize(), SolverReturn::Success);
  EXPECT_GT(run.restorations(), 0);
}

TEST(Restoration, AnExceptionFromTheInnerRunReachesTheCaller) {
  // Not derived from std::exception, so a handler for that type would not swallow it.
  struct Interrupt {};
  ProblemDefinition problem = jamming_problem();
  // Only the inner run asks for a Hessian without the objective once the iteration has begun.
  bool begun = false;
  // Assigns, and returns true so that the run goes on.
  problem.intermediate = [&](const IntermediateData&) { return begun = true; };
  // The capture copies the old callback before the assignment replaces it; through the reference
  // the lambda would call itself.
  problem.hessian = [&, hessian = problem.hessian](Point x, Point y, double obj_factor) {
    if (begun && obj_factor == 0) throw Interrupt{};
    return hessian(x, y, obj_factor);
  };
  EXPECT_THROW(RunWithRestoration(problem).optimize(), Interrupt);
}

TEST(Restoration, SwitchesInTheEnvironmentTraceIt) {
  const auto trace = [] {
    const LogRecorder log;
    RunWithRestoration(infeasible_problem()).optimize();
    return log.messages();
  };
  const std::pair<const char*, const char*> switches[] = {
      {"VELKIN_DBG_RESTO_INIT", "[VK_RESTO_INIT] zL_nd    amax="},
      {"VELKIN_DBG_RESTO_KAPPA", "[VK_RESTO_KAPPA] iter="},
      {"VELKIN_DBG_RESTO_LOCINF", "[VK_RESTO_LOCINF] status=Success iter="},
      {"VELKIN_RESTO_DBG", "[resto-aug] n_orig=2 m_eq=1 m_ineq=1 W.nz=5 J_c.nz=4 J_d.nz=4 "}};
  // Taken before a switch is set. The test needs an environment without these variables, or the
  // negative check below fails.
  const std::vector<std::string> untraced = trace();
  for (const auto& [variable, message] : switches) {
    // Lives for one pass of the loop, so one switch is on at a time.
    const ScopedEnvironment on(variable, "");
    EXPECT_THAT(trace(), Contains(StartsWith(message)));
    EXPECT_THAT(untraced, Not(Contains(StartsWith(message))));
  }
}

TEST(RestorationFactory, MakesOnePhase) {
  RestorationFactory factory = make_restoration_factory_provider()({}, tivak_factory());
  EXPECT_NE(factory.create_restoration_phase(), nullptr);
  EXPECT_THAT([&] { (void)factory.create_restoration_phase(); },
              fails_with("restoration factory invoked more than once"));
}

}  // namespace
}  // namespace velkin::test
