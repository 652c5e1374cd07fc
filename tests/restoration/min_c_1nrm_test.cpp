/*
 * Scripts the inner solve of the restoration phase, so that what the phase does with each outcome
 * can be checked by hand. The fixture fills the current iterate with round numbers, and restore()
 * builds a phase around a solver that returns a given verdict and point. The tests then read the
 * trial iterate, the multipliers and the iteration count that are left in the run's data.
 */
#include "restoration/min_c_1nrm.hpp"

#include <gmock/gmock.h>

#include "algorithm/eq_mult/least_square_mults.hpp"
#include "support/nlp_checks.hpp"
#include "support/whole_run.hpp"

namespace velkin::test {
namespace {

using enum RestorationResult;
using testing::DoubleEq;
using testing::DoubleNear;
using testing::ElementsAre;

VectorPtr shared(const Values& values) { return std::make_shared<DenseVector>(dense(values)); }

/// The jamming problem at x = (0, 1, 1) in iteration 7, with an inner solver that is told its
/// result.
class ScriptedRestoration : public testing::Test {
 protected:
  ScriptedRestoration() {
    // Parts not set below stay as vectors without entries rather than null pointers.
    for (const Part part : kParts) (*data.curr)[part] = shared({});
    data.curr->x = shared({0, 1, 1});
    // Nonzero, so that zeros in the trial iterate show a reset.
    data.curr->y_c = shared({3, 4});
    data.curr->z_l = shared({1, 2});
    data.mu = 0.5;
    data.tau = 0.5;
    data.iter_count = 7;
  }

  RestorationResult restore(RestorationResult result, const Values& x,
                            MultiplierResetThresholds thresholds = {}, int last_row = 12) {
    // Each call replaces the phase, so nothing that one keeps reaches the next.
    phase.emplace(
        [=](auto&, auto&, auto, bool) {
          return RestoSolveOutcome{result, shared(x), shared({}), last_row};
        },
        std::make_unique<LeastSquareMults>(AlgorithmOptions{}), thresholds);
    return phase->run_restoration(data, run.context.cq(), run.context.aug_solver());
  }

  WholeRun run{jamming_problem()};
  // Refers into run, which therefore has to be declared first.
  RunelData& data = run.data();
  std::optional<MinC1NrmRestorationPhase> phase;
};

TEST_F(ScriptedRestoration, BoundMultipliersTakeOneCommonStepTowardsTheRestoredPoint) {
  // The Newton step is (mu + (1 − x)·z) − z = (0.25, −4), of which tau allows a quarter.
  ASSERT_EQ(restore(Restored, {5, 0.25, 2.25}), Restored);
  EXPECT_THAT(read_flat(*data.trial->x), ElementsAre(5, 0.25, 2.25));
  EXPECT_THAT(read_flat(*data.trial->z_l), ElementsAre(DoubleEq(1.0625), DoubleEq(1)));
  EXPECT_THAT(read_flat(*data.trial->y_c), ElementsAre(0, 0));
  EXPECT_EQ(data.step_kind, StepKind::Restoration);
  // On success the count is one less than the last inner row, 12 − 1, while the phase itself
  // reports 12.
  EXPECT_EQ(data.iter_count, 11);
  EXPECT_EQ(phase->restoration_iterations(), 12);
}

TEST_F(ScriptedRestoration, OneOversizedBoundMultiplierResetsThemAll) {
  data.curr->z_l = shared({3, 2000.5});
  // With x unchanged the step is 0.5 − z = (−2.5, −2000), and tau allows a fraction 1000.25/2000
  // of it. That leaves (1.7496875, 1000.25), and the second entry costs the first its value too.
  ASSERT_EQ(restore(Restored, {0, 1, 1}), Restored);
  EXPECT_THAT(read_flat(*data.trial->z_l), ElementsAre(1, 1));
}

TEST_F(ScriptedRestoration, ConstraintMultipliersAreEstimatedOnlyBelowAPositiveThreshold) {
  // At x₁ = 0 with z = (0.5, 0.5), ∇L = (1 + y₂, −y₁ − 0.5, −y₂ − 0.5).
  data.curr->z_l = shared({0.5, 0.5});
  // Least squares gives y₁ = −0.5 and balances 1 + y₂ against y₂ + 0.5 at −0.75. The largest
  // magnitude, 0.75, passes a threshold of 1 but not one of 0.6, which yields zeros.
  ASSERT_EQ(restore(Restored, {0, 1, 1}, {.constr_mult = 1}), Restored);
  EXPECT_THAT(read_flat(*data.trial->y_c),
              ElementsAre(DoubleNear(-0.5, 1e-12), DoubleNear(-0.75, 1e-12)));
  ASSERT_EQ(restore(Restored, {0, 1, 1}, {.constr_mult = 0.6}), Restored);
  EXPECT_THAT(read_flat(*data.trial->y_c), ElementsAre(0, 0));
}

TEST_F(ScriptedRestoration, AFailureLeavesTheOuterIterateAndCountsTheRowsShown) {
  EXPECT_EQ(restore(Failed, {9, 9, 9}), Failed);
  EXPECT_FALSE(data.trial);
  EXPECT_THAT(read_flat(*data.curr->x), ElementsAre(0, 1, 1));
  EXPECT_EQ(data.iter_count, 12);
  EXPECT_EQ(phase->restoration_iterations(), 0);
  // An inner run that never started has shown no row.
  data.iter_count = 7;
  EXPECT_EQ(restore(Failed, {9, 9, 9}, {}, 0), Failed);
  EXPECT_EQ(data.iter_count, 7);
}

TEST_F(ScriptedRestoration, InfeasibilityHandsBackTheInnerPointAndTheCountOfItsRow) {
  EXPECT_EQ(restore(LocallyInfeasible, {9, 9, 9}), LocallyInfeasible);
  ASSERT_TRUE(data.trial);
  EXPECT_THAT(read_flat(*data.trial->x), ElementsAre(9, 9, 9));
  EXPECT_EQ(data.iter_count, 12);
  EXPECT_EQ(phase->restoration_iterations(), 12);
}

}  // namespace
}  // namespace velkin::test
