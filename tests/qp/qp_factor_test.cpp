/*
 * Exercises the sparse factorization behind the QP solver on matrices small enough to solve by
 * hand. It covers the search for a diagonal shift that gives the expected number of negative
 * eigenvalues, the counting of factorizations, and the errors for dependent rows, wrong lengths
 * and NaN. A fixture then follows a working set through Schur complement updates and compares them
 * with fresh factorizations.
 */
#include <gmock/gmock.h>

#include "dense_qp.hpp"
#include "qp/schur.hpp"

namespace velkin::test {
namespace {

using testing::DoubleEq;
using testing::ElementsAre;
using testing::StartsWith;
using enum WorkingSetStatus;

KktTriplet lower_triangle(const Rows& rows) {
  KktTriplet kkt;
  for (const Values& row : rows) {
    // Entries are numbered from 0 and each row may have its own length, so a row that stops short
    // of the diagonal simply has no diagonal entry. `dim` doubles as the index of the current row.
    for (int col = 0; col < std::ssize(row); ++col) kkt.add(kkt.dim, col, row[col]);
    ++kkt.dim;
  }
  return kkt;
}

TEST(QpFactor, InertiaControlFindsTheFirstShiftThatConvexifies) {
  QpFactor factor = tivak_qp_factor();
  Values rhs = {1};
  EXPECT_EQ(*factor.factorize_with_inertia_control(lower_triangle({{2}}), rhs, 0, 1, {}), 0.0);
  EXPECT_DOUBLE_EQ(rhs[0], 0.5);

  // The diagonal entry comes in two parts, and is still shifted only once.
  KktTriplet concave = lower_triangle({{-1}});
  // The two parts add up to -2, so a shift of 100 gives 98 and the solution 1/98. Adding the shift
  // to both parts would give 198.
  concave.add(0, 0, -1);
  rhs = {1};
  EXPECT_DOUBLE_EQ(*factor.factorize_with_inertia_control(concave, rhs, 0, 1, {}), 100.0);
  EXPECT_DOUBLE_EQ(rhs[0], 1.0 / 98);

  // With no shifts allowed only the unshifted matrix is tried, and the error reports a final shift
  // of 0.
  const QpOptions no_shifts{.max_shifts = 0};
  EXPECT_THAT(factor.factorize_with_inertia_control(lower_triangle({{-1}}), rhs, 0, 1, no_shifts)
                  .error()
                  .message,
              StartsWith("inertia control exhausted 0 shifts (final δ = 0.000e0)"));
}

TEST(QpFactor, InertiaControlGoesOnAsFarAsTheHessianNeeds) {
  // The fixed shifts end at 1e14, and H + 1e16 is singular: the first that serves is 1e18.
  QpFactor factor = tivak_qp_factor();
  Values rhs = {1};
  const auto shift =
      factor.factorize_with_inertia_control(lower_triangle({{-1e16}}), rhs, 0, 1, {});
  ASSERT_TRUE(shift.has_value());
  // A shift has to exceed 1e16 for positive curvature.
  EXPECT_DOUBLE_EQ(*shift, 1e18);
  EXPECT_DOUBLE_EQ(rhs[0], 1 / (1e18 - 1e16));
}

TEST(QpFactor, OnlyAFactorWithTheExpectedInertiaCounts) {
  QpFactor factor = tivak_qp_factor();
  const struct {
    double shift;
    int negative;
  } cases[] = {{0.0, 1}, {1e-8, 1}, {100.0, 0}};
  int counted = 0;
  for (const auto& [shift, negative] : cases) {
    SCOPED_TRACE(shift);
    Values rhs = {1, 2};
    // The 0 is the expected number of negative eigenvalues and the 1 the number of leading
    // diagonal entries that are shifted. The second unknown is untouched by the shift, so its
    // solution stays at 2/3 throughout.
    EXPECT_EQ(*factor.factorize_unchecked(lower_triangle({{-1}, {0, 3}}), rhs, 0, 1, shift),
              negative);
    // Both smaller shifts leave -1 + shift negative, so the counter stays at 0 until 100 turns the
    // entry positive.
    counted += negative == 0 ? 1 : 0;
    EXPECT_EQ(factor.factorizations(), counted);
    // The factor stays, whatever its inertia.
    EXPECT_THAT(rhs, ElementsAre(DoubleEq(1 / (shift - 1)), DoubleEq(2.0 / 3)));
  }
}

TEST(QpFactor, NoShiftHidesDependentRows) {
  QpFactor factor = tivak_qp_factor();
  // Multiples such as 0.3 and 1.7 may make the rows proportional only up to rounding, and such a
  // pair must still be seen as dependent.
  for (const double multiple : {1.0, 2.0, 0.3, 1.7}) {
    SCOPED_TRACE(multiple);
    const KktTriplet kkt =
        lower_triangle({{2}, {0, 2}, {0.1, 0.7}, {0.1 * multiple, 0.7 * multiple}});
    Values rhs = {0, 0, 1, multiple};
    const QpError error = factor.factorize_with_inertia_control(kkt, rhs, 2, 2, {}).error();
    EXPECT_TRUE(error.inertia_failure);
    EXPECT_THAT(error.message,
                StartsWith("inertia control exhausted 12 shifts (final δ = 1.000e14)"));
  }
}

TEST(QpFactor, AFailureLeavesNoFactorToSolveWith) {
  QpFactor factor = tivak_qp_factor();
  Values rhs = {1};
  Values too_long = {1, 1};
  ASSERT_TRUE(factor.factorize_and_solve(lower_triangle({{2}}), rhs, 0));
  // The length is checked against the factor in hand, so a wrong length is reported instead of
  // read out of bounds.
  EXPECT_EQ(factor.resolve(too_long).error().message,
            "resolve RHS length 2 but cached factor has dim 1");
  EXPECT_EQ(factor.factorize_and_solve(lower_triangle({{-2}}), rhs, 0).error().message,
            "KKT inertia mismatch: expected 0 negative eigenvalues, got 1");
  // The failed factorization must have discarded the earlier one for {{2}}; otherwise this would
  // quietly solve with an outdated matrix.
  EXPECT_EQ(factor.resolve(rhs).error().message,
            "resolve called before a successful factorize_and_solve");

  const QpError fatal =
      factor.factorize_with_inertia_control(lower_triangle({{kNaN}}), rhs, 0, 1, {}).error();
  EXPECT_EQ(fatal.message, "backend reported fatal error");
  // A fatal error is kept apart from an inertia failure, so the shift search ends at once instead
  // of running through its sequence.
  EXPECT_FALSE(fatal.inertia_failure);
}

class SchurUpdates : public testing::Test {
 protected:
  /// The second row is twice the first.
  DenseQp qp{.h = {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}},
             .g = Values(3),
             .a = {{1, 2, 0}, {2, 4, 0}, {0, 1, -1}},
             .bl = Values(3),
             .bu = Values(3)};
  // Members are initialised in the order they are declared: the constraints need the problem, and
  // the Schur solver needs everything above it.
  QpProblem problem = qp.view();
  QpConstraints constraints{problem, 1e-9};
  QpOptions options;
  QpFactor factor = tivak_qp_factor();
  SchurKkt schur{{problem, constraints, options, factor}};
  // Slots 0 to 2 are the rows and 3 to 5 the variables.
  SlotStatuses statuses = SlotStatuses(6);
};

TEST_F(SchurUpdates, FollowTheWorkingSetAsFreshFactorsDo) {
  options.schur_refactor_dim = 8;
  QpFactor other = tivak_qp_factor();
  RefactoringKkt fresh({problem, constraints, options, other});
  // Each number toggles a slot. Row 0 is released at the fourth step and row 1, its multiple,
  // enters only at the last, so the two are never active together and every solve can succeed.
  for (const int slot : {0, 5, 2, 0, 3, 5, 2, 1}) {
    statuses[slot] = is_active(statuses[slot]) ? Inactive : AtLower;
    Values expected = {1, -2, 3};
    for (const WorkingSetStatus status : statuses) expected.push_back(is_active(status) ? 0.7 : 0);
    Values updated = expected;
    ASSERT_TRUE(fresh.solve(statuses, expected) && schur.solve(statuses, updated));
    EXPECT_THAT(updated, testing::Pointwise(testing::DoubleNear(1e-12), expected));
  }
  // Eight working sets cost two factorizations, with updates doing the rest.
  EXPECT_EQ(schur.schur_updates(), 7);
  EXPECT_EQ(factor.factorizations(), 2);
}

TEST_F(SchurUpdates, RefuseADependentRowAndAWrongLength) {
  qp.h = diagonal(3, 1);
  // The problem still holds the matrix made from the old h, so it has to be replaced along with
  // the dense array.
  problem.h = qp.view().h;
  // Fixes the first two variables. Row 0 is (1, 2, 0) and touches no others, so activating it
  // later adds a combination of equations already present.
  statuses[3] = statuses[4] = AtLower;
  Values rhs(8);
  EXPECT_EQ(schur.solve(statuses, rhs).error().message,
            "Schur solve RHS length 8 but K_max dim is 9");
  rhs.resize(9);
  // Solved once without row 0, so that the row comes in as an update and makes the Schur block
  // singular.
  ASSERT_TRUE(schur.solve(statuses, rhs));
  statuses[0] = AtLower;
  EXPECT_THAT(schur.solve(statuses, rhs).error().message,
              StartsWith("Schur block is singular at column"));
}

}  // namespace
}  // namespace velkin::test
