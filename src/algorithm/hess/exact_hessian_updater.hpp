/*
 * Hands the exact Hessian at the current iterate to the KKT system through `data.w`, keeping no
 * state of its own.
 */
#pragma once

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/hess/hessian_updater.hpp"
#include "algorithm/runel_data.hpp"

namespace velkin {

/// The problem's own Hessian.
class ExactHessianUpdater final : public HessianUpdater {
 public:
  void update_hessian(RunelData& data, RunelCalculatedQuantities& cq) override {
    data.w = cq.curr_exact_hessian();
  }
};

}  // namespace velkin
