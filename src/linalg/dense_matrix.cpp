/*
 * Stores small dense matrices by column, and factors and solves with them. Writers go through
 * `values_mut`, which renews the tag before the entries change. `compute_cholesky_factor` reads a
 * symmetric matrix's lower triangle, and the solves need a factor for which it returned true.
 */
#include "linalg/dense_matrix.hpp"

#include <algorithm>
#include <cmath>

#include "common/error.hpp"
#include "linalg/dense_vector.hpp"
#include "linalg/multi_vector_matrix.hpp"

namespace velkin {

DenseStorage::DenseStorage(int n_rows, int n_cols) : n_rows_(n_rows), n_cols_(n_cols) {
  require(n_rows >= 0 && n_cols >= 0, "dense matrix: negative dimension in {} × {}", n_rows,
          n_cols);
  // The index one past the last column equals the entry count: 6 for 3 × 2.
  values_.resize(index(0, n_cols));
}

std::span<double> DenseStorage::values_mut() {
  mark_changed(/*initialized=*/true);
  return values_;
}

void DenseStorage::mark_changed(bool initialized) {
  initialized_ = initialized;
  cache_.tag.renew();
}

void DenseSymMatrix::set_identity() {
  const auto entries = values_mut();
  for (int col = 0; col < dim(); ++col) {
    for (int row = col; row < dim(); ++row) entries[index(row, col)] = row == col ? 1.0 : 0.0;
  }
}

void DenseSymMatrix::high_rank_update_transpose(const MultiVectorMatrix& left,
                                                const MultiVectorMatrix& right, double alpha,
                                                double beta) {
  const auto entries = values_mut();
  for (int col = 0; col < dim(); ++col) {
    for (int row = col; row < dim(); ++row) {
      // Only the lower triangle is computed, so the product itself must be symmetric.
      const double update = alpha * left.col(row)->dot(*right.col(col));
      double& entry = entries[index(row, col)];
      // Skipping the old entry matters because 0 times NaN is still NaN.
      entry = beta == 0.0 ? update : update + beta * entry;
    }
  }
}

bool DenseGenMatrix::compute_cholesky_factor(const DenseSymMatrix& a) {
  const int n = a.dim();
  require(n_rows() == n && n_cols() == n,
          "DenseGenMatrix: a factor of order {} does not fit {} × {}", n, n_rows(), n_cols());
  const auto factor = values_mut();
  std::fill(factor.begin(), factor.end(), 0.0);
  // Needs all columns before `col` finished. For a = [4 2; 2 5], the first column is 2, 1, the
  // next pivot is 5 − 1·1 = 4, and its root is 2.
  const auto reduced_entry = [&](int row, int col) {
    double entry = a(row, col);
    for (int k = 0; k < col; ++k) entry -= factor[index(row, k)] * factor[index(col, k)];
    return entry;
  };
  for (int col = 0; col < n; ++col) {
    const double pivot = reduced_entry(col, col);
    if (!std::isfinite(pivot) || pivot <= 0.0) {
      // The factor is only partly filled, so it is marked as not computed.
      mark_changed(/*initialized=*/false);
      return false;
    }
    const double root = std::sqrt(pivot);
    factor[index(col, col)] = root;
    for (int row = col + 1; row < n; ++row)
      factor[index(row, col)] = reduced_entry(row, col) / root;
  }
  return true;
}

void DenseGenMatrix::cholesky_solve(std::span<double> b) const {
  const DenseGenMatrix& factor = *this;
  const int n = n_rows();
  require(n_cols() == n && std::ssize(b) == n,
          "DenseGenMatrix: a {} × {} factor cannot solve for {} unknowns", n, n_cols(), b.size());
  // Solves L·y = b in place, from the top down.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) b[i] -= factor(i, j) * b[j];
    b[i] /= factor(i, i);
  }
  // Solves Lᵀ·x = y from the bottom up; swapped indices read L as its transpose.
  for (int i = n - 1; i >= 0; --i) {
    for (int j = i + 1; j < n; ++j) b[i] -= factor(j, i) * b[j];
    b[i] /= factor(i, i);
  }
}

void DenseGenMatrix::cholesky_solve_vector(DenseVector& b) const { cholesky_solve(b.values_mut()); }

void DenseGenMatrix::cholesky_solve_matrix(DenseGenMatrix& b) const {
  for (int col = 0; col < b.n_cols(); ++col) cholesky_solve(b.column_mut(col));
}

}  // namespace velkin
