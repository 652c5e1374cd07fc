#include "linalg/multi_vector_matrix.hpp"

#include <algorithm>
#include <utility>

#include "common/error.hpp"
#include "linalg/dense_matrix.hpp"
#include "linalg/matrix.hpp"

namespace velkin {

MultiVectorMatrix::MultiVectorMatrix(MultiVectorMatrixSpace space) : space_(std::move(space)) {
  require(n_cols() >= 0, "MultiVectorMatrix: {} columns", n_cols());
  cols_.resize(n_cols());
}

MultiVectorMatrix::MultiVectorMatrix(DenseVectorSpacePtr col_space, std::vector<VectorPtr> cols)
    : space_{static_cast<int>(cols.size()), std::move(col_space)}, cols_(std::move(cols)) {}

void MultiVectorMatrix::require_index(int i) const {
  require(0 <= i && i < n_cols(), "MultiVectorMatrix: no column {} among {}", i, n_cols());
}

const VectorPtr& MultiVectorMatrix::col(int i) const {
  require_index(i);
  require(cols_[i] != nullptr, "MultiVectorMatrix column is unset");
  return cols_[i];
}

void MultiVectorMatrix::set_col(int i, VectorPtr column) {
  require_index(i);
  cols_[i] = std::move(column);
  cache_.tag.renew();
}

void MultiVectorMatrix::fill_with_new_vectors() {
  for (VectorPtr& column : cols_) column = std::make_shared<DenseVector>(space_.col_space);
  cache_.tag.renew();
}

void MultiVectorMatrix::mult_vector(double alpha, const Vector& x, double beta, Vector& y) const {
  const auto* dense = x.as<DenseVector>();
  if (dense == nullptr) fail("MultiVectorMatrix expects DenseVector input");
  require(x.dim() == n_cols(), "MultiVectorMatrix: {} weights for {} columns", x.dim(), n_cols());
  const auto weights = dense->values();
  scale_or_clear(beta, y);
  for (int i = 0; i < n_cols(); ++i) y.add_one_vector(alpha * weights[i], *col(i), 1.0);
}

void MultiVectorMatrix::add_right_mult_matrix(double a, const MultiVectorMatrix& u,
                                              const DenseGenMatrix& c, double b) {
  require(c.n_cols() == n_cols(), "MultiVectorMatrix: {} columns cannot take a product with {}",
          n_cols(), c.n_cols());
  DenseVector weights(c.n_rows());
  std::vector<VectorPtr> updated;
  updated.reserve(cols_.size());
  for (int j = 0; j < n_cols(); ++j) {
    auto column =
        b == 0.0 ? std::make_unique<DenseVector>(space_.col_space) : col(j)->make_new_copy();
    weights.set_values(c.column(j));
    u.mult_vector(a, weights, b, *column);
    updated.push_back(std::move(column));
  }
  cols_ = std::move(updated);
  cache_.tag.renew();
}

bool MultiVectorMatrix::has_valid_numbers() const {
  return cache_.valid.get_or_compute(tag(), [this] {
    return std::all_of(cols_.begin(), cols_.end(), [](const VectorPtr& column) {
      return column && column->has_valid_numbers();
    });
  });
}

}  // namespace velkin
