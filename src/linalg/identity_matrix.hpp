/*
 * Represents a scaled identity by its dimension and one number; callers use the public methods of
 * Matrix, which check vector lengths before they reach the private overrides.
 */
#pragma once

#include "linalg/matrix.hpp"

namespace velkin {

/// factor·I.
class IdentityMatrix final : public Matrix {
 public:
  explicit IdentityMatrix(int dim, double factor = 1.0) : Matrix(dim, dim), factor_(factor) {}

  [[nodiscard]] int dim() const { return n_rows(); }
  [[nodiscard]] double factor() const { return factor_; }

 private:
  void mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const override;
  void trans_mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const override;
  void compute_row_amax_impl(Vector& rows_norms, bool init) const override;
  void compute_col_amax_impl(Vector& cols_norms, bool init) const override;
  bool has_valid_numbers_impl() const override;
  void add_mult_quotient_impl(double alpha, const Vector& s, const Vector& z,
                              Vector& x) const override;

  // No method here changes it after construction, so nothing in this class renews the tag.
  double factor_;
};

}  // namespace velkin
