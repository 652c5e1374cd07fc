#pragma once

#include <optional>

#include "algorithm/algorithm_options.hpp"
#include "algorithm/hess/curvature_history.hpp"
#include "algorithm/hess/hessian_updater.hpp"
#include "linalg/matrix.hpp"

namespace velkin {

/// Limited-memory BFGS with Powell's damping. W is a `LowRankUpdateSymMatrix` σ·I + V·Vᵀ − U·Uᵀ.
///
/// Of a compound x only the first block is taken to enter nonlinearly, as in the restoration
/// problem. The diagonal, V and U then have that block's dimension, and W has a projection (with
/// `reduced_diag`) that makes it zero on the other blocks.
class LimMemQuasiNewtonUpdater final : public HessianUpdater {
 public:
  explicit LimMemQuasiNewtonUpdater(const AlgorithmOptions& options);

  void update_hessian(RunelData& data, RunelCalculatedQuantities& cq) override;

 private:
  struct Derivatives {
    VectorPtr x;
    VectorPtr grad_f;
    MatrixPtr jac_c;
    MatrixPtr jac_d;
  };

  bool offer_pair(const Derivatives& last, const Derivatives& now, RunelCalculatedQuantities& cq);

  CurvatureHistory history_;
  std::optional<Derivatives> last_;
  SymMatrixPtr w_;  ///< The matrix of the present history.
};

}  // namespace velkin
