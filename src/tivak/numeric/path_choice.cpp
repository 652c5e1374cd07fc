#include "tivak/numeric/path_choice.hpp"

#include <algorithm>
#include <array>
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

/// Columns whose row sums a dense block forms side by side: independent sums in flight.
constexpr int kInterleaved = 4;
/// Up to this order the row sums go straight over the entries: sharing them out costs more than
/// the few entries of such a matrix.
constexpr int kMaxDirectOrder = 32;

/// The columns j … j + 3 hold every row from their diagonals to one last row, in this range.
bool is_dense_block(const Pattern& pattern, const ColumnRanges& ranges, int j, int range) {
  if (pattern.col_ptr[j + 1] == pattern.col_ptr[j]) return false;
  const int last = pattern.row_idx[pattern.col_ptr[j + 1] - 1];
  for (int c = j; c < j + kInterleaved; ++c) {
    const int begin = pattern.col_ptr[c];
    const int end = pattern.col_ptr[c + 1];
    if (begin == end || end - begin != last - c + 1 || pattern.row_idx[begin] != c ||
        pattern.row_idx[end - 1] != last || ranges.first_crossing(c, range) != end) {
      return false;
    }
  }
  return true;
}

/// `norm` raised by the row sums of the columns j … j + 3 of a dense block, each added up in the
/// order of a column at a time, which leaves `left` as that would. The four columns go down their
/// shared rows together, so that four sums are in flight at once.
double dense_block_norm(const Pattern& pattern, std::span<const double> values,
                        std::span<const double> factors, int j, std::vector<double>& left,
                        double norm) {
  constexpr int kWidth = kInterleaved;
  const double* column[kWidth];
  double sum[kWidth];
  for (int c = 0; c < kWidth; ++c) column[c] = values.data() + pattern.col_ptr[j + c] - (j + c);
  const int end = pattern.row_idx[pattern.col_ptr[j + 1] - 1] + 1;
  const auto term = [&](int i, int c) {
    return std::abs(factors[j + c] * column[c][i] * factors[i]);
  };
  // The rows of the block's own diagonals, a column at a time.
  for (int c = 0; c < kWidth; ++c) {
    sum[c] = left[j + c];
    for (int i = j + c; i < j + kWidth; ++i) {
      const double t = term(i, c);
      left[i] += t;
      sum[c] += t;
    }
  }
  for (int i = j + kWidth; i < end; ++i) {
    double row = left[i];
    for (int c = 0; c < kWidth; ++c) {
      const double t = term(i, c);
      row += t;
      sum[c] += t;
    }
    left[i] = row;
  }
  // In the order of the columns, as std::max passes over a NaN only as its second argument.
  for (const double column_sum : sum) norm = std::max(norm, column_sum);
  return norm;
}

/// `scaled_infinity_norm` of a matrix of order at most kMaxDirectOrder, on this thread: each row
/// sum is added up in the order of the columns, as there.
double scaled_infinity_norm_direct(const CscMatrix& matrix, std::span<const double> factors) {
  const Pattern& pattern = matrix.pattern();
  const std::span<const double> values = matrix.values();
  // What the rows have gathered from the columns before their diagonals.
  std::array<double, kMaxDirectOrder> left{};
  double norm = 0.0;
  for (int j = 0; j < matrix.n(); ++j) {
    double sum = left[j];
    for (int k = pattern.col_ptr[j]; k < pattern.col_ptr[j + 1]; ++k) {
      const int i = pattern.row_idx[k];
      const double term = std::abs(factors[j] * values[k] * factors[i]);
      left[i] += term;
      sum += term;
    }
    norm = std::max(norm, sum);
  }
  return norm;
}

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
  if (matrix.n() <= kMaxDirectOrder) return scaled_infinity_norm_direct(matrix, factors);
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
      if (j + kInterleaved <= ranges.end(range) && is_dense_block(pattern, ranges, j, range)) {
        norm = dense_block_norm(pattern, values, factors, j, left_of_diagonal, norm);
        j += kInterleaved - 1;
        continue;
      }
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

}  // namespace tivak
