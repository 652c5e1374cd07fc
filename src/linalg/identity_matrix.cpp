#include "linalg/identity_matrix.hpp"

#include <cmath>

namespace velkin {

void IdentityMatrix::mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const {
  y.add_one_vector(alpha * factor_, x, beta);
}

void IdentityMatrix::trans_mult_vector_impl(double alpha, const Vector& x, double beta,
                                            Vector& y) const {
  mult_vector_impl(alpha, x, beta, y);
}

void IdentityMatrix::compute_row_amax_impl(Vector& rows_norms, bool /*init*/) const {
  // The only stored entry of each row is factor: −3 raises 1 to 3 and leaves 5.
  raise_entries_to(std::abs(factor_), rows_norms);
}

void IdentityMatrix::compute_col_amax_impl(Vector& cols_norms, bool init) const {
  compute_row_amax_impl(cols_norms, init);
}

bool IdentityMatrix::has_valid_numbers_impl() const { return std::isfinite(factor_); }

void IdentityMatrix::add_mult_quotient_impl(double alpha, const Vector& s, const Vector& z,
                                            Vector& x) const {
  // Dividing straight into x spares the temporary of the default in Matrix.
  x.add_vector_quotient(alpha * factor_, z, s, 1.0);
}

}  // namespace velkin
