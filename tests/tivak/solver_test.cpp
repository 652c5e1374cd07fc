#include "tivak/solver.hpp"

#include <gmock/gmock.h>

#include "support/scoped_environment.hpp"
#include "support/sparse_matrices.hpp"
#include "tivak/symbolic/phase_profile.hpp"

namespace tivak::test {
namespace {

using testing::HasSubstr;
using velkin::test::all_near;
using velkin::test::ScopedEnvironment;

std::string factor(TivakSolver& solver, const CscMatrix& matrix) {
  return to_string(solver.factor(matrix));
}

std::string stderr_of_factor(TivakSolver& solver, const CscMatrix& matrix) {
  testing::internal::CaptureStderr();
  solver.factor(matrix);
  return testing::internal::GetCapturedStderr();
}

TEST(Solver, AnalysesEachPatternOnce) {
  TivakSolver solver({.profile = true});
  ASSERT_EQ(factor(solver, arrow(Values(40, 1.0))), "Success");
  EXPECT_FALSE(solver.factor_stats()->analysis_reused);
  EXPECT_FALSE(solver.analysis_profile()->phases().empty());
  ASSERT_EQ(factor(solver, arrow(Values(40, -2.0))), "Success");
  EXPECT_TRUE(solver.factor_stats()->analysis_reused);
  EXPECT_EQ(solver.analysis_profile(), nullptr);
  EXPECT_EQ(solver.inertia(), (Inertia{1, 40, 0}));

  // The same order and number of entries, in other places.
  ASSERT_EQ(factor(solver, *CscMatrix::create(2, {0, 1, 2}, {0, 1}, {1, 1})), "Success");
  ASSERT_EQ(factor(solver, *CscMatrix::create(2, {0, 1, 2}, {1, 1}, {1, 1})), "Success");
  EXPECT_EQ(solver.inertia(), (Inertia{1, 1, 0}));
  EXPECT_EQ(solver.counters().analysis_count, 3);
}

TEST(Solver, NonFiniteValueIsRefusedAndChangesNothing) {
  TivakSolver solver;
  ASSERT_EQ(factor(solver, diagonal({1, -1})), "Success");
  EXPECT_EQ(factor(solver, diagonal({1, 1, velkin::kNaN, velkin::kInfinity})),
            "FatalError(InvalidInput(\"matrix value at nnz index 2 is non-finite (NaN); fix the "
            "upstream computation before calling factor()\"))");
  EXPECT_THAT(factor(solver, diagonal({-velkin::kInfinity})),
              HasSubstr("index 0 is non-finite (-inf)"));
  EXPECT_EQ(solver.inertia(), (Inertia{1, 1, 0}));
}

TEST(Solver, ZeroPivotsAreCountedAndShowTheMatrixSingularUnlessForbidden) {
  const CscMatrix rank_one = from_lower_rows({{1}, {5, 25}, {1, 5, 1}});
  TivakSolver solver;
  EXPECT_EQ(to_string(solver.factor(rank_one, Inertia{1, 0, 0})),
            "WrongInertia { actual: Inertia { positive: 1, negative: 0, zero: 2 }, "
            "expected: Inertia { positive: 1, negative: 0, zero: 0 } }");
  // Equilibration that barely changes the matrix leaves its zero pivots the matrix's own; one that
  // has to span many orders may have made them, and the matrix is only said singular.
  TivakSolver equilibrated({.scaling = ScalingMethod::InfNorm});
  EXPECT_EQ(factor(equilibrated, rank_one), "Success");
  EXPECT_EQ(equilibrated.inertia(), (Inertia{1, 0, 2}));
  const CscMatrix badly_scaled = from_lower_rows({{1e12}, {5e6, 25}, {1, 5e-6, 1e-12}});
  EXPECT_EQ(factor(equilibrated, badly_scaled), "Singular");
  EXPECT_EQ(equilibrated.inertia()->zero, 2);

  const CscMatrix singular = diagonal({4, 0});
  ASSERT_EQ(factor(solver, singular), "Success");
  EXPECT_EQ(solver.inertia(), (Inertia{1, 0, 1}));
  EXPECT_EQ(solver.min_pivot(), 0.0);
  Values x{8, 0};
  ASSERT_TRUE(solver.solve(singular, x));
  EXPECT_EQ(x[0], 2);

  TivakSolver strict({.dense = {.singular_policy = SingularPivotPolicy::Fail}});
  ASSERT_EQ(factor(strict, diagonal({4, 1})), "Success");
  EXPECT_EQ(factor(strict, diagonal({4, 0})), "Singular");
  EXPECT_FALSE(strict.factor_stats());
  EXPECT_EQ(to_string(strict.solve_unrefined(x).error()), "NoFactor");
  EXPECT_THROW(std::ignore = strict.num_negative_eigenvalues(), velkin::InternalError);
}

// A line of noise proves the matrix singular, and the factorisation ends there when the caller
// regularises every singular matrix; the factor of a regular matrix is the same for both callers.
TEST(Solver, ACallerThatRegularisesIsToldOfSingularityAtTheFirstLineOfNoise) {
  TivakSolver optimiser({.keep_singular_factor = false});
  EXPECT_EQ(factor(optimiser, redundant_saddle(40)), "Singular");
  EXPECT_EQ(optimiser.stored_factor(), nullptr);
  for (unsigned seed = 0; seed < 4; ++seed) {
    SCOPED_TRACE(seed);
    const CscMatrix regular = random_saddle(400, 160, 8, seed);
    TivakSolver keeper;
    ASSERT_EQ(factor(keeper, regular), "Success");
    ASSERT_EQ(factor(optimiser, regular), "Success");
    Values kept(regular.n(), 1.0);
    Values optimised = kept;
    ASSERT_TRUE(keeper.solve_unrefined(kept) && optimiser.solve_unrefined(optimised));
    EXPECT_TRUE(
        std::ranges::equal(std::as_bytes(std::span(kept)), std::as_bytes(std::span(optimised))));
  }
}

TEST(Solver, StructurallySingularMatrixStaysSingularAndKeepsItsFactor) {
  TivakSolver solver({.scaling = ScalingMethod::Mc64, .warn_partial_singular = true});
  EXPECT_EQ(stderr_of_factor(solver, diagonal({1, 0})),
            "warning: MC64 matching left 1 of 2 variables unmatched; scaling is identity on those "
            "rows/columns\n");
  EXPECT_EQ(factor(solver, diagonal({1, 0})), "Singular");
  EXPECT_EQ(solver.min_pivot(), 0.0);
}

TEST(Solver, MatchingScalingIsReusedWhileItSuitsTheValues) {
  Values entries(40, 1.0);
  entries[0] = 1e10;
  TivakSolver solver;
  const auto reuses_after = [&](double entry) {
    entries[1] = entry;
    EXPECT_EQ(factor(solver, arrow(entries)), "Success");
    return solver.counters().scaling_reuse_count;
  };
  EXPECT_EQ(reuses_after(1.0), 0);
  EXPECT_EQ(reuses_after(1.5), 1);
  EXPECT_EQ(reuses_after(1e-3), 1);
  EXPECT_EQ(reuses_after(1e-3), 2);

  // Once the automatic choice has fallen back, the matching is not considered again.
  TivakSolver well_scaled;
  for (int repeat = 0; repeat < 2; ++repeat) factor(well_scaled, arrow(Values(40, 1.0)));
  EXPECT_THAT(well_scaled.counters(), testing::FieldsAre(1, 1, 0, 2));
}

TEST(Solver, StaticPivotIsSizedOnTheScaledMatrix) {
  TivakSolver solver({.static_pivot = 1e-6});
  // The raised pivot gives a factor of another matrix, which cannot show this one regular.
  ASSERT_EQ(factor(solver, diagonal({1e12, -1e12, 0})), "Singular");
  EXPECT_EQ(solver.factor_stats()->n_perturbed, 1);
  EXPECT_DOUBLE_EQ(solver.factor_stats()->min_pivot, 1e-6);
}

TEST(Solver, ListsTheAttemptsThatACallMade) {
  using enum AttemptReason;
  const AttemptRecord first{First, ScalingMethod::InfNorm};
  const AttemptRecord matching{Matching, ScalingMethod::Mc64};
  const auto attempts_of = [](TivakSolver& solver, const CscMatrix& matrix) {
    solver.factor(matrix);
    const std::span<const AttemptRecord> attempts = solver.attempts();
    return std::vector<AttemptRecord>(attempts.begin(), attempts.end());
  };
  const AttemptRecord rounding{RoundingAsZero, ScalingMethod::InfNorm};
  const CscMatrix regular = badly_scaled_saddle(100, 40, 16, 1).second;
  const CscMatrix singular = redundant_saddle(40);
  std::mt19937 rng(1);
  const CscMatrix rescaled = badly_scaled(singular, 4, rng);
  struct Case {
    const char* name;
    const CscMatrix& matrix;
    bool keeps_singular_factor;
    std::vector<AttemptRecord> first_call;
    std::vector<AttemptRecord> same_values_again;
  };
  const Case cases[] = {
      {"regular", regular, true, {first}, {first}},
      // The first line of noise shows the matrix singular. Equilibration balanced rows of about
      // one size and cannot have made it: judging rounding proves the count. The same values
      // start there.
      {"singular", singular, true, {first, rounding}, {rounding}},
      // A caller that regularises a singular matrix needs no factor of it.
      {"singular, for an optimiser", singular, false, {first}, {first}},
      // Rows of many sizes: the line may be equilibration's, and the matching's scaling judges
      // rounding.
      {"singular, rescaled", rescaled, true, {first, matching}, {matching}},
      // The matching's line shows the matrix singular. These values need no matching again.
      {"singular, rescaled, for an optimiser", rescaled, false, {first, matching}, {first}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TivakSolver solver({.keep_singular_factor = c.keeps_singular_factor});
    EXPECT_EQ(attempts_of(solver, c.matrix), c.first_call);
    EXPECT_EQ(attempts_of(solver, c.matrix), c.same_values_again);
    EXPECT_EQ(solver.counters().factorisation_count,
              std::ssize(c.first_call) + std::ssize(c.same_values_again));
  }

  // A regular matrix that equilibration leaves with zero pivots keeps the matching's factor. A
  // break that ruins the factor is undone on the spot. The same values start where they ended.
  const auto count_second_attempts = [&](const auto& matrix_of, const SolverSettings& settings,
                                         const AttemptRecord& second) {
    int count = 0;
    for (unsigned seed = 0; seed < 16; ++seed) {
      const CscMatrix matrix = matrix_of(seed);
      TivakSolver solver(settings);
      const std::vector<AttemptRecord> attempts = attempts_of(solver, matrix);
      if (attempts.size() == 1) continue;
      ++count;
      EXPECT_EQ(attempts, (std::vector{first, second})) << seed;
      EXPECT_EQ(attempts_of(solver, matrix), std::vector{second}) << seed;
    }
    return count;
  };
  EXPECT_GT(
      count_second_attempts(
          [](unsigned seed) { return badly_scaled_saddle(100, 40, 16, seed).first; }, {}, matching),
      0);
  EXPECT_GT(
      count_second_attempts([](unsigned seed) { return random_saddle(400, 160, 8, seed); },
                            {.analysis = {.nemin = 2}}, {WithoutBreak, ScalingMethod::InfNorm}),
      0);
}

TEST(Solver, StatisticsDescribeTheFactor) {
  TivakSolver solver;
  ASSERT_EQ(factor(solver, diagonal({1, 4, -16, 0.25, 1})), "Success");
  EXPECT_THAT(
      *solver.factor_stats(),
      testing::FieldsAre(
          ScalingKind::Plain, testing::_, 0, 5, 15, 3.0, Inertia{4, 1, 0}, ZeroPivots{}, 1.0, 1.0,
          0, false, std::vector<AttemptRecord>{{AttemptReason::First, ScalingMethod::InfNorm}}));
  TivakSolver unscaled({.scaling = ScalingMethod::External, .external_scaling = {1, 1}});
  ASSERT_EQ(factor(unscaled, from_lower_rows({{1}, {2, 1}})), "Success");
  EXPECT_DOUBLE_EQ(unscaled.factor_stats()->min_pivot, 1.0);
  EXPECT_DOUBLE_EQ(unscaled.factor_stats()->max_pivot, 3.0);
  // The two eigenvalues of a 2x2 pivot of equal magnitude: the smallest is never above the largest.
  ASSERT_EQ(factor(unscaled, from_lower_rows({{0}, {0.1, 0}})), "Success");
  EXPECT_LE(unscaled.factor_stats()->min_pivot, unscaled.factor_stats()->max_pivot);

  ASSERT_EQ(factor(solver, diagonal({})), "Success");
  EXPECT_FALSE(solver.min_pivot());
  EXPECT_TRUE(solver.solve(diagonal({}), {}, 3));
}

TEST(Solve, EachOfManyRightHandSidesGetsTheBitsThatItGetsAlone) {
  const CscMatrix matrix = random_symmetric(150, 8, 0.3, 5, 3.0);
  const int n = matrix.n();
  TivakSolver solver;
  ASSERT_EQ(factor(solver, matrix), "Success");
  std::mt19937 rng(1);
  for (const bool refine : {false, true}) {
    const auto solve = [&](std::span<double> rhs, int nrhs) {
      ASSERT_TRUE(refine ? solver.solve(matrix, rhs, nrhs) : solver.solve_unrefined(rhs, nrhs));
    };
    for (const int nrhs : {2, 7, 16, 35}) {
      Values together = random_values(rng, n * nrhs);
      std::fill_n(together.begin(), n, 0.0);  // Done before the others.
      Values alone = together;
      solve(together, nrhs);
      for (int k = 0; k < nrhs; ++k) solve(std::span(alone).subspan(k * n, n), 1);
      EXPECT_TRUE(together == alone) << refine << " " << nrhs;
    }
  }
}

TEST(Solve, RefinementConvergesOnANearbyMatrixAndNeverMakesThingsWorse) {
  TivakSolver solver;
  ASSERT_EQ(factor(solver, diagonal({1, 1})), "Success");
  const auto refined_against = [&](double entry) {
    Values x{1, 1};
    EXPECT_TRUE(solver.solve(diagonal({1, entry}), x));
    return x;
  };
  EXPECT_THAT(refined_against(1.01), all_near({1, 1 / 1.01}, 1e-15));
  EXPECT_THAT(refined_against(0.5), all_near({1, 2 - 0x1p-10}, 0.0));  // Ten steps, no more.
  EXPECT_THAT(refined_against(3.0), all_near({1, 1}, 0.0));
}

TEST(Solve, ChecksTheLengths) {
  const CscMatrix matrix = diagonal({1, 2});
  TivakSolver solver;
  Values rhs(3);
  EXPECT_EQ(to_string(solver.solve(matrix, rhs).error()), "NoFactor");
  ASSERT_EQ(factor(solver, matrix), "Success");
  EXPECT_EQ(to_string(solver.solve(matrix, rhs, 2).error()),
            "DimensionMismatch { expected: 4, got: 3 }");
  EXPECT_FALSE(solver.solve_unrefined(rhs));
  EXPECT_FALSE(solver.solve(diagonal({1}), std::span(rhs).first(2)));
  EXPECT_TRUE(solver.solve(matrix, rhs, 0));
}

TEST(SolverDeathTest, SupernodeTraceDescribesEachFront) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // A fresh process reads the variable anew.
  const ScopedEnvironment trace("TIVAK_TRACE_SUPERNODE", "no");
  const auto factor_and_exit = [] {
    TivakSolver().factor(diagonal(Values(20, -1.0)));
    _exit(0);
  };
  EXPECT_EXIT(
      factor_and_exit(), testing::ExitedWithCode(0),
      "\\[sn-trace] sn=19 nrow=1 exp_ncol=1 elim=1 n_del_in=0 may_del=false cb=false nelim=1 "
      "n_del_out=0 rook_rescues=0 pos=0 neg=1 zero=0 ms=[0-9]+\\.[0-9]{3}\n");
}

}  // namespace
}  // namespace tivak::test
