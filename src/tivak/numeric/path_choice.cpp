#include "tivak/numeric/path_choice.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/numeric.hpp"
#include "tivak/sparse/column_ranges.hpp"

namespace tivak {
namespace {

constexpr int kAlwaysDenseOrder = 16;
constexpr int kMaxDenseOrder = 128;
constexpr int kDenseShareDivisor = 4;  // A quarter of the triangle is stored.

constexpr std::uint64_t kDefaultMinParallelWork = 10'000'000;
constexpr int kMinParallelSupernodes = 32;
constexpr int kMinSharedFrontOrder = 400;

}  // namespace

bool takes_dense_path(int n, int nnz) {
  return n > 0 && (n <= kAlwaysDenseOrder ||
                   (n <= kMaxDenseOrder && kDenseShareDivisor * nnz >= n * (n + 1) / 2));
}

bool worth_threads(const FrontPlan& plan, std::optional<std::uint64_t> min_work) {
  const SupernodeTree& tree = plan.tree();
  double work = 0.0;
  bool branches = false;
  bool has_large_front = false;
  for (int s = 0; s < tree.size(); ++s) {
    work += static_cast<double>(tree[s].ncols) * tree[s].nrow * tree[s].nrow;
    branches |= tree.children[s].size() > 1;
    has_large_front |= plan.order(s) >= kMinSharedFrontOrder;
  }
  return work >= static_cast<double>(min_work.value_or(kDefaultMinParallelWork)) &&
         (has_large_front || (branches && tree.size() >= kMinParallelSupernodes));
}

double scaled_infinity_norm(const CscMatrix& matrix, std::span<const double> factors,
                            const Sharing& sharing) {
  const Pattern& pattern = matrix.pattern();
  const std::span<const double> values = matrix.values();
  const auto magnitude = [&](int k, int i, int j) {
    return std::abs(factors[j] * values[k] * factors[i]);
  };
  ColumnRanges ranges(pattern, sharing);
  std::vector<double> left_of_diagonal(matrix.n(), 0.0);
  std::vector<double> norms(ranges.size(), 0.0);
  if (ranges.size() > 1) ranges.list_crossings();
  ranges.for_each([&](int range) {
    for (const auto [k, j] : ranges.crossings(range)) {
      const int i = pattern.row_idx[k];
      left_of_diagonal[i] += magnitude(k, i, j);
    }
    double norm = 0.0;
    for (int j = ranges.begin(range); j < ranges.end(range); ++j) {
      double sum = left_of_diagonal[j];
      const int crossing = ranges.first_crossing(j, range);
      for (int k = pattern.col_ptr[j]; k < pattern.col_ptr[j + 1]; ++k) {
        const int i = pattern.row_idx[k];
        const double term = magnitude(k, i, j);
        if (k < crossing) left_of_diagonal[i] += term;
        sum += term;
      }
      norm = std::max(norm, sum);
    }
    norms[range] = norm;
  });
  return std::ranges::max(norms);
}

DensePivotSettings adapt_pivot_tolerance(DensePivotSettings settings, double norm, int n) {
  if (settings.singular_policy != SingularPivotPolicy::Fail) {
    const double noise = norm * std::sqrt(n) * velkin::kEpsilon;
    settings.small_pivot_tol = std::max(settings.small_pivot_tol, noise);
    // Below one rounding error of the matrix's scale, no entry can be told from zero.
    settings.noise_tol = norm * velkin::kEpsilon;
  }
  return settings;
}

}  // namespace tivak
