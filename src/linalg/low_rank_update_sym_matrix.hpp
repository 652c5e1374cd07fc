#pragma once

#include "linalg/matrix.hpp"
#include "linalg/multi_vector_matrix.hpp"

namespace velkin {

struct LowRankUpdateSymMatrixSpace {
  int dim = 0;
  /// The projection P (`dim` rows) from the space of the columns of V and U; null for none.
  MatrixPtr p_lowrank = nullptr;
  /// With a projection: whether D, too, lives in the small space.
  bool reduced_diag = false;
};

/// A quasi-Newton matrix that is never formed. It has no row or column maxima.
///
///     W = D + V·Vᵀ − U·Uᵀ             without a projection,
///     W = D + P·(V·Vᵀ − U·Uᵀ)·Pᵀ      with one,
///     W = P·(D + V·Vᵀ − U·Uᵀ)·Pᵀ      with one and `reduced_diag`.
class LowRankUpdateSymMatrix final : public SymMatrix {
 public:
  explicit LowRankUpdateSymMatrix(LowRankUpdateSymMatrixSpace space);

  [[nodiscard]] const LowRankUpdateSymMatrixSpace& space() const { return space_; }
  /// Null until set. Products need D; an absent V or U is no term.
  [[nodiscard]] const VectorPtr& d() const { return d_; }
  [[nodiscard]] const MultiVectorMatrixPtr& v() const { return v_; }
  [[nodiscard]] const MultiVectorMatrixPtr& u() const { return u_; }

  void set_d(VectorPtr d);
  void set_v(MultiVectorMatrixPtr v);
  void set_u(MultiVectorMatrixPtr u);

 private:
  [[nodiscard]] const Vector& diagonal() const;
  void apply_diagonal(double alpha, const Vector& x, double beta, Vector& y) const;
  void add_low_rank_terms(double alpha, const Vector& x, Vector& y) const;
  void mult_projected(double alpha, const Vector& x, double beta, Vector& y) const;

  void mult_vector_impl(double alpha, const Vector& x, double beta, Vector& y) const override;
  void compute_row_amax_impl(Vector& rows_norms, bool init) const override;
  bool has_valid_numbers_impl() const override;

  LowRankUpdateSymMatrixSpace space_;
  VectorPtr d_;
  MultiVectorMatrixPtr v_;
  MultiVectorMatrixPtr u_;
};

}  // namespace velkin
