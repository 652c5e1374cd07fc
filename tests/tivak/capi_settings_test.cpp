/*
 * Sets environment variables for a limited scope and observes what the C interface makes of them.
 * One test reads the parsed settings directly; the other goes through a real handle and shows that
 * two switches are looked up at the time of each factor or solve, not when the handle is created.
 */
#include "tivak/capi_settings.hpp"

#include <gmock/gmock.h>

#include "support/scoped_environment.hpp"
#include "tivak.h"

namespace tivak {
namespace {

using velkin::test::ScopedEnvironment;

SolverSettings settings_with(const char* name, const char* value) {
  // Has to outlive the call below, which reads the environment.
  const ScopedEnvironment variable(name, value);
  return settings_from_environment();
}

TEST(CInterface, TakesOnlyExactWordsAndSaneNumbersFromTheEnvironment) {
  EXPECT_EQ(settings_with("TIVAK_SCALING", "mc64").scaling, ScalingMethod::Mc64);
  // Words are case-sensitive, and an unknown one leaves the default. The same holds for "No" at
  // the end, which does not switch parallelism off.
  EXPECT_EQ(settings_with("TIVAK_SCALING", "MC64").scaling, ScalingMethod::Auto);
  EXPECT_EQ(settings_with("TIVAK_PIVTOL", "0").dense.pivtol, 0.0);
  // A negative or infinite tolerance falls back to 1e-8, while 0 is a valid choice. For the static
  // pivot, 0 means none.
  EXPECT_EQ(settings_with("TIVAK_PIVTOL", "-1").dense.pivtol, 1e-8);
  EXPECT_EQ(settings_with("TIVAK_PIVTOL", "inf").dense.pivtol, 1e-8);
  EXPECT_EQ(settings_with("TIVAK_STATIC_PIVOT", "1e-7").static_pivot, 1e-7);
  EXPECT_EQ(settings_with("TIVAK_STATIC_PIVOT", "0").static_pivot, std::nullopt);
  EXPECT_TRUE(settings_with("TIVAK_WARN_PARTIAL_SINGULAR", "true").warn_partial_singular);
  EXPECT_FALSE(settings_with("TIVAK_PARALLEL", "no").parallel);
  EXPECT_TRUE(settings_with("TIVAK_PARALLEL", "No").parallel);
}

TEST(CInterface, ReadsTheTraceAndRefinementSwitchesAtEveryCall) {
  const std::unique_ptr<void, void (*)(void*)> handle(tivak_new(), tivak_free);
  // Serves as column starts {0, 1} and as row indices, of which only the first, row 0, counts.
  const int indices[] = {0, 1};
  ASSERT_EQ(tivak_set_structure(handle.get(), 1, 1, indices, indices), TIVAK_SUCCESS);
  *tivak_values_ptr(handle.get()) = 1.0;

  const auto trace_with = [&](const char* word) {
    const ScopedEnvironment variable("TIVAK_FACTOR_TRACE", word);
    testing::internal::CaptureStderr();
    tivak_factor(handle.get(), 0, 0);
    return testing::internal::GetCapturedStderr();
  };
  EXPECT_EQ(trace_with("yes"), "");
  EXPECT_THAT(trace_with("on"),
              testing::MatchesRegex("\\[tivak factor] n=1 nnz=1 [0-9]+\\.[0-9] ms snodes=1 "
                                    "sum_delayed=0 max_delayed=0 status=Success\n"));

  // Only refinement looks at the values again.
  *tivak_values_ptr(handle.get()) = 1.001;
  // The factor still belongs to the value 1.0 and gives 1.001 / 1.0 = 1.001. Refinement measures
  // the residual against the current value 1.001 and so arrives at 1.0. Factoring again in between
  // would make both answers the same.
  const auto solution_with = [&](const char* word) {
    const ScopedEnvironment variable("TIVAK_REFINE", word);
    double x = 1.001;
    EXPECT_EQ(tivak_solve(handle.get(), 1, &x), TIVAK_SUCCESS);
    return x;
  };
  EXPECT_EQ(solution_with("no"), 1.001);
  // Not the exact word "no", so refinement stays on.
  EXPECT_DOUBLE_EQ(solution_with("No"), 1.0);
}

}  // namespace
}  // namespace tivak
