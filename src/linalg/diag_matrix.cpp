/*
 * Applies a diagonal matrix through element-wise operations on its shared diagonal vector, which
 * the accessor requires to be set first.
 */
#include "linalg/diag_matrix.hpp"

#include <utility>

#include "common/error.hpp"

namespace velkin {

DiagMatrix::DiagMatrix(VectorPtr diag) : SymMatrix(diag->dim()), diag_(std::move(diag)) {}

void DiagMatrix::set_diag(VectorPtr diag) {
  require(diag && diag->dim() == dim(), "DiagMatrix::set_diag: needs a vector of dimension {}",
          dim());
  diag_ = std::move(diag);
  renew_tag();
}

const Vector& DiagMatrix::diag() const {
  require(has_diag(), "DiagMatrix::diag is unset — call set_diag before use");
  return *diag_;
}

void DiagMatrix::mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const {
  // The product is finished before y is scaled, and x stays untouched.
  const auto product = x.make_new_copy();
  product->element_wise_multiply(diag());
  scale_or_clear(beta, y);
  y.axpy(alpha, *product);
}

void DiagMatrix::compute_row_amax_impl(Vector& rows_norms, bool init) const {
  // A row's only entry is its diagonal one, so its largest magnitude is |d_i|: −3 gives 3.
  const auto sizes = diag().make_new_copy();
  sizes->element_wise_abs();
  if (init) {
    rows_norms.copy(*sizes);
  } else {
    rows_norms.element_wise_max(*sizes);
  }
}

bool DiagMatrix::has_valid_numbers_impl() const { return diag().has_valid_numbers(); }

}  // namespace velkin
