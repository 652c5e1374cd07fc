/*
 * Multiplies a diagonal plus low-rank matrix with a vector without forming it. A product goes
 * through mult_vector_impl, which applies D and adds the V and U terms directly, or hands over to
 * mult_projected when the space has a projection. D must be set before a product or a validity
 * check, while V and U may stay null.
 */
#include "linalg/low_rank_update_sym_matrix.hpp"

#include <utility>

#include "common/error.hpp"

namespace velkin {
namespace {

/// y ← y + alpha·M·Mᵀ·x.
void add_outer_products(const MultiVectorMatrix& m, double alpha, const Vector& x, Vector& y) {
  DenseVector weights(m.n_cols());
  m.add_trans_mult_vector(x, weights.values_mut());
  m.mult_vector(alpha, weights, 1.0, y);
}

}  // namespace

// The base is built first, so space.dim is read before space is moved from.
LowRankUpdateSymMatrix::LowRankUpdateSymMatrix(LowRankUpdateSymMatrixSpace space)
    : SymMatrix(space.dim), space_(std::move(space)) {}

void LowRankUpdateSymMatrix::set_d(VectorPtr d) {
  d_ = std::move(d);
  renew_tag();
}

void LowRankUpdateSymMatrix::set_v(MultiVectorMatrixPtr v) {
  v_ = std::move(v);
  renew_tag();
}

void LowRankUpdateSymMatrix::set_u(MultiVectorMatrixPtr u) {
  u_ = std::move(u);
  renew_tag();
}

const Vector& LowRankUpdateSymMatrix::diagonal() const {
  require(d_ != nullptr, "LowRankUpdateSymMatrix: diagonal D not set");
  return *d_;
}

/// y ← alpha·D·x + beta·y.
void LowRankUpdateSymMatrix::apply_diagonal(double alpha, const Vector& x, double beta,
                                            Vector& y) const {
  const Vector& d = diagonal();
  if (beta == 0.0) {
    y.add_one_vector(alpha, x, 0.0);
    // With beta = 0, y itself can hold the product, so no temporary is needed.
    y.element_wise_multiply(d);
    return;
  }
  const auto product = x.make_new_copy();
  product->element_wise_multiply(d);
  y.add_one_vector(alpha, *product, beta);
}

void LowRankUpdateSymMatrix::add_low_rank_terms(double alpha, const Vector& x, Vector& y) const {
  // V enters with alpha and U with −alpha; both add to y, so the diagonal part must already be in
  // place.
  if (v_) add_outer_products(*v_, alpha, x, y);
  if (u_) add_outer_products(*u_, -alpha, x, y);
}

void LowRankUpdateSymMatrix::mult_projected(double alpha, const Vector& x, double beta,
                                            Vector& y) const {
  const Matrix& projection = *space_.p_lowrank;
  // A reduced D has to meet vectors of its own layout in apply_diagonal, hence the copy of its
  // kind.
  const auto small_x = diagonal().dim() == projection.n_cols()
                           ? diagonal().make_new()
                           : std::make_unique<DenseVector>(projection.n_cols());
  const auto small_y = small_x->make_new();
  projection.trans_mult_vector(1.0, x, 0.0, *small_x);
  if (space_.reduced_diag) {
    apply_diagonal(1.0, *small_x, 0.0, *small_y);
    // Here D writes to small_y, so beta must be applied to y separately; in the other branch
    // apply_diagonal does both.
    scale_or_clear(beta, y);
  } else {
    small_y->set(0.0);
    apply_diagonal(alpha, x, beta, y);
  }
  // The factor is 1.0 because alpha is applied once, on the way back through P.
  add_low_rank_terms(1.0, *small_x, *small_y);
  projection.mult_vector(alpha, *small_y, 1.0, y);
}

void LowRankUpdateSymMatrix::mult_vector_impl(double alpha, const Vector& x, double beta,
                                              Vector& y) const {
  if (space_.p_lowrank) return mult_projected(alpha, x, beta, y);
  apply_diagonal(alpha, x, beta, y);
  add_low_rank_terms(alpha, x, y);
}

void LowRankUpdateSymMatrix::compute_row_amax_impl(Vector& /*rows_norms*/, bool /*init*/) const {
  fail("not implemented: LowRankUpdateSymMatrix::compute_row_amax");
}

bool LowRankUpdateSymMatrix::has_valid_numbers_impl() const {
  // An unset D throws here instead of giving false.
  return diagonal().has_valid_numbers() && (!v_ || v_->has_valid_numbers()) &&
         (!u_ || u_->has_valid_numbers());
}

}  // namespace velkin
