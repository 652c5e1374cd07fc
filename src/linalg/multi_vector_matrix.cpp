/*
 * Multiplies a matrix held as separate column vectors, several columns in one pass. Both products
 * split the columns with for_each_group and walk the vectors piece by piece through the fused
 * loops, so the columns must have the layout of the vector they meet. add_right_mult_matrix builds
 * each new column with mult_vector. Methods that replace columns renew the tag, on which the
 * remembered validity depends.
 */
#include "linalg/multi_vector_matrix.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "common/error.hpp"
#include "linalg/dense_matrix.hpp"
#include "linalg/fused.hpp"
#include "linalg/matrix.hpp"

namespace velkin {
namespace {

/// Splits `count` columns into groups, and calls `visit(first, std::index_sequence<0, 1, ...>)` for
/// each. One pass for a group saves memory traffic, and its sums do not wait for one another.
template <class Visit>
void for_each_group(int count, Visit visit) {
  // Seven columns give groups starting at 0 and 3 with three columns each, then a single one at 6.
  int first = 0;
  for (; count - first >= 3; first += 3) visit(first, std::make_index_sequence<3>());
  for (; first < count; ++first) visit(first, std::make_index_sequence<1>());
}

template <std::size_t N>
void add_dot_products(double* results, std::size_t size, const double* x,
                      std::array<const double*, N> columns) {
  double sums[N] = {};
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t k = 0; k < N; ++k) sums[k] += columns[k][i] * x[i];
  }
  // Results are added to, not overwritten, so that the pieces of a compound vector accumulate.
  for (std::size_t k = 0; k < N; ++k) results[k] += sums[k];
}

}  // namespace

MultiVectorMatrix::MultiVectorMatrix(MultiVectorMatrixSpace space) : space_(std::move(space)) {
  // The sign is checked before resize, where a negative count would turn into a huge size.
  require(n_cols() >= 0, "MultiVectorMatrix: {} columns", n_cols());
  cols_.resize(n_cols());
}

// space_ is declared before cols_, so the size is read before cols is moved from.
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
  // The checks on x come first, so a refused x leaves y as it was. After this line y is
  // initialised, as update(y) below requires.
  scale_or_clear(beta, y);
  if (y.dim() == 0) return;
  for_each_group(
      n_cols(), [&]<std::size_t... K>(int first, std::index_sequence<K...>) {
        const std::array factors{alpha * weights[first + K]...};
        // One zero factor sends the whole group through add_one_vector, column by column. Its
        // column must still be set, since col throws on a null one.
        if (((factors[K] == 0.0) || ...)) {
          // A column with weight 0 must not be read: it may hold infinities.
          return (y.add_one_vector(factors[K], *col(first + K), 1.0), ...);
        }
        for_each_entry(
            [factors](double& out, auto... entries) { ((out += factors[K] * entries), ...); },
            update(y), *col(first + K)...);
      });
}

void MultiVectorMatrix::add_trans_mult_vector(const Vector& x, std::span<double> y) const {
  require(std::ssize(y) == n_cols(), "MultiVectorMatrix: {} results for {} columns", y.size(),
          n_cols());
  if (x.dim() == 0) return;
  for_each_group(
      n_cols(), [&]<std::size_t... K>(int first, std::index_sequence<K...>) {
        for_each_leaf(
            [&](auto in, auto... columns) {
              // Each piece adds to the same entries of y, those from first to the end of the
              // group.
              add_dot_products(&y[first], in.size(), in.data(), std::array{columns.data()...});
            },
            x, *col(first + K)...);
      });
}

void MultiVectorMatrix::add_right_mult_matrix(double a, const MultiVectorMatrix& u,
                                              const DenseGenMatrix& c, double b) {
  require(c.n_cols() == n_cols(), "MultiVectorMatrix: {} columns cannot take a product with {}",
          n_cols(), c.n_cols());
  DenseVector weights(c.n_rows());
  std::vector<VectorPtr> updated;
  updated.reserve(cols_.size());
  // The new columns are collected aside and put in place after the loop. So u may be this matrix,
  // as each product still reads the old columns, and an exception on the way leaves the matrix
  // unchanged.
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
      // An unset column makes the matrix invalid; a matrix without columns is valid.
      return column && column->has_valid_numbers();
    });
  });
}

}  // namespace velkin
