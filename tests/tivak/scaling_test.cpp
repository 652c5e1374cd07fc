#include "tivak/scaling/scaling.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <thread>
#include <vector>

#include "common/numeric.hpp"
#include "support/scoped_environment.hpp"
#include "support/sparse_matrices.hpp"
#include "tivak/numeric/path_choice.hpp"
#include "tivak/scaling/value_bounds.hpp"
#include "tivak/sparse/column_ranges.hpp"

namespace tivak::test {
namespace {

Values scaled_row_maxima(const CscMatrix& matrix, const Values& s) {
  const FullMatrix a = full(matrix);
  Values maxima(matrix.n(), 0.0);
  for (int i = 0; i < matrix.n(); ++i) {
    for (int j = 0; j < matrix.n(); ++j)
      maxima[i] = std::max(maxima[i], std::abs(s[i] * a(i, j) * s[j]));
  }
  return maxima;
}

TEST(InfNormScaling, BringsEveryNonzeroRowNearOne) {
  EXPECT_EQ(infnorm_scaling(diagonal({4.0, -0.25, 0.0})), (Values{0.5, 2.0, 1.0}));
  const CscMatrix matrix = random_symmetric(60, 6, 0.5, 1, 8.0);
  EXPECT_THAT(scaled_row_maxima(matrix, infnorm_scaling(matrix)),
              testing::Each(testing::DoubleNear(1.0, 0.03)));
}

/// Runs each job on a thread of its own.
Sharing on_threads(int threads) {
  return {.threads = threads, .run = [](int count, const std::function<void(int)>& job) {
            std::vector<std::jthread> workers;
            for (int index = 0; index < count; ++index) workers.emplace_back(job, index);
          }};
}

/// Runs the jobs one after another, the last first.
Sharing backwards(int threads) {
  return {.threads = threads, .run = [](int count, const std::function<void(int)>& job) {
            for (int index = count - 1; index >= 0; --index) job(index);
          }};
}

std::vector<std::uint64_t> bits(const Values& values) {
  std::vector<std::uint64_t> result;
  std::ranges::transform(values, std::back_inserter(result),
                         [](double value) { return std::bit_cast<std::uint64_t>(value); });
  return result;
}

/// Ruiz's rounds entry by entry, each magnitude formed as the solver forms it.
Values plain_infnorm_scaling(const CscMatrix& matrix) {
  Values s(matrix.n(), 1.0);
  for (int round = 0; round < 10; ++round) {
    Values maxima(matrix.n(), 0.0);
    matrix.for_each_entry([&](int i, int j, double value) {
      const double magnitude = std::abs(s[i] * value * s[j]);
      maxima[i] = std::max(maxima[i], magnitude);
      maxima[j] = std::max(maxima[j], magnitude);
    });
    bool balanced = true;
    for (int i = 0; i < matrix.n(); ++i) {
      const double largest = maxima[i] == 0.0 ? 1.0 : maxima[i];
      s[i] /= std::sqrt(largest);
      balanced &= std::abs(largest - 1.0) < 1e-8;
    }
    if (balanced) break;
  }
  return s;
}

/// Of order n, with the columns before `dense_columns` full and a few entries in the others; the
/// magnitudes spread over 10^±spread, and the rows in `empty` zero.
CscMatrix spread_matrix(int n, int dense_columns, double spread, std::initializer_list<int> empty,
                        std::mt19937& rng) {
  std::uniform_real_distribution<double> exponent(-spread, spread);
  Triplets triplets(n);
  for (int j = 0; j < n; ++j) {
    for (int i = j; i < n; ++i) {
      if (j < dense_columns || i == j || (i + j) % 7 == 0) {
        const bool zero = std::ranges::count(empty, i) + std::ranges::count(empty, j) > 0;
        triplets.add(i, j, zero ? 0.0 : std::pow(10.0, exponent(rng)) * (rng() % 2 == 0 ? 1 : -1));
      }
    }
  }
  return triplets.matrix();
}

TEST(InfNormScaling, HasTheBitsOfThePlainIterationInDenseAndSparseColumns) {
  std::mt19937 rng(3);
  // Dense columns of every length modulo the vector width, then sparse ones; dense matrices whose
  // factors settle, and one whose factors keep moving apart; small matrices.
  struct {
    const char* name;
    CscMatrix matrix;
  } cases[] = {
      {"mixed", spread_matrix(60, 37, 6, {}, rng)},
      {"dense", spread_matrix(301, 301, 0.5, {}, rng)},
      {"dense with empty rows", spread_matrix(300, 300, 1, {0, 7, 299}, rng)},
      {"dense and graded", spread_matrix(300, 300, 12, {}, rng)},
      {"dense with a NaN", spread_matrix(200, 200, 0.1, {}, rng)},
      // Small enough to be scaled entry by entry, and just too large for that.
      {"small with a NaN", spread_matrix(7, 3, 6, {}, rng)},
      {"small with an empty row", spread_matrix(32, 5, 4, {2}, rng)},
      {"just too large to go entry by entry", spread_matrix(33, 5, 4, {}, rng)},
  };
  // A maximum passes over a NaN.
  cases[4].matrix.values()[1234] = velkin::kNaN;
  cases[5].matrix.values()[3] = velkin::kNaN;
  for (const auto& [name, matrix] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(bits(infnorm_scaling(matrix)), bits(plain_infnorm_scaling(matrix)));
  }
}

TEST(ScaledInfinityNorm, HasTheBitsOfRowSumsInTheOrderOfTheColumns) {
  std::mt19937 rng(4);
  // Dense but for columns without a stored entry, among them the first and the last.
  Triplets gaps(41);
  for (int j = 0; j < 41; ++j) {
    for (int i = j; i < 41 && j % 20 != 0; ++i) gaps.add(i, j, std::ldexp(1.0 + i, -j));
  }
  const CscMatrix matrices[] = {gaps.matrix(), spread_matrix(60, 37, 6, {}, rng),
                                spread_matrix(203, 203, 3, {}, rng),
                                spread_matrix(150, 150, 1, {5, 149}, rng),
                                // Summed entry by entry, and just too large for that.
                                spread_matrix(7, 4, 6, {}, rng), spread_matrix(32, 9, 3, {4}, rng),
                                spread_matrix(33, 9, 3, {}, rng)};
  for (const CscMatrix& matrix : matrices) {
    SCOPED_TRACE(matrix.n());
    const Values s = infnorm_scaling(matrix);
    // Row r gathers |s_c·a_rc·s_r| over its entries (r, c) by ascending c.
    std::vector<Values> rows(matrix.n());
    std::vector<std::vector<int>> row_columns(matrix.n());
    matrix.for_each_entry([&](int i, int j, double value) {
      const double magnitude = std::abs(s[j] * value * s[i]);
      rows[i].push_back(magnitude);
      row_columns[i].push_back(j);
      if (i == j) return;
      rows[j].push_back(magnitude);
      row_columns[j].push_back(i);
    });
    double norm = 0.0;
    for (int r = 0; r < matrix.n(); ++r) {
      std::vector<int> order(rows[r].size());
      std::iota(order.begin(), order.end(), 0);
      std::ranges::sort(order, {}, [&](int e) { return row_columns[r][e]; });
      double sum = 0.0;
      for (const int e : order) sum += rows[r][e];
      norm = std::max(norm, sum);
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(scaled_infinity_norm(matrix, s)),
              std::bit_cast<std::uint64_t>(norm));
  }
}

TEST(InfNormScaling, AndTheScaledNormAreTheSameOnAnyNumberOfThreads) {
  // Rows of every range take entries from columns of all earlier ranges: the dense first column,
  // and random entries far from the diagonal.
  Values diagonal(200'000);
  for (std::size_t i = 0; i < diagonal.size(); ++i) diagonal[i] = std::ldexp(1.0, int(i % 40) - 20);
  const CscMatrix matrices[] = {random_symmetric(60'000, 8, 0.5, 3, 8.0), arrow(diagonal)};
  for (const CscMatrix& matrix : matrices) {
    const Values alone = infnorm_scaling(matrix);
    const double norm = scaled_infinity_norm(matrix, alone);
    for (const Sharing& sharing : {on_threads(3), on_threads(7), backwards(5)}) {
      SCOPED_TRACE(sharing.threads);
      ASSERT_GT(ColumnRanges(matrix.pattern(), sharing).size(), 2);
      EXPECT_EQ(bits(infnorm_scaling(matrix, sharing)), bits(alone));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(scaled_infinity_norm(matrix, alone, sharing)),
                std::bit_cast<std::uint64_t>(norm));
    }
  }
}

/// Matrices that a perfect matching exists for. Grids are full of ties; the random ones have long
/// augmenting paths, and scaled by D in 10^±8 long searches over a wide range of costs.
std::vector<CscMatrix> matchable_matrices() {
  std::vector<CscMatrix> matrices;
  for (int side = 3; side < 6; ++side) matrices.push_back(grid_saddle(side, 2));
  for (unsigned seed = 0; seed < 30; ++seed) {
    std::mt19937 rng(seed);
    matrices.push_back(random_symmetric(2 * seed + 2, 10, 0.3, seed, 6.0));
    matrices.push_back(badly_scaled(random_symmetric(40, 8, 0.7, seed, 2.0), 8.0, rng));
    matrices.push_back(badly_scaled_saddle(30, 10, 8.0, seed).first);
    matrices.push_back(random_saddle(20, 8, 3, seed));
  }
  matrices.push_back(redundant_saddle(20));  // Rows that are multiples of others.
  return matrices;
}

TEST(Matching, DualsProveThatTheProductIsLargest) {
  const std::vector<CscMatrix> matrices = matchable_matrices();
  for (std::size_t k = 0; k < matrices.size(); ++k) {
    SCOPED_TRACE(k);
    const CscMatrix& matrix = matrices[k];
    const FullMatrix a = full(matrix);
    const Mc64Result result = mc64_matching(matrix);
    ASSERT_EQ(result.matched, matrix.n());
    std::vector<int> rows = result.matching;
    std::sort(rows.begin(), rows.end());
    ASSERT_EQ(std::adjacent_find(rows.begin(), rows.end()), rows.end());
    for (int j = 0; j < matrix.n(); ++j) {
      const auto slack = [&](int i) {
        return result.colmax[j] - std::log(std::abs(a(i, j))) - result.u[i] - result.v[j];
      };
      ASSERT_NEAR(slack(result.matching[j]), 0.0, 1e-10);
      for (int i = 0; i < matrix.n(); ++i) ASSERT_GE(slack(i), -1e-10);
    }
    EXPECT_THAT(scaled_row_maxima(matrix, mc64_scaling(result).factors),
                testing::Each(testing::DoubleNear(1.0, 1e-10)));
  }
}

TEST(Matching, LeavesWhatItCannotMatchUnscaled) {
  const ScalingOutcome outcome = *compute_scaling(diagonal({4.0, 0.0}), ScalingMethod::Mc64);
  EXPECT_EQ(outcome.kind, ScalingKind::ImperfectMatching);
  EXPECT_THAT(outcome.factors, velkin::test::all_near({0.5, 1.0}));
  // No row of this one is zero, but five of them compete for one column.
  EXPECT_EQ(compute_scaling(arrow(Values(5, 0.0)), ScalingMethod::Mc64)->unmatched, 4);
}

TEST(Matching, DualsStayFeasibleAmongTheMatchedWhenSearchesFail) {
  for (unsigned seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    const CscMatrix matrix = random_symmetric(300, 2, 0.1, seed, 6.0);
    const Mc64Result result = mc64_matching(matrix);
    ASSERT_LT(result.matched, matrix.n());
    const FullMatrix a = full(matrix);
    for (int j = 0; j < matrix.n(); ++j) {
      if (result.matching[j] == kUnmatched) continue;
      for (int i : result.matching) {
        if (i == kUnmatched) continue;
        ASSERT_GE(result.colmax[j] - std::log(std::abs(a(i, j))) - result.u[i] - result.v[j],
                  -1e-10);
      }
    }
  }
}

TEST(Matching, FailedSearchesDoNotRepeatOneAnother) {
  // Three rows for each link of a chain: every search that fails could walk the whole of it.
  constexpr int kLinks = 100'000;
  Triplets triplets(4 * kLinks + 1);
  for (int row = 0; row < 3 * kLinks; ++row) {
    for (const int j : {row / 3, row / 3 + 1}) triplets.add(kLinks + 1 + row, j, 1.0);
  }
  EXPECT_EQ(mc64_matching(triplets.matrix()).matched, 2 * (kLinks + 1));
}

TEST(Matching, TracesOnlyForTheExactWords) {
  const auto trace_with = [](const char* word) {
    const velkin::test::ScopedEnvironment variable("TIVAK_MC64_TRACE", word);
    testing::internal::CaptureStderr();
    std::ignore = mc64_matching(arrow({1, 2}));
    return testing::internal::GetCapturedStderr();
  };
  EXPECT_THAT(
      trace_with("on"),
      testing::MatchesRegex("\\[tivak mc64] call #[0-9]+ n=3 nnz=4 matching [0-9]+\\.[0-9] ms\n"));
  EXPECT_EQ(trace_with("ON"), "");
}

TEST(AutomaticScaling, TakesTheMatchingOnlyWhereItIsNeededAndSane) {
  const auto arrow_with = [](int size, double outlier) {
    Values entries(size, 1.0);
    entries.back() = outlier;
    return arrow(entries);
  };
  const auto automatic = [](const CscMatrix& a) {
    return *compute_scaling(a, ScalingMethod::Auto);
  };

  const CscMatrix short_column = arrow_with(32, 1e10);
  EXPECT_EQ(automatic(short_column).kind, ScalingKind::Plain);
  EXPECT_EQ(automatic(short_column).factors, infnorm_scaling(short_column));
  EXPECT_EQ(automatic(short_column).method, ScalingMethod::InfNorm);

  const CscMatrix long_column = arrow_with(33, 1e10);
  EXPECT_EQ(automatic(long_column).kind, ScalingKind::Plain);
  EXPECT_EQ(automatic(long_column).factors, mc64_scaling(mc64_matching(long_column)).factors);
  EXPECT_EQ(automatic(long_column).method, ScalingMethod::Mc64);

  for (const auto& [outlier, reason] : {std::pair{10.0, FallbackReason::InfNormAlreadyGood},
                                        {1e40, FallbackReason::MatchingTooWide}}) {
    const CscMatrix matrix = arrow_with(33, outlier);
    EXPECT_THAT(automatic(matrix),
                testing::FieldsAre(infnorm_scaling(matrix), ScalingKind::InfNormFallback, reason, 0,
                                   ScalingMethod::InfNorm));
  }
}

TEST(ValueBounds, CoverTheMaskedColumnsOfTheScaledMatrix) {
  const CscMatrix matrix = from_lower_rows({{1}, {3, 0}, {0.5, 1, -4}});
  const Values factors{2, 1, 1};
  EXPECT_THAT(value_bounds(matrix, factors, diagonal_mask(matrix)),
              testing::FieldsAre(1.5, 1, 4.0, 4.0));
  EXPECT_EQ(scaling_quality(matrix, factors), velkin::kInfinity);
  EXPECT_EQ(refusal(compute_scaling(matrix, ScalingMethod::External, Values{1, 1})),
            "external scaling has length 2 but matrix has n=3");
}

}  // namespace
}  // namespace tivak::test
