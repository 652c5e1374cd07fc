#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "linalg/cache.hpp"

namespace velkin {

class DenseVector;
class MultiVectorMatrix;

/// The entries of a small dense matrix, column by column; zero at first.
class DenseStorage {
 public:
  [[nodiscard]] int n_rows() const { return n_rows_; }
  [[nodiscard]] int n_cols() const { return n_cols_; }
  [[nodiscard]] Tag tag() const { return cache_.tag.tag(); }
  [[nodiscard]] const MatrixCache& cache() const { return cache_; }
  /// Whether the values have been computed.
  [[nodiscard]] bool initialized() const { return initialized_; }

  [[nodiscard]] double operator()(int row, int col) const { return values_[index(row, col)]; }
  [[nodiscard]] std::span<const double> values() const { return values_; }
  [[nodiscard]] std::span<const double> column(int col) const {
    return values().subspan(index(0, col), n_rows_);
  }

  /// Write access. Each call renews the tag and marks the matrix initialised.
  [[nodiscard]] std::span<double> values_mut();
  [[nodiscard]] std::span<double> column_mut(int col) {
    return values_mut().subspan(index(0, col), n_rows_);
  }
  [[nodiscard]] double& entry_mut(int row, int col) { return values_mut()[index(row, col)]; }

 protected:
  DenseStorage(int n_rows, int n_cols);

  [[nodiscard]] std::size_t index(int row, int col) const {
    return row + static_cast<std::size_t>(col) * n_rows_;
  }
  void mark_changed(bool initialized);

 private:
  int n_rows_;
  int n_cols_;
  std::vector<double> values_;
  MatrixCache cache_;
  bool initialized_ = false;
};

/// A small symmetric matrix. Only the lower triangle is written and read.
class DenseSymMatrix : public DenseStorage {
 public:
  explicit DenseSymMatrix(int dim) : DenseStorage(dim, dim) {}

  [[nodiscard]] int dim() const { return n_rows(); }

  void set_identity();
  /// self ← alpha·leftᵀ·right + beta·self. With beta = 0, self is not read.
  void high_rank_update_transpose(const MultiVectorMatrix& left, const MultiVectorMatrix& right,
                                  double alpha, double beta);
};

/// A small general matrix, which can also hold a Cholesky factor L.
class DenseGenMatrix : public DenseStorage {
 public:
  DenseGenMatrix(int n_rows, int n_cols) : DenseStorage(n_rows, n_cols) {}

  /// Becomes the lower triangular L with L·Lᵀ = a. False when a pivot is not positive and finite.
  [[nodiscard]] bool compute_cholesky_factor(const DenseSymMatrix& a);
  /// b ← (L·Lᵀ)⁻¹·b.
  void cholesky_solve_vector(DenseVector& b) const;
  void cholesky_solve_matrix(DenseGenMatrix& b) const;

 private:
  void cholesky_solve(std::span<double> b) const;
};

}  // namespace velkin
