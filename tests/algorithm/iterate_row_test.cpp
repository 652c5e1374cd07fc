/*
 * Runs a whole solve with a diagnostics sink attached and checks the JSON lines written for its
 * iterates. The dump rule picks the iterations and a flag adds the full vectors. The problem is
 * linear with a zero objective, so one full step reaches the origin and the run has just the
 * iterates 0 and 1.
 */
#include "algorithm/output/iterate_row.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/diagnostics.hpp"
#include "support/log_recorder.hpp"
#include "support/temporary_directory.hpp"
#include "support/whole_run.hpp"

namespace velkin::test {
namespace {

/// Nine equalities x_i = 0.
ProblemDefinition origin(Values start) {
  ProblemDefinition p;
  p.x0 = std::move(start);
  p.g_l = p.g_u = Values(9, 0.0);
  // The empty Hessian structure matches the empty values returned below, while the Jacobian's is
  // filled with its diagonal.
  p.jac_structure = p.hessian_structure = Triplets{};
  for (int i = 0; i < 9; ++i) p.jac_structure->emplace_back(i, i);
  p.f = [](Point) { return 0.0; };
  p.grad_f = [](Point) { return Values(9, 0.0); };
  p.g = [](Point x) { return Values(x.begin(), x.end()); };
  p.jac_g = [](Point) { return Values(9, 1.0); };
  p.hessian = [](Point, Point, double) { return Values{}; };
  return p;
}

std::shared_ptr<Diagnostics> sink_in(std::string directory, DumpRule rule, bool full_vectors) {
  return std::make_shared<Diagnostics>(
      DiagnosticsSettings{std::move(directory), {{DumpKind::Iterates, rule}}, full_vectors});
}

TEST(IterateRow, DescribesTheIteratesThatAreDue) {
  const Values start = {1e-12, 0, 2, -2, 2, 2, 2, -4, 0};
  const auto rows = [&](DumpRule rule, bool full_vectors) {
    // The directory lives only for one call, so the file is read before the lambda returns.
    const TemporaryDirectory directory;
    WholeRun run(origin(start));
    run.settings.diagnostics = sink_in(directory.path(), rule, full_vectors);
    EXPECT_EQ(run.optimize(), SolverReturn::Success);
    return directory.read("iterates.jsonl");
  };
  // The slacks equal x here because the bounds are 0. Five entries of size 2 and one of size 4
  // give the 2-norm √(5·4 + 16) = 6.
  EXPECT_EQ(rows(DumpRule::exact(0), true),
            R"({"iter":0,"alpha_pr":0,"alpha_du":0,"tag":"","restoration":false,)"
            R"("active_mask":"AwE=","x_norm":4,"slack_norm_inf":4,"slack_norm_2":6,)"
            R"("x":[0.000000000001,0,2,-2,2,2,2,-4,0],"slack":[0.000000000001,0,2,-2,2,2,2,-4,0]})"
            "\n");
  EXPECT_EQ(rows(DumpRule::range(1, std::nullopt), false),
            R"({"iter":1,"alpha_pr":1,"alpha_du":1,"tag":"h","restoration":false,)"
            R"("active_mask":"/wE=","x_norm":0,"slack_norm_inf":0,"slack_norm_2":0})"
            "\n");
}

TEST(IterateRow, AFileThatCannotBeWrittenCostsOnlyAWarningForEachRow) {
  WholeRun run(origin(Values(9, 1.0)));
  // No directory can be created below /dev/null, so each append fails, once for each of the two
  // iterates.
  run.settings.diagnostics = sink_in("/dev/null/dumps", DumpRule::all(), false);
  const LogRecorder log;
  EXPECT_EQ(run.optimize(), SolverReturn::Success);
  EXPECT_THAT(log.messages(),
              testing::Contains(testing::HasSubstr("failed to append iterate row")).Times(2));
}

}  // namespace
}  // namespace velkin::test
