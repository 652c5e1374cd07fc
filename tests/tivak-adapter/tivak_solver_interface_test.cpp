/*
 * Drives the adapter through its solver interface: structure first, then values, then
 * `multi_solve`, which factors when its first argument is true and otherwise reuses the factor it
 * has. Most checks use a 2 by 2 matrix whose inverse and inertia can be worked out by hand. They
 * cover both ways of giving values, refused matrices, the pivot floor and the published
 * statistics. The last test rebuilds a larger matrix's diagonal form from the exported factor.
 */
#include "common/numeric.hpp"
#include "support/dense_algebra.hpp"
#include "support/log_recorder.hpp"
#include "tivak-adapter/tivak_factory.hpp"

namespace velkin::test {
namespace {

using enum SymSolverStatus;
using testing::ElementsAre;

/// A solver for [[a, b], [b, c]], with b given above the diagonal.
struct TwoByTwo {
  // The three entries are (1,1), (1,2) and (2,2), counted from 1, in the order a, b, c.
  explicit TwoByTwo(const LinearSolverFactory& factory = tivak_factory()) : solver(factory(false)) {
    set_structure({1, 1, 2}, {1, 2, 2});
  }

  void set_structure(const std::vector<int>& rows, const std::vector<int>& cols) const {
    EXPECT_EQ(solver->initialize_structure(2, 3, rows, cols), Success);
  }

  /// Without `negative`, the inertia is not checked.
  SymSolverStatus factor(const Values& abc, std::optional<int> negative = std::nullopt) {
    if (at_once) {
      solver->set_values(abc);
    } else {
      std::ranges::copy(abc, solver->values_array().begin());
    }
    // The two right-hand sides are the unit vectors, so on success `x` holds the inverse, column
    // by column.
    x = {1, 0, 0, 1};
    return solver->multi_solve(true, {}, {}, 2, x, negative.has_value(), negative.value_or(0));
  }

  // Solves for (1, 1) with the factor at hand, so the result is the sum of the inverse's columns.
  SymSolverStatus solve_again() {
    x = {1, 1};
    return solver->multi_solve(false, {}, {}, 1, x, false, 0);
  }

