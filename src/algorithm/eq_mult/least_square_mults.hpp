#pragma once

#include "algorithm/algorithm_options.hpp"
#include "algorithm/eq_mult/eq_mult_calculator.hpp"

namespace velkin {

/// The constraint multipliers that minimise the 2-norm of the gradient of the Lagrangian, for the
/// current bound multipliers.
class LeastSquareMults final : public EqMultCalculator {
 public:
  explicit LeastSquareMults(const AlgorithmOptions& options)
      : exact_hessian_(!options.hessian_limited_memory) {}

  [[nodiscard]] bool calculate_multipliers(const RunelData& data, RunelCalculatedQuantities& cq,
                                           AugSystemSolver& aug_solver, Vector& y_c,
                                           Vector& y_d) override;

 private:
  bool exact_hessian_;
};

}  // namespace velkin
