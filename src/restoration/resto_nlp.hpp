#pragma once

#include "linalg/triplet_matrix.hpp"
#include "nlp/runel_nlp.hpp"
#include "restoration/resto_layout.hpp"

namespace velkin {

struct RunelData;

/// The weights of the restoration problem's objective.
struct RestoWeights {
  double rho;  ///< Of the constraint violation.
  double eta;  ///< Of the distance from the reference point.
};

/// The problem of making an outer problem as feasible as possible, near a reference point:
///
///     minimise    rho·Σ (n_c + p_c + n_d + p_d) + ½·eta·√mu·‖D·(x − x_ref)‖²
///     subject to  c(x) + n_c − p_c = 0,  d_l ≤ d(x) + n_d − p_d ≤ d_u,
///                 x_l ≤ x ≤ x_u,  n_c, p_c, n_d, p_d ≥ 0,
///
/// with D_i = 1 / max(|x_ref,i|, 1). The variables are compound vectors of five blocks. A Jacobian
/// lists the outer problem's triplets first; the Hessian has entries in the first block only.
class RestoRunelNlp final : public RunelNlp {
 public:
  /// The outer problem must outlive this one, and give triplet matrices of fixed structure.
  RestoRunelNlp(RunelNlp& orig_nlp, const Vector& x_ref, RestoWeights weights);

  /// From now on mu is that of `data`, which must stay alive. Until then it is 0.
  void follow_mu_of(const RunelData& data) { data_ = &data; }

  [[nodiscard]] const CompoundVectorSpacePtr& x_space() const { return x_space_; }

  int n_x() const override { return x_space_->total_dim(); }
  int n_c() const override { return orig_nlp_.n_c(); }
  int n_d() const override { return orig_nlp_.n_d(); }

  double eval_f(const Vector& x) override;
  void eval_grad_f(const Vector& x, Vector& out) override;
  void eval_c(const Vector& x, Vector& out) override;
  void eval_d(const Vector& x, Vector& out) override;
  MatrixPtr eval_jac_c(const Vector& x) override;
  MatrixPtr eval_jac_d(const Vector& x) override;
  SymMatrixPtr eval_h(const Vector& x, const Vector& y_c, const Vector& y_d,
                      double obj_factor) override;
  bool objective_depends_on_mu() const override { return true; }

  VectorPtr x_l() const override { return x_l_; }
  VectorPtr x_u() const override { return orig_nlp_.x_u(); }
  VectorPtr d_l() const override { return orig_nlp_.d_l(); }
  VectorPtr d_u() const override { return orig_nlp_.d_u(); }
  MatrixPtr px_l() const override { return px_l_; }
  MatrixPtr px_u() const override { return px_u_; }
  MatrixPtr pd_l() const override { return orig_nlp_.pd_l(); }
  MatrixPtr pd_u() const override { return orig_nlp_.pd_u(); }

 private:
  /// eta·√mu.
  [[nodiscard]] double proximity_weight() const;
  [[nodiscard]] MatrixPtr relaxed_jacobian(const GenTMatrix& orig, int columns_before,
                                           GenTMatrixSpacePtr& space) const;

  RunelNlp& orig_nlp_;
  RestoWeights weights_;
  const RunelData* data_ = nullptr;
  DenseVector x_ref_;
  DenseVector dr2_x_;  ///< The diagonal of D².
  CompoundVectorSpacePtr x_space_;
  VectorPtr x_l_;
  MatrixPtr px_l_;
  MatrixPtr px_u_;

  // Made by the first evaluation.
  GenTMatrixSpacePtr jac_c_space_;
  GenTMatrixSpacePtr jac_d_space_;
  SymTMatrixSpacePtr h_space_;
};

}  // namespace velkin
