#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "support/scoped_environment.hpp"
#include "support/sparse_matrices.hpp"
#include "tivak/capi_settings.hpp"
#include "tivak/numeric/path_choice.hpp"
#include "tivak/numeric/supernode.hpp"
#include "tivak/solver.hpp"

namespace tivak::test {
namespace {

using testing::VariantWith;

const auto kSuccess = VariantWith<Success>(testing::_);
const auto kSingular = VariantWith<Singular>(testing::_);
/// A singular matrix is either said to be singular, or factored with the negative count that it
/// has and zero pivots, which the tests that accept this check on their own.
const auto kFactored = testing::AnyOf(kSuccess, kSingular);

/// How far L·D·Lᵀ is from P·S·A·S·Pᵀ, as a share of the largest term that the product subtracts.
double reconstruction_error(const CscMatrix& matrix, const NumericFactor& factor) {
  const int n = matrix.n();
  const FullMatrix a = full(matrix);
  const Values& s = factor.scaling.factors;  // By position.
  FullMatrix rest(n, n);
  for (int p = 0; p < n; ++p) {
    for (int q = 0; q < n; ++q) rest(p, q) = s[p] * a(factor.perm[p], factor.perm[q]) * s[q];
  }
  double largest_term = 1.0;
  for (const SupernodeFactor& front : factor.supernodes) {
    const auto column = [&](int k) {
      Values l(front.nrow, 0.0);
      for (int row = k; row < front.nrow; ++row) l[row] = row == k ? 1.0 : front.l(row, k);
      return l;
    };
    const auto subtract = [&](const Values& left, double d, const Values& right) {
      for (int p = 0; p < front.nrow; ++p) {
        for (int q = 0; q < front.nrow; ++q) {
          rest(front.rows[p], front.rows[q]) -= left[p] * d * right[q];
          largest_term = std::max(largest_term, std::abs(left[p] * d * right[q]));
        }
      }
    };
    for (int k = 0; k < front.n_eliminated; ++k) {
      subtract(column(k), front.d()[k], column(k));
      if (front.offdiag()[k] == 0.0) continue;
      subtract(column(k), front.offdiag()[k], column(k + 1));
      subtract(column(k + 1), front.offdiag()[k], column(k));
    }
  }
  double error = 0.0;
  for (const Values& row : rest.rows) {
    for (double entry : row) error = velkin::max_or_nan(error, std::abs(entry));
  }
  return error / largest_term;
}

double solve_error(TivakSolver& solver, const CscMatrix& matrix) {
  std::mt19937 rng(7);
  const Values b = random_values(rng, matrix.n());
  Values x = b;
  return solver.solve(matrix, x) ? relative_residual(matrix, x, b) : velkin::kNaN;
}

int count_two_by_two(const NumericFactor& factor) {
  int count = 0;
  for (const SupernodeFactor& front : factor.supernodes) {
    for (int k = 0; k < front.n_eliminated; ++k) count += front.offdiag()[k] != 0.0 ? 1 : 0;
  }
  return count;
}

bool exceeds_a_delay_capacity(const CscMatrix& matrix, SolverSettings settings) {
  settings.cascade_break = false;
  const FactorStatus status = TivakSolver(settings).factor(matrix);
  const auto* failure = std::get_if<FatalError>(&status);
  return failure != nullptr && std::holds_alternative<DelayBudgetExceeded>(failure->error);
}

TEST(Factorisation, ReproducesTheMatrixAndItsInertiaWithEveryKindOfPivot) {
  FactorSummary seen;
  int two_by_two = 0;
  int over_capacity = 0;
  for (unsigned seed = 0; seed < 24; ++seed) {
    SCOPED_TRACE(seed);
    const int n = 10 + 4 * static_cast<int>(seed);
    const CscMatrix matrix = random_symmetric(n, seed % 2 == 0 ? 8 : 14, 0.2, seed);
    const int negative = velkin::test::count_negative_eigenvalues(full(matrix));
    for (const double pivtol : {1e-8, 0.5}) {
      const SolverSettings settings{
          .dense = {.pivtol = pivtol},
          .scaling = seed % 3 == 0 ? ScalingMethod::Mc64 : ScalingMethod::Auto,
          .analysis = {.nemin = seed % 4 == 0 ? 16 : 2}};
      TivakSolver solver(settings);
      ASSERT_THAT(solver.factor(matrix, Inertia{n - negative, negative, 0}), kSuccess);
      EXPECT_LT(reconstruction_error(matrix, *solver.stored_factor()), 1e-13);
      EXPECT_LT(solve_error(solver, matrix), 1e-11);
      seen += solver.stored_factor()->summary;
      two_by_two += count_two_by_two(*solver.stored_factor());
      over_capacity += exceeds_a_delay_capacity(matrix, settings) ? 1 : 0;
    }
  }
  EXPECT_GT(two_by_two, 0);
  EXPECT_GT(seen.sum_delayed_in, 0);
  EXPECT_GT(seen.n_rook_rescues, 0);
  EXPECT_GT(over_capacity, 0);
  EXPECT_GT(seen.max_nrow, 60);
}

TEST(Factorisation, StorageIsReusedWhileTheDelaysComeAndGo) {
  CscMatrix matrix = random_symmetric(120, 8, 1.0, 3);
  TivakSolver solver({.dense = {.pivtol = 0.1}});
  std::mt19937 rng(1);
  for (int round = 0; round < 6; ++round) {
    std::ranges::copy(random_values(rng, matrix.nnz()), matrix.values().begin());
    for (int j = 0; j < matrix.n(); ++j) {
      matrix.values()[matrix.pattern().col_ptr[j]] *= round % 2 == 0 ? 1e6 : 1e-6;
    }
    ASSERT_THAT(solver.factor(matrix), kSuccess);
    EXPECT_EQ(solver.stored_factor()->summary.sum_delayed_in > 0, round % 2 == 1);
    EXPECT_LT(reconstruction_error(matrix, *solver.stored_factor()), 1e-13);
  }
  EXPECT_EQ(solver.counters().analysis_count, 1);
}

TEST(CascadeBreak, IsUndoneWhereItRuinsTheFactorAndKeptWhereItWorks) {
  const SolverSettings settings{.analysis = {.nemin = 2}};
  int kept = 0;
  int undone = 0;
  for (unsigned seed = 3; seed < 8; ++seed) {
    SCOPED_TRACE(seed);
    const CscMatrix matrix = random_saddle(400, 160, 8, seed);
    ASSERT_TRUE(exceeds_a_delay_capacity(matrix, settings));
    TivakSolver solver(settings);
    for (int repeat = 0; repeat < 2; ++repeat) {
      ASSERT_THAT(solver.factor(matrix, Inertia{400, 160, 0}), kSuccess);
      EXPECT_LT(solve_error(solver, matrix), 1e-11);
    }
    ++(solver.stored_factor()->summary.break_modified ? kept : undone);
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(undone, 0);
}

TEST(CascadeBreak, IsKeptOnASingularMatrixWhoseFactorSolvesTheSystemsThatHaveASolution) {
  constexpr int kVariables = 1500;
  const CscMatrix matrix = overdetermined_saddle(kVariables, 1800, 1);
  ASSERT_TRUE(exceeds_a_delay_capacity(matrix, {}));
  TivakSolver solver;
  std::mt19937 rng(1);
  for (int repeat = 0; repeat < 2; ++repeat) {
    const std::int64_t before = solver.counters().factorisation_count;
    ASSERT_THAT(solver.factor(matrix), kFactored);
    // The first call also tries whether the zero pivots belong to the scaling.
    if (repeat > 0) {
      EXPECT_EQ(solver.counters().factorisation_count - before, 1);
    }
    const FactorSummary& summary = solver.stored_factor()->summary;
    EXPECT_TRUE(summary.break_modified);
    EXPECT_GT(summary.inertia.zero, 0);

    Values b(matrix.n());
    matrix.mul_vec(random_values(rng, matrix.n()), b);
    Values x = b;
    ASSERT_TRUE(solver.solve(matrix, x));
    // As well as the check that keeps the break demands: forced pivots limit the refinement.
    EXPECT_LT(relative_residual(matrix, x, b), 1e-8);
  }
}

/// The inertia from the eigenvalues, counting as zero those below a rounding error of the largest.
Inertia singular_inertia(const CscMatrix& matrix) {
  const Values eigenvalues = velkin::test::symmetric_eigenvalues(full(matrix));
  const double largest = std::ranges::max(eigenvalues, {}, [](double x) { return std::abs(x); });
  const double zero = 1e-10 * std::abs(largest);
  const auto count = [&](auto test) { return std::ranges::count_if(eigenvalues, test); };
  return {count([&](double x) { return x > zero; }), count([&](double x) { return x < -zero; }),
          count([&](double x) { return std::abs(x) <= zero; })};
}

TEST(Factorisation, CountsRowsThatCombineOthersAsZeroPivotsWhereTheyArise) {
  for (int size = 20; size <= 50; size += 10) {
    const CscMatrix matrix = redundant_saddle(size);
    TivakSolver solver;
    ASSERT_THAT(solver.factor(matrix), kFactored);
    EXPECT_EQ(solver.inertia(), std::optional{singular_inertia(matrix)}) << size;
  }
  // Large enough that rows meet the rows they depend on only in fronts far from the leaves.
  constexpr int kRows = 3000;
  const CscMatrix matrix = redundant_saddle(kRows);
  EXPECT_FALSE(exceeds_a_delay_capacity(matrix, {}));
  TivakSolver solver;
  ASSERT_THAT(solver.factor(matrix), kFactored);
  const Inertia counted = *solver.inertia();
  EXPECT_GE(counted.positive, 2 * kRows + 1);
  EXPECT_GE(counted.negative, kRows);
  // Over many eliminations, rounding can leave a little more than noise of a few of them.
  EXPECT_GE(counted.zero, kRows - kRows / 100);
  EXPECT_LT(solver.stored_factor()->summary.max_nrow, kRows / 10);
}

TEST(Factorisation, CountsNoZeroPivotWhereTheMatrixHasNone) {
  // Where rounding leaves more than noise, a zero eigenvalue counts with a sign, but never the
  // other way round.
  for (unsigned seed = 0; seed < 4; ++seed) {
    const CscMatrix matrix = summed_rows_saddle(80 + 20 * static_cast<int>(seed), seed);
    TivakSolver solver;
    ASSERT_THAT(solver.factor(matrix), kFactored);
    const Inertia truth = singular_inertia(matrix);
    const Inertia counted = *solver.inertia();
    EXPECT_GE(counted.positive, truth.positive) << seed;
    EXPECT_GE(counted.negative, truth.negative) << seed;
    EXPECT_LE(counted.zero, truth.zero) << seed;
    EXPECT_GT(counted.zero, 0) << seed;
  }
}

/// Of condition number 53, but tiny pivots that just pass the test follow one another. With
/// `singular`, two more rows [1 1; 1 1] make it singular.
CscMatrix matrix_with_pivot_growth(bool singular) {
  constexpr int kOrder = 55;
  Triplets entries(kOrder + (singular ? 2 : 0));
  const auto add = [&](int i, int j, double value) { entries.add(i, j, value * (1 + (i == j))); };
  for (int k = 0; k < kOrder; ++k) {
    add(k, (48 * k + 30) % kOrder, Values{1, -2, 3}[k % 3]);
    add(k, (53 * k + 9) % kOrder, Values{1e-6, 1, 1e-7}[k % 3]);
  }
  if (singular) {
    for (const auto& [i, j] :
         {std::pair(kOrder, kOrder), {kOrder + 1, kOrder}, {kOrder + 1, kOrder + 1}})
      entries.add(i, j, 1.0);
  }
  return entries.matrix();
}

TEST(Factorisation, FallsBackOnAStricterThresholdWhereGrowthRuinsTheFactor) {
  const CscMatrix matrix = matrix_with_pivot_growth(false);
  const int n = matrix.n();
  const int negative = count_negative_eigenvalues(full(matrix));

  TivakSolver unchecked;
  ASSERT_THAT(unchecked.factor(matrix), kSuccess);
  ASSERT_GT(solve_error(unchecked, matrix), 1e-6);
  TivakSolver solver(settings_from_environment());
  ASSERT_THAT(solver.factor(matrix, Inertia{n - negative, negative, 0}), kSuccess);
  EXPECT_LT(solve_error(solver, matrix), 1e-11);
  EXPECT_EQ(solver.counters().factorisation_count, 2);
}

TEST(Factorisation, SingularMatrixWithPivotGrowthIsFactoredOnceAfterItsFirstTime) {
  const CscMatrix matrix = matrix_with_pivot_growth(true);
  TivakSolver solver(settings_from_environment());
  std::mt19937 rng(5);
  const Values b = random_values(rng, matrix.n());
  const auto solution = [&] {
    Values x = b;
    EXPECT_TRUE(solver.solve(matrix, x));
    return x;
  };
  ASSERT_THAT(solver.factor(matrix), kFactored);
  ASSERT_GE(solver.counters().factorisation_count, 2);
  const Values first = solution();
  for (int repeat = 0; repeat < 2; ++repeat) {
    const std::int64_t before = solver.counters().factorisation_count;
    ASSERT_THAT(solver.factor(matrix), kFactored);
    EXPECT_EQ(solver.counters().factorisation_count - before, 1);
    EXPECT_EQ(solution(), first);
  }
}

/// The inertia from the eigenvalues, where none of them is so small beside the largest that its
/// sign is no fact.
std::optional<Inertia> clear_inertia(const CscMatrix& matrix) {
  const Values eigenvalues = velkin::test::symmetric_eigenvalues(full(matrix));
  const auto magnitude = [](double lambda) { return std::abs(lambda); };
  const auto [smallest, largest] = std::ranges::minmax(eigenvalues, {}, magnitude);
  if (std::abs(smallest) < 1e-6 * std::abs(largest)) return std::nullopt;
  const std::int64_t negative =
      std::ranges::count_if(eigenvalues, [](double lambda) { return lambda < 0; });
  return Inertia{matrix.n() - negative, negative, 0};
}

TEST(Factorisation, InertiaDoesNotDependOnTheScalingOfTheMatrix) {
  int rescaled = 0;
  for (unsigned seed = 0; seed < 32; ++seed) {
    SCOPED_TRACE(seed);
    const auto [matrix, unscaled] = badly_scaled_saddle(100, 40, 16, seed);
    const std::optional<Inertia> inertia = clear_inertia(unscaled);
    if (!inertia) continue;

    TivakSolver solver;
    ASSERT_THAT(solver.factor(matrix, *inertia), kSuccess);
    rescaled += solver.counters().factorisation_count > 1 ? 1 : 0;
  }
  EXPECT_GT(rescaled, 2);
}

enum class Dependence { Duplicates, NearbySums, RandomSums };

/// [D Jᵀ; J −δI] for n variables with D definite, and J of n / 2 rows of the identity and three
/// random entries, followed by n / 4 rows that repeat one of them, or sum one and one of the next
/// few, or sum two anywhere. With δ = 0 the matrix is singular.
CscMatrix dependent_saddle(Dependence dependence, int n, unsigned seed, double delta) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> positive(1.0, 3.0);
  const int m = n / 2;
  const int k = n / 4;
  std::vector<std::vector<std::pair<int, double>>> rows(m);
  for (int i = 0; i < m; ++i) {
    rows[i].emplace_back(i, 1.0);
    for (int entry = 0; entry < 3; ++entry) rows[i].emplace_back(rng() % n, normal(rng));
  }
  for (int i = 0; i < k; ++i) {
    const int first = static_cast<int>(rng() % (m - 4));
    std::vector<std::pair<int, double>> row = rows[first];
    if (dependence != Dependence::Duplicates) {
      const int other = dependence == Dependence::NearbySums
                            ? first + 1 + static_cast<int>(rng() % 3)
                            : static_cast<int>(rng() % m);
      row.insert(row.end(), rows[other].begin(), rows[other].end());
    }
    rows.push_back(std::move(row));
  }
  Triplets triplets(n + m + k);
  for (int j = 0; j < n; ++j) triplets.add(j, j, positive(rng));
  for (int i = 0; i < m + k; ++i) {
    for (const auto& [j, value] : rows[i]) triplets.add(n + i, j, value);
    if (delta > 0) triplets.add(n + i, n + i, -delta);
  }
  return triplets.matrix();
}

TEST(Factorisation, ASingularMatrixIsNeverFactoredAsARegularOneUnderAnyScaling) {
  std::mt19937 rng(17);
  int regular_successes = 0;
  for (const Dependence dependence :
       {Dependence::Duplicates, Dependence::NearbySums, Dependence::RandomSums}) {
    for (unsigned seed = 0; seed < 3; ++seed) {
      const CscMatrix singular = dependent_saddle(dependence, 80, seed, 0.0);
      const CscMatrix regular = dependent_saddle(dependence, 80, seed, 1e-3);
      const Inertia truth = singular_inertia(singular);
      ASSERT_EQ(truth.zero, 20);
      const std::optional<Inertia> regular_truth = clear_inertia(regular);
      ASSERT_TRUE(regular_truth);
      for (const ScalingMethod scaling : {ScalingMethod::Auto, ScalingMethod::Mc64,
                                          ScalingMethod::InfNorm, ScalingMethod::Identity}) {
        for (const double spread : {0.0, 8.0, 12.0}) {
          SCOPED_TRACE(fmt::format("{} {} {} {}", static_cast<int>(dependence), seed,
                                   static_cast<int>(scaling), spread));
          TivakSolver solver({.scaling = scaling});
          // Which of the two forms a true answer takes is the factor's; a false one is never given.
          const FactorStatus status = solver.factor(badly_scaled(singular, spread, rng));
          if (std::holds_alternative<Success>(status)) {
            EXPECT_EQ(solver.inertia(), truth);
          } else {
            EXPECT_THAT(status, kSingular);
          }
          TivakSolver twin({.scaling = scaling});
          const FactorStatus regular_status = twin.factor(badly_scaled(regular, spread, rng));
          if (std::holds_alternative<Success>(regular_status)) {
            EXPECT_EQ(twin.inertia(), regular_truth);
            ++regular_successes;
          } else {
            EXPECT_THAT(regular_status, kSingular);
            EXPECT_NE(scaling, ScalingMethod::Auto);
          }
        }
      }
    }
  }
  EXPECT_GT(regular_successes, 60);  // Of 108, all 27 automatic ones among them.
}

// Large enough that fronts break their cascades of delays, and lines of noise arise in them. With
// D definite the negative count is the rank of J, which the identity in its first rows makes m.
TEST(Factorisation, ASingularSaddleWhoseBreakFailsIsFactoredWithItsOwnNegativeCount) {
  using enum AttemptReason;
  constexpr int kVariables = 4000;
  const std::int64_t rows = kVariables / 2;
  for (const Dependence dependence :
       {Dependence::Duplicates, Dependence::NearbySums, Dependence::RandomSums}) {
    SCOPED_TRACE(static_cast<int>(dependence));
    const CscMatrix singular = dependent_saddle(dependence, kVariables, 1, 0.0);
    TivakSolver solver;
    ASSERT_THAT(solver.factor(singular), kSuccess);
    const FactorStats first = *solver.factor_stats();
    EXPECT_EQ(first.inertia.negative, rows);
    EXPECT_GE(first.inertia.zero, kVariables / 4);
    EXPECT_EQ(first.min_pivot, 0.0);
    EXPECT_EQ(first.zero_pivots.total(), first.inertia.zero);
    EXPECT_GT(first.zero_pivots.noise, 0);
    // The first attempt stops at its first line of noise, which equilibration may have made: the
    // matching's scaling judges rounding, or where no matching is perfect, equilibration does,
    // and refinement proves the count.
    ASSERT_GE(first.attempts.size(), 2U);
    EXPECT_EQ(first.attempts.front(), (AttemptRecord{First, ScalingMethod::InfNorm}));
    EXPECT_THAT(first.attempts.back().reason, testing::AnyOf(Matching, RoundingAsZero));
    // A system that has a solution is solved.
    Values rhs(singular.n());
    singular.mul_vec(Values(singular.n(), 1.0), rhs);
    Values x = rhs;
    ASSERT_TRUE(solver.solve(singular, x));
    Values residual(singular.n());
    singular.mul_vec(x, residual);
    EXPECT_THAT(residual, velkin::test::all_near(rhs, 1e-10 * std::ranges::max(rhs)));

    // The same values again start where this call ended.
    ASSERT_THAT(solver.factor(singular), kSuccess);
    EXPECT_EQ(solver.factor_stats()->attempts, std::vector{first.attempts.back()});
    EXPECT_EQ(solver.inertia(), first.inertia);

    // The regular twin has no line of noise, and its factor is made as it always was.
    TivakSolver twin;
    ASSERT_THAT(twin.factor(dependent_saddle(dependence, kVariables, 1, 1e-6)), kSuccess);
    const FactorStats twin_stats = *twin.factor_stats();
    EXPECT_EQ(twin_stats.zero_pivots, ZeroPivots{});
    EXPECT_EQ(twin_stats.inertia.negative, rows + kVariables / 4);
    for (const AttemptRecord& attempt : twin_stats.attempts) {
      EXPECT_NE(attempt.reason, RoundingAsZero);
    }
  }
}

// The analysis of a pattern matches the values of its first call, and the same values give the same
// matching: a call that tries the matching's scaling makes one matching, whatever it starts from.
TEST(Factorisation, ACallMatchesItsValuesOnce) {
  using enum AttemptReason;
  const auto matchings_made = [](TivakSolver& solver, const CscMatrix& matrix) {
    const velkin::test::ScopedEnvironment trace("TIVAK_MC64_TRACE", "on");
    testing::internal::CaptureStderr();
    EXPECT_THAT(solver.factor(matrix), kFactored);
    return std::ranges::count(testing::internal::GetCapturedStderr(), '\n');
  };
  // Rows of many sizes, which equilibration balances, may be why a line looks like noise.
  std::mt19937 rng(5);
  CscMatrix singular = badly_scaled(dependent_saddle(Dependence::RandomSums, 4000, 1, 0.0), 4, rng);
  TivakSolver optimiser({.keep_singular_factor = false});
  for (const char* call : {"first, analysed", "later, of other values"}) {
    SCOPED_TRACE(call);
    EXPECT_EQ(matchings_made(optimiser, singular), 1);
    // Equilibration may have made the line of noise that stopped the first attempt; the line that
    // stops the matching's shows the matrix singular.
    EXPECT_THAT(optimiser.attempts(),
                testing::ElementsAre(AttemptRecord{First, ScalingMethod::InfNorm},
                                     AttemptRecord{Matching, ScalingMethod::Mc64}));
    for (double& value : singular.values()) value *= 2.0;
  }

  // More rows than variables, which no matching pairs whole: the analysis's matching of these
  // values shows it, and judging rounding counts the zero pivots on that alone.
  TivakSolver solver;
  const CscMatrix overdetermined = overdetermined_saddle(100, 140, 1);
  EXPECT_EQ(matchings_made(solver, overdetermined), 1);
  EXPECT_THAT(solver.attempts(),
              testing::ElementsAre(AttemptRecord{First, ScalingMethod::InfNorm},
                                   AttemptRecord{RoundingAsZero, ScalingMethod::InfNorm}));
  const Values eigenvalues = velkin::test::symmetric_eigenvalues(full(overdetermined));
  EXPECT_EQ(solver.inertia()->negative,
            std::ranges::count_if(eigenvalues, [](double lambda) { return lambda < -1e-8; }));
}

// With D definite and -δ on the rows the matrix is quasi-definite, of inertia (n, rows, 0) for any
// J: its dependent rows give pivots of about -δ, which are pivots, however small, and never noise.
TEST(Factorisation, ARegularisedSaddleWithDependentRowsIsRegular) {
  constexpr int kVariables = 2000;
  const Inertia inertia{kVariables, kVariables / 2 + kVariables / 4, 0};
  for (const bool keeps : {false, true}) {
    for (const Dependence dependence :
         {Dependence::Duplicates, Dependence::NearbySums, Dependence::RandomSums}) {
      for (const double delta : {1e-8, 1e-11}) {
        SCOPED_TRACE(testing::Message()
                     << keeps << " " << static_cast<int>(dependence) << " " << delta);
        TivakSolver solver({.keep_singular_factor = keeps});
        EXPECT_THAT(solver.factor(dependent_saddle(dependence, kVariables, 2, delta), inertia),
                    kSuccess);
      }
    }
  }
}

// Growth, breaks, lines of noise and a scaling that makes zero pivots, for both kinds of caller.
TEST(Factorisation, NoCallMakesMoreThanTheMostFactorisations) {
  std::vector<CscMatrix> matrices = {matrix_with_pivot_growth(false),
                                     matrix_with_pivot_growth(true), redundant_saddle(40)};
  for (const Dependence dependence :
       {Dependence::Duplicates, Dependence::NearbySums, Dependence::RandomSums}) {
    matrices.push_back(dependent_saddle(dependence, 2000, 1, 0.0));
  }
  for (unsigned seed = 0; seed < 4; ++seed) {
    matrices.push_back(badly_scaled_saddle(100, 40, 16, seed).first);
    matrices.push_back(badly_scaled_saddle(100, 40, 16, seed).second);
    matrices.push_back(random_saddle(400, 160, 8, seed));
  }
  std::size_t longest = 0;
  for (const auto& [keeps, nemin] : {std::pair{true, 16}, {true, 2}, {false, 16}, {false, 2}}) {
    SolverSettings settings = settings_from_environment();
    settings.keep_singular_factor = keeps;
    settings.analysis.nemin = nemin;
    for (const CscMatrix& matrix : matrices) {
      TivakSolver solver(settings);
      for (int call = 0; call < 2; ++call) {
        ASSERT_THAT(solver.factor(matrix), testing::Not(VariantWith<FatalError>(testing::_)));
        EXPECT_LE(std::ssize(solver.attempts()), kMaxFactorisations);
        // Each attempt of a call has a reason of its own.
        std::set<AttemptReason> reasons;
        for (const AttemptRecord& attempt : solver.attempts()) reasons.insert(attempt.reason);
        EXPECT_EQ(reasons.size(), solver.attempts().size());
        longest = std::max(longest, solver.attempts().size());
      }
    }
  }
  EXPECT_GE(longest, 2U);
}

TEST(Factorisation, ASingularMatrixShowsNothingAboutTheScalingOfOthersOfItsPattern) {
  constexpr int kConstraints = 40;
  const CscMatrix dependent_rows = redundant_saddle(kConstraints);
  // A row of zeros, which the matching does not see, leaves it imperfect.
  CscMatrix zero_row = dependent_rows;
  const int first_row = 2 * kConstraints + 1;  // The first after the variables.
  for (int k = 0; k < zero_row.nnz(); ++k) {
    if (zero_row.pattern().row_idx[k] == first_row) zero_row.values()[k] = 0.0;
  }
  // Non-singular matrices of the pattern, badly scaled, with their inertia.
  std::vector<std::pair<CscMatrix, Inertia>> others;
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> size(0.5, 2.0);
  for (int k = 0; k < 40; ++k) {
    CscMatrix unscaled = dependent_rows;
    for (double& value : unscaled.values()) value = rng() % 2 == 0 ? size(rng) : -size(rng);
    CscMatrix matrix = badly_scaled(unscaled, 16, rng);
    if (const auto inertia = clear_inertia(unscaled))
      others.emplace_back(std::move(matrix), *inertia);
  }

  for (const auto& [name, singular] :
       {std::pair("dependent rows", dependent_rows), {"a row of zeros", zero_row}}) {
    SCOPED_TRACE(name);
    TivakSolver solver;
    ASSERT_THAT(solver.factor(singular), kFactored);
    ASSERT_GT(solver.inertia()->zero, 0);
    int rescaled = 0;
    for (const auto& [matrix, inertia] : others) {
      const std::int64_t before = solver.counters().factorisation_count;
      EXPECT_THAT(solver.factor(matrix, inertia), kSuccess);
      rescaled += solver.counters().factorisation_count - before > 1 ? 1 : 0;
    }
    EXPECT_GT(rescaled, 1);
  }
}

TEST(Factorisation, ASingularMatrixWhosePivotsGrowShowsNothingAboutOthersOfItsPattern) {
  constexpr int kVariables = 800;
  const auto [matrix, unscaled] = badly_scaled_saddle(kVariables, 300, 12, 3);
  // Without its Hessian the matrix is singular, and no threshold keeps its pivots from growing.
  CscMatrix singular = unscaled;
  for (int k = 0; k < singular.nnz(); ++k) {
    if (singular.pattern().row_idx[k] < kVariables) singular.values()[k] = 0.0;
  }
  std::mt19937 rng(103);
  singular = badly_scaled(singular, 12, rng);
  const Values b = random_values(rng, matrix.n());
  const auto solution = [&](TivakSolver& solver, const CscMatrix& scaled) {
    Values x = b;
    EXPECT_TRUE(solver.solve(scaled, x));
    return x;
  };

  // A new matrix of the pattern gets the factor that it would get on its own, bit for bit.
  TivakSolver solver(settings_from_environment());
  ASSERT_THAT(solver.factor(singular), kFactored);
  ASSERT_GE(solver.counters().factorisation_count, 3);  // The stricter threshold failed as well.
  for (int scaling = 0; scaling < 8; ++scaling) {
    SCOPED_TRACE(scaling);
    const CscMatrix other = badly_scaled(unscaled, 12, rng);
    TivakSolver fresh(settings_from_environment());
    ASSERT_THAT(fresh.factor(other), kSuccess);
    ASSERT_THAT(solver.factor(other), kSuccess);
    EXPECT_EQ(solver.inertia(), fresh.inertia());
    EXPECT_EQ(solution(solver, other), solution(fresh, other));
  }
}

TEST(Factorisation, ZeroPivotsOfASingularMatrixKeepTheirFactorAndAreNotRetried) {
  const CscMatrix matrix = redundant_saddle(40);
  TivakSolver solver;
  TivakSolver equilibrated({.scaling = ScalingMethod::InfNorm});
  ASSERT_THAT(solver.factor(matrix), kFactored);
  ASSERT_THAT(equilibrated.factor(matrix), kFactored);
  ASSERT_GT(solver.inertia()->zero, 0);
  ASSERT_GT(solver.counters().factorisation_count, 1);  // The matching scaling was tried.
  EXPECT_EQ(solver.inertia(), equilibrated.inertia());

  const std::int64_t before = solver.counters().factorisation_count;
  ASSERT_THAT(solver.factor(matrix), kFactored);
  EXPECT_EQ(solver.counters().factorisation_count - before, 1);
}

TEST(Factorisation, LongChainsAndDenseRowsCostNeitherStackNorSquareWork) {
  constexpr int kSize = 100'000;
  Triplets chain(kSize);
  for (int i = 0; i < kSize; ++i) {
    chain.add(i, i, i % 2 == 0 ? 3.0 : -3.0);
    if (i > 0) chain.add(i, i - 1, 1.0);
  }
  for (const auto& [matrix, negative] :
       {std::pair{chain.matrix(), kSize / 2}, {arrow(Values(kSize, 1.0)), 1}}) {
    TivakSolver solver({.ordering = OrderingMethod::Amd});
    ASSERT_THAT(solver.factor(matrix, Inertia{matrix.n() - negative, negative, 0}), kSuccess);
    EXPECT_LT(solve_error(solver, matrix), 1e-10);
    EXPECT_LT(solver.factor_stats()->fill_ratio, 10.0);
  }
}

TEST(Factorisation, QuasiDefiniteModeNeverPivots) {
  TivakSolver solver({.sqd_mode = true});
  CscMatrix matrix = random_symmetric(80, 4, 1.0, 2);
  for (int j = 0; j < 80; ++j) matrix.values()[matrix.pattern().col_ptr[j]] = j < 50 ? 12.0 : -12.0;
  ASSERT_THAT(solver.factor(matrix, Inertia{50, 30, 0}), kSuccess);
  EXPECT_LT(reconstruction_error(matrix, *solver.stored_factor()), 1e-14);
  EXPECT_EQ(to_string(solver.factor(from_lower_rows({{0}, {1, 0}}))),
            "FatalError(SqdContractViolated { column: 0, pivot: 0 })");
}

TEST(PathChoice, FollowsOrderDensityAndNorm) {
  EXPECT_FALSE(takes_dense_path(0, 0));
  EXPECT_TRUE(takes_dense_path(16, 0));
  EXPECT_TRUE(takes_dense_path(17, 39));
  EXPECT_FALSE(takes_dense_path(17, 38));
  EXPECT_FALSE(takes_dense_path(129, 8385));

  EXPECT_EQ(scaled_infinity_norm(from_lower_rows({{1}, {-2, 3}, {0, 4, 0}}), Values{1, 2, 1}),
            24.0);
}

TEST(ZeroPivotTolerances, FollowTheNormAndThePolicy) {
  NumericSettings counted;
  size_zero_pivot_tolerances(counted, 1e6, 10'000);
  EXPECT_EQ(counted.dense.small_pivot_tol, 1e8 * 0x1p-52);
  EXPECT_EQ(counted.dense.noise_tol, 1e6 * 0x1p-52);
  // A dense row's norm does not make the raise, or the null columns, any larger.
  EXPECT_EQ(counted.dense.zero_shift, 1e-6);
  EXPECT_EQ(counted.null_column_tol, 1e-10);
  EXPECT_EQ(counted.dense.rounding_shift, 0.0);

  const NumericSettings judging = judging_rounding(counted);
  EXPECT_EQ(judging.dense.rounding_shift, judging.dense.zero_shift);
  EXPECT_GT(judging.dense.rounding(1.0), 0.0);

  NumericSettings failing{.dense = {.singular_policy = SingularPivotPolicy::Fail}};
  size_zero_pivot_tolerances(failing, 1e6, 10'000);
  EXPECT_EQ(failing.dense.small_pivot_tol, 0x1p-52);
  EXPECT_EQ(failing.dense.zero_shift, 0.0);
  EXPECT_EQ(judging_rounding(failing).dense.rounding_shift, 0.0);
}

}  // namespace
}  // namespace tivak::test
