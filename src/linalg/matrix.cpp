/*
 * Implements the public operations of Matrix: each checks the vector lengths, then calls the
 * virtual method that does the work. The two quotient operations have defaults here, built on the
 * plain and transposed products, which a subclass may replace by something cheaper. Two free
 * helpers serve the subclasses, one to start a product and one to raise maxima.
 */
#include "linalg/matrix.hpp"

#include "common/error.hpp"

namespace velkin {
namespace {

template <class... Vectors>
void require_dim(const char* operation, int expected, const Vectors&... vectors) {
  (require(vectors.dim() == expected, "Matrix::{}: a vector has dimension {}, not {}", operation,
           vectors.dim(), expected),
   ...);
}

}  // namespace

Matrix::Matrix(int n_rows, int n_cols) : n_rows_(n_rows), n_cols_(n_cols) {
  require(n_rows >= 0 && n_cols >= 0, "Matrix: negative dimension in {} × {}", n_rows, n_cols);
}

void Matrix::mult_vector(double alpha, const Vector& x, double beta, Vector& y) const {
  require_dim("mult_vector", n_cols_, x);
  require_dim("mult_vector", n_rows_, y);
  mult_vector_impl(alpha, x, beta, y);
}

void Matrix::trans_mult_vector(double alpha, const Vector& x, double beta, Vector& y) const {
  require_dim("trans_mult_vector", n_rows_, x);
  require_dim("trans_mult_vector", n_cols_, y);
  trans_mult_vector_impl(alpha, x, beta, y);
}

void Matrix::compute_row_amax(Vector& rows_norms, bool init) const {
  require_dim("compute_row_amax", n_rows_, rows_norms);
  // Clearing happens here, so an implementation need only raise entries and may ignore init.
  if (init) rows_norms.set(0.0);
  compute_row_amax_impl(rows_norms, init);
}

void Matrix::compute_col_amax(Vector& cols_norms, bool init) const {
  require_dim("compute_col_amax", n_cols_, cols_norms);
  if (init) cols_norms.set(0.0);
  compute_col_amax_impl(cols_norms, init);
}

void Matrix::add_mult_quotient(double alpha, const Vector& s, const Vector& z, Vector& x) const {
  require_dim("add_mult_quotient", n_cols_, s, z);
  require_dim("add_mult_quotient", n_rows_, x);
  add_mult_quotient_impl(alpha, s, z, x);
}

void Matrix::trans_mult_quotient_update(double alpha, const Vector& s, const Vector& r,
                                        const Vector& z, const Vector& d, Vector& x) const {
  require_dim("trans_mult_quotient_update", n_cols_, s, r, z, x);
  require_dim("trans_mult_quotient_update", n_rows_, d);
  trans_mult_quotient_update_impl(alpha, s, r, z, d, x);
}

bool Matrix::has_valid_numbers() const {
  // Any change to the stored entries must renew the tag, or the remembered answer stays in use.
  return cache_.valid.get_or_compute(tag(), [this] { return has_valid_numbers_impl(); });
}

void Matrix::add_mult_quotient_impl(double alpha, const Vector& s, const Vector& z,
                                    Vector& x) const {
  const auto quotient = s.make_new();
  quotient->add_vector_quotient(1.0, z, s, 0.0);
  // The implementation is called directly because add_mult_quotient has already checked the
  // lengths.
  mult_vector_impl(alpha, *quotient, 1.0, x);
}

void Matrix::trans_mult_quotient_update_impl(double alpha, const Vector& s, const Vector& r,
                                             const Vector& z, const Vector& d, Vector& x) const {
  // The order of the steps gives the formula. With alpha = 2 and entries Aᵀ·d = 3, z = 4, r = 1, s
  // = 5, x becomes 6, 24, 25 and then 5. This first step overwrites x, so x must not be one of the
  // inputs.
  trans_mult_vector_impl(alpha, d, 0.0, x);
  x.element_wise_multiply(z);
  x.axpy(1.0, r);
  x.element_wise_divide(s);
}

void scale_or_clear(double beta, Vector& y) {
  // Scaling by 0 would read y, and 0 times an infinity or NaN is NaN, so y is set instead.
  if (beta == 0.0) {
    y.set(0.0);
  } else {
    y.scal(beta);
  }
}

void raise_entries_to(double floor, Vector& v) {
  // The temporary has the layout of v. A floor of 2 turns (1, 5) into (2, 5).
  const auto floors = v.make_new();
  floors->set(floor);
  v.element_wise_max(*floors);
}

}  // namespace velkin