  std::unique_ptr<SparseSymLinearSolverInterface> solver;
  bool at_once = false;  ///< Give the values with `set_values`, not in `values_array`.
  // Right-hand sides before a solve and solutions after it, so it must be filled again before each
  // call.
  Values x;
};

TEST(TivakAdapter, SolvesWithAndWithoutRefinement) {
  for (const bool refine : {false, true}) {
    for (const bool at_once : {false, true}) {
      TwoByTwo system(tivak_factory({.refine = refine}));
      system.at_once = at_once;
      // [[1, 2], [2, 3]] has determinant -1, hence one negative eigenvalue and the inverse [[-3,
      // 2], [2, -1]]. Its columns add up to (-1, 1), the answer of `solve_again`.
      ASSERT_EQ(system.factor({1, 2, 3}, 1), Success);
      EXPECT_THAT(system.x, all_near({-3, 2, 2, -1}));
      ASSERT_EQ(system.solve_again(), Success);
      EXPECT_THAT(system.x, all_near({-1, 1}));
    }
  }
}

TEST(TivakAdapter, FactorsTheValuesGivenLastInEitherWay) {
  TwoByTwo system;
  // The rounds switch from the array to `set_values` and then the other way round; stale values
  // from the way used before would give the wrong inverse.
  for (const bool at_once : {false, true}) {
    system.at_once = at_once;
    ASSERT_EQ(system.factor({1, 2, 3}, 1), Success);
    EXPECT_THAT(system.x, all_near({-3, 2, 2, -1}));
    system.at_once = !at_once;
    ASSERT_EQ(system.factor({2, 0, 1}, 0), Success);
    EXPECT_THAT(system.x, all_near({0.5, 0, 0, 1}));
  }
  // No new values are given, so this must factor diag(2, 1) again, whose inverse is diag(0.5, 1).
  system.x = {1, 0, 0, 1};
  ASSERT_EQ(system.solver->multi_solve(true, {}, {}, 2, system.x, true, 0), Success);
  EXPECT_THAT(system.x, all_near({0.5, 0, 0, 1}));
}

TEST(TivakAdapter, RefactorsTheLastValuesUntilItIsGivenNewOnes) {
  TwoByTwo system;
  ASSERT_EQ(system.factor({1, 2, 3}, 1), Success);
  system.x = {1, 0, 0, 1};
  // Factoring must leave the given values intact, or this second factorisation would start from
  // something else.
  ASSERT_EQ(system.solver->multi_solve(true, {}, {}, 2, system.x, true, 1), Success);
  EXPECT_THAT(system.x, all_near({-3, 2, 2, -1}));
  ASSERT_EQ(system.factor({2, 0, 1}, 0), Success);
  EXPECT_THAT(system.x, all_near({0.5, 0, 0, 1}));
}

TEST(TivakAdapter, SaysWhyItRefusesAMatrixAndThenSolvesNothing) {
  const LogRecorder log;
  TwoByTwo system(tivak_factory_from_env());
  // Nothing has been factored yet, so there is nothing to solve with.
  EXPECT_EQ(system.solve_again(), FatalError);
  // One negative eigenvalue is asked for. The first matrix has determinant 0, the second has two
  // negative eigenvalues, and the third holds a NaN.
  const std::pair<Values, SymSolverStatus> refusals[] = {
      {{-1, 1, -1}, Singular}, {{-1, 0, -1}, WrongInertia}, {{1, kNaN, 1}, FatalError}};
  for (const auto& [values, status] : refusals) {
    ASSERT_EQ(system.factor({1, 2, 3}), Success);
    EXPECT_EQ(system.factor(values, 1), status);
    // A matrix refused before its inertia is known leaves the count at 1, as it was for the good
    // matrix factored just before.
    EXPECT_EQ(system.solver->number_of_neg_evals(), status == WrongInertia ? 2 : 1);
    EXPECT_EQ(system.solve_again(), FatalError);
  }
  // The singular matrix stops at its line of noise, before it has an inertia to tell.
  ASSERT_THAT(log.messages(), ElementsAre("inertia mismatch"));
  EXPECT_EQ(std::get<std::int64_t>(log.events()[0].field("got_neg")), 2);

  // Index 2 gives the same matrix with b below the diagonal, while 0 and 3 lie outside it.
  // `initialize_structure` accepts all three; a bad index comes to light in `factor`. A new
  // structure also voids the old factor, so solving again must fail.
  for (const int index : {2, 0, 3}) {
    system.set_structure({1, 1, 2}, {1, 2, 2});
    ASSERT_EQ(system.factor({1, 2, 3}), Success);
    system.set_structure({1, index, 2}, {1, 1, 2});
    EXPECT_EQ(system.solve_again(), FatalError);
    EXPECT_EQ(system.factor({1, 2, 3}), index == 2 ? Success : FatalError);
  }
}

TEST(TivakAdapter, APivotBelowTheFloorIsSingular) {
  // The pivots of the identity are 1. A floor of 1.5 rejects them, but 1.0 does not, as a pivot
  // must lie strictly below the floor. A negative or NaN floor rejects nothing here.
  for (const double floor : {1.5, 1.0, -1.0, kNaN}) {
    TwoByTwo system(tivak_factory({.singular_pivot_floor = floor}));
    EXPECT_EQ(system.factor({1, 0, 1}), floor == 1.5 ? Singular : Success);
  }
}

TEST(TivakAdapter, PublishesEveryFactorisation) {
  const LogRecorder log;
  const logging::Span span(logging::Level::Info, logging::kLinsol, "solve",
                           {{"inertia_neg"}, {"ordering"}});
  const auto shared = std::make_shared<SharedLinearSolveStats>();
  TwoByTwo system(tivak_factory({}, shared));
  ASSERT_EQ(system.factor({1, 0.5, 1}), Success);
  // A factorisation with the wrong inertia is counted and published as well; it reuses the
  // analysis of the first.
  ASSERT_EQ(system.factor({-1, 0, -1}, 0), WrongInertia);

  const LinearSolveStats stats = shared->snapshot();
  EXPECT_THAT((std::vector{stats.factorizations, stats.analyses, stats.analysis_reuses}),
              ElementsAre(2, 1, 1));
  EXPECT_EQ(stats.inertia, (tivak::Inertia{0, 2, 0}));
  // The pivots of the first matrix are 1 and 1 - 0.5² = 0.75, those of the second -1 and -1. The
  // range thus spans both factorisations and goes by magnitude, whereas the inertia is that of the
  // last.
  EXPECT_EQ(stats.min_pivot, 0.75);
  EXPECT_EQ(stats.max_pivot, 1.0);
  EXPECT_EQ(stats.matrix_nnz, 3U);
  EXPECT_EQ(std::get<std::uint64_t>(span.fields()[0].value), 2U);
  EXPECT_EQ(std::get<std::string>(span.fields()[1].value), "Auto");
}

TEST(TivakAdapter, ExportedFactorDiagonalisesTheMatrix) {
  // Every row's largest entry is its unit diagonal, so tivak's own scaling is the identity.
  constexpr int kDim = 60;
  std::vector<int> rows, cols;
  Values values;
  // A row has at most four entries of 0.2 beside its diagonal 1, so the matrix is diagonally
  // dominant and positive definite: no negative eigenvalue is expected below.
  for (int i = 1; i <= kDim; ++i) {
    for (const int j : {i, i - 1, i - 7}) {
      if (j < 1) continue;
      rows.push_back(i);
      cols.push_back(j);
      values.push_back(i == j ? 1.0 : 0.2);
    }
  }
  const auto solver = tivak_factory()(true);
  EXPECT_FALSE(solver->export_factor(true));
  ASSERT_EQ(solver->initialize_structure(kDim, static_cast<int>(rows.size()), rows, cols), Success);
  std::ranges::copy(values, solver->values_array().begin());
  // With no right-hand sides, this call just factors.
  ASSERT_EQ(solver->multi_solve(true, rows, cols, 0, {}, true, 0), Success);
  const ExportedFactor factor = solver->export_factor(true).value();
  EXPECT_FALSE(solver->export_factor(false)->l_vals);

  FullMatrix a(kDim, kDim);
  a.add_triplets(rows, cols, values, true);
  FullMatrix l = diagonal_matrix(Values(kDim, 1.0));
  l.add_triplets(factor.l_irn, factor.l_jcn, factor.l_vals.value(), false);
  FullMatrix reduced(kDim, kDim);
  for (int i = 0; i < kDim; ++i) {
    // `perm` gives the old index for each new position, so this is the matrix in pivot order.
    for (int j = 0; j < kDim; ++j) reduced(i, j) = a(factor.perm[i], factor.perm[j]);
  }
  // A round solves with L for each row and then transposes. After two rounds L has been removed
  // from both sides, which leaves L⁻¹AL⁻ᵀ.
  for (int side = 0; side < 2; ++side) {
    for (Values& row : reduced.rows) row = solve_dense(l, row);
    reduced = reduced.transposed();
  }
  for (int i = 0; i < kDim; ++i) {
    // The diagonal holds the pivots, which may have any value; what remains must vanish.
    reduced(i, i) = 0;
    EXPECT_THAT(reduced.rows[i], all_near(Values(kDim, 0.0)));
  }
}

}  // namespace
}  // namespace velkin::test
