/*
 * Factors a small dense symmetric matrix with matching row and column swaps, and solves with the
 * result. `factor` eliminates on its own copy, whose trailing block is at each step the Schur
 * complement of the pivots already taken, and counts negative eigenvalues from those pivots.
 * `solve` then applies the permutation, L, D and Lᵀ in turn, and knows a 2x2 block of D by its
 * nonzero `below_` entry alone.
 */
#include "qp/dense_ldlt.hpp"

#include <cmath>
#include <numeric>
#include <utility>

namespace velkin {
namespace {

/// Bunch and Kaufman's threshold, which bounds the growth of the entries by 2.57 a step.
const double kBunchKaufmanAlpha = (1.0 + std::sqrt(17.0)) / 8.0;

void swap_symmetric(std::vector<std::vector<double>>& a, int i, int j) {
  if (i == j) return;
  std::swap(a[i], a[j]);
  for (std::vector<double>& row : a) std::swap(row[i], row[j]);
}

}  // namespace

std::optional<DenseLdlt> DenseLdlt::factor(std::vector<std::vector<double>> a,
                                           std::span<const double> scale, double pivot_floor) {
  const int dim = static_cast<int>(a.size());
  DenseLdlt f(dim);
  std::iota(f.order_.begin(), f.order_.end(), 0);
  std::vector<double> floor(dim);
  for (int i = 0; i < dim; ++i) floor[i] = pivot_floor * scale[i];

  for (int k = 0; k < dim;) {
    int far = k;  // The row of the largest entry below the diagonal in column k.
    double column_max = 0.0;
    for (int i = k + 1; i < dim; ++i) {
      if (std::abs(a[i][k]) > column_max) column_max = std::abs(a[i][k]), far = i;
    }
    const double diagonal = std::abs(a[k][k]);
    int size = 1;
    int brought = k;
    // A small diagonal is kept only if the growth it causes stays bounded; otherwise the diagonal
    // of row `far` is tried, and failing that the two rows form a 2x2 pivot. For [0 1; 1 0], 0 <
    // 0.64·1, and both later tests compare 0 with 0.64, so the pair is taken whole.
    if (diagonal < kBunchKaufmanAlpha * column_max) {
      double row_max = 0.0;
      for (int j = k; j < dim; ++j) {
        if (j != far) row_max = std::max(row_max, std::abs(a[far][j]));
      }
      if (diagonal * row_max >= kBunchKaufmanAlpha * column_max * column_max) {
        brought = k;
      } else if (std::abs(a[far][far]) >= kBunchKaufmanAlpha * row_max) {
        brought = far;
      } else {
        size = 2;
        brought = far;
      }
    }
    const int target = k + size - 1;
    swap_symmetric(a, target, brought);
    // Only the columns of L before k are filled yet, so they are what must follow the swap.
    for (int j = 0; j < k; ++j) std::swap(f.l_[target][j], f.l_[brought][j]);
    std::swap(f.order_[target], f.order_[brought]);
    std::swap(floor[target], floor[brought]);

    if (size == 1) {
      const double d = a[k][k];
      // The negated comparison also turns down a NaN pivot.
      if (!(std::abs(d) > floor[k])) return std::nullopt;
      f.negative_ += d < 0.0 ? 1 : 0;
      f.diagonal_[k] = d;
      f.l_[k][k] = 1.0;
      for (int i = k + 1; i < dim; ++i) f.l_[i][k] = a[i][k] / d;
      for (int i = k + 1; i < dim; ++i) {
        for (int j = k + 1; j < dim; ++j) a[i][j] -= f.l_[i][k] * a[k][j];
      }
    } else {
      const double p = a[k][k], q = a[k + 1][k], r = a[k + 1][k + 1];
      const double det = p * r - q * q;
      if (!(std::abs(det) > floor[k] * floor[k + 1])) return std::nullopt;
      // A negative determinant means one eigenvalue of each sign; a positive one means equal
      // signs, which the trace p + r tells.
      f.negative_ += det < 0.0 ? 1 : (p + r < 0.0 ? 2 : 0);
      f.diagonal_[k] = p;
      f.diagonal_[k + 1] = r;
      // Never 0 here: |q| is `column_max`, which had to exceed a nonnegative number to reach this
      // branch.
      f.below_[k] = q;
      f.l_[k][k] = f.l_[k + 1][k + 1] = 1.0;
      for (int i = k + 2; i < dim; ++i) {
        f.l_[i][k] = (a[i][k] * r - a[i][k + 1] * q) / det;
        f.l_[i][k + 1] = (a[i][k + 1] * p - a[i][k] * q) / det;
      }
      for (int i = k + 2; i < dim; ++i) {
        for (int j = k + 2; j < dim; ++j) {
          a[i][j] -= f.l_[i][k] * a[k][j] + f.l_[i][k + 1] * a[k + 1][j];
        }
      }
    }
    k += size;
  }
  return f;
}

void DenseLdlt::solve(std::span<double> b) const {
  const int dim = static_cast<int>(order_.size());
  std::vector<double> c(dim);
  for (int i = 0; i < dim; ++i) c[i] = b[order_[i]];
  for (int k = 0; k < dim; ++k) {
    // Inside a 2x2 block l_[k + 1][k] is still 0, so its two unknowns stay uncoupled until D is
    // applied.
    for (int i = k + 1; i < dim; ++i) c[i] -= l_[i][k] * c[k];
  }
  for (int k = 0; k < dim; ++k) {
    if (k + 1 < dim && below_[k] != 0.0) {
      const double p = diagonal_[k], q = below_[k], r = diagonal_[k + 1];
      const double det = p * r - q * q;
      const double first = c[k], second = c[k + 1];
      c[k] = (r * first - q * second) / det;
      c[k + 1] = (p * second - q * first) / det;
      ++k;
    } else {
      c[k] /= diagonal_[k];
    }
  }
  for (int k = dim - 1; k >= 0; --k) {
    for (int i = k + 1; i < dim; ++i) c[k] -= l_[i][k] * c[i];
  }
  for (int i = 0; i < dim; ++i) b[order_[i]] = c[i];
}

}  // namespace velkin
