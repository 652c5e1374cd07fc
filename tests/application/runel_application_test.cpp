// What only a C++ caller can reach. The rest is tested from Python.

#include "application/runel_application.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/diagnostics.hpp"
#include "observability/log_setup.hpp"
#include "support/nlp_problems.hpp"
#include "support/temporary_directory.hpp"
#include "tivak-adapter/tivak_factory.hpp"

namespace velkin {
namespace {

using enum ApplicationReturnStatus;

// Each test gets its own application, so options, factories and statistics do not carry over.
RunelApplication silent_application() {
  RunelApplication application;
  EXPECT_TRUE(application.options().set_integer_value("print_level", 0));
  return application;
}

TEST(RunelApplication, CapturesAndDumpsEveryIteration) {
  init_logging();
  const test::TemporaryDirectory directory;
  RunelApplication application = silent_application();
  application.set_capture_iterations(true);
  // Iterates are dumped at each iteration, the linear systems at iteration 2 alone. That is why
  // iter_002 has a file below and iter_003 has none.
  application.set_diagnostics(std::make_shared<Diagnostics>(DiagnosticsSettings{
      directory.path(),
      {{DumpKind::Iterates, DumpRule::all()}, {DumpKind::Kkt, DumpRule::exact(2)}}}));

  ASSERT_EQ(application.optimize_tnlp(test::make_tnlp(test::hs71())), SolveSucceeded);

  const SolveStatistics& statistics = application.statistics();
  // The starting point has a record too, so a solve of n iterations yields n + 1. Checked with
  // ASSERT because back() needs at least one record.
  ASSERT_EQ(std::ssize(statistics.iterations), statistics.iteration_count + 1);
  EXPECT_NEAR(statistics.iterations.back().objective, test::kHs71Objective, 1e-6);
  EXPECT_NEAR(statistics.final_objective, test::kHs71Objective, 1e-6);
  EXPECT_LE(statistics.nlp_error, 1e-8);
  // One line per record, the starting point included.
  EXPECT_EQ(std::ranges::count(directory.read("iterates.jsonl"), '\n'),
            statistics.iteration_count + 1);
  EXPECT_NE(directory.read("iter_002/kkt_solve_001.jsonl"), "");
  EXPECT_EQ(directory.read("iter_003/kkt_solve_001.jsonl"), "");
}

TEST(RunelApplication, AnInstalledLinearSolverFactoryServesOneSolve) {
  RunelApplication application = silent_application();
  int built = 0;
  // Counts its calls and passes the flag on to the real factory, so the solve itself works as
  // usual.
  application.set_linear_solver_factory([&](bool other) {
    ++built;
    return tivak_factory()(other);
  });
  for (int solve = 0; solve < 2; ++solve) {
    EXPECT_EQ(application.optimize_tnlp(test::make_tnlp(test::hs71())), SolveSucceeded);
  }
  // Both solves succeed but only one used the installed factory; it has to be set again for each
  // solve that needs it.
  EXPECT_EQ(built, 1);
}

TEST(RunelApplication, NeedsARestorationFactoryToRecoverFromAFailedStep) {
  RunelApplication application = silent_application();
  const auto tnlp = test::make_tnlp(test::jamming_problem());
  EXPECT_EQ(application.optimize_tnlp(tnlp), RestorationFailed);
  // The problem is handed its solution and status even when the solve fails; value() would throw
  // if it had received none.
  EXPECT_EQ(tnlp->solution.value().status, SolverReturn::RestorationFailure);

  // The same application and problem are solved again, so the factory is the one thing that
  // differs. The call count below shows that restoration really took place.
  application.set_restoration_factory(make_restoration_factory_provider());
  EXPECT_EQ(application.optimize_tnlp(tnlp), SolveSucceeded);
  EXPECT_GT(application.statistics().restoration.calls, 0);
}

}  // namespace
}  // namespace velkin
