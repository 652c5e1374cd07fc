#pragma once

#include <memory>

#include "algorithm/algorithm_options.hpp"
#include "algorithm/eq_mult/eq_mult_calculator.hpp"
#include "algorithm/init/iterate_initializer.hpp"
#include "algorithm/iterates_vector.hpp"

namespace velkin {

/// The cold start: the problem's x pushed inside its bounds, constant bound multipliers, and
/// least-squares constraint multipliers unless those are large.
class DefaultIterateInitializer final : public IterateInitializer {
 public:
  /// Without a calculator, the constraint multipliers are not estimated.
  DefaultIterateInitializer(AlgorithmOptions options,
                            std::unique_ptr<EqMultCalculator> eq_mult_calculator);

  [[nodiscard]] bool set_initial_iterates(RunelData& data, RunelCalculatedQuantities& cq,
                                          AugSystemSolver& aug_solver) override;

 private:
  void fit_linearized_constraints(RunelData& data, RunelCalculatedQuantities& cq,
                                  AugSystemSolver& aug_solver, Vector& x) const;
  void set_multipliers(RunelCalculatedQuantities& cq, IteratesVectorMut& start) const;
  void estimate_constraint_multipliers(RunelData& data, RunelCalculatedQuantities& cq,
                                       AugSystemSolver& aug_solver);

  AlgorithmOptions options_;
  std::unique_ptr<EqMultCalculator> eq_mult_calculator_;
};

}  // namespace velkin
