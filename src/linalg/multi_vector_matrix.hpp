#pragma once

#include <memory>
#include <span>
#include <vector>

#include "linalg/dense_vector.hpp"

namespace velkin {

class DenseGenMatrix;

struct MultiVectorMatrixSpace {
  int n_cols = 0;
  DenseVectorSpacePtr col_space;

  [[nodiscard]] int n_rows() const { return col_space->dim(); }
};

/// A tall matrix held as a few shared column vectors.
class MultiVectorMatrix {
 public:
  /// All columns are unset.
  explicit MultiVectorMatrix(MultiVectorMatrixSpace space);
  MultiVectorMatrix(DenseVectorSpacePtr col_space, std::vector<VectorPtr> cols);

  [[nodiscard]] const MultiVectorMatrixSpace& space() const { return space_; }
  [[nodiscard]] int n_rows() const { return space_.n_rows(); }
  [[nodiscard]] int n_cols() const { return space_.n_cols; }
  [[nodiscard]] Tag tag() const { return cache_.tag.tag(); }
  [[nodiscard]] const MatrixCache& cache() const { return cache_; }

  /// Throws when the column is unset.
  [[nodiscard]] const VectorPtr& col(int i) const;
  /// Null where a column is unset.
  [[nodiscard]] const std::vector<VectorPtr>& cols() const { return cols_; }
  void set_col(int i, VectorPtr column);
  /// Replaces every column by a new, uninitialised vector.
  void fill_with_new_vectors();

  /// y ← alpha·self·x + beta·y for a dense x. With beta = 0, y is not read.
  void mult_vector(double alpha, const Vector& x, double beta, Vector& y) const;
  /// y ← y + selfᵀ·x, with one entry of y for each column.
  void add_trans_mult_vector(const Vector& x, std::span<double> y) const;
  /// self ← a·u·c + b·self. The columns are replaced, so their other holders see no change. With
  /// b = 0 they may be unset.
  void add_right_mult_matrix(double a, const MultiVectorMatrix& u, const DenseGenMatrix& c,
                             double b);

  /// True when every column is set and valid.
  [[nodiscard]] bool has_valid_numbers() const;

 private:
  void require_index(int i) const;

  MultiVectorMatrixSpace space_;
  mutable MatrixCache cache_;
  std::vector<VectorPtr> cols_;
};

using MultiVectorMatrixPtr = std::shared_ptr<const MultiVectorMatrix>;

}  // namespace velkin
