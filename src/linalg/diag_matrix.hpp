#pragma once

#include "linalg/matrix.hpp"

namespace velkin {

/// A diagonal matrix whose diagonal is a shared vector.
class DiagMatrix final : public SymMatrix {
 public:
  /// A matrix that cannot be used before `set_diag`.
  explicit DiagMatrix(int dim) : SymMatrix(dim) {}
  explicit DiagMatrix(VectorPtr diag);

  void set_diag(VectorPtr diag);
  [[nodiscard]] bool has_diag() const { return diag_ != nullptr; }
  /// Throws while the diagonal is unset.
  [[nodiscard]] const Vector& diag() const;

 private:
  void mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const override;
  void compute_row_amax_impl(Vector& rows_norms, bool init) const override;
  bool has_valid_numbers_impl() const override;

  VectorPtr diag_;
};

}  // namespace velkin
