#pragma once

namespace velkin {

class AugSystemSolver;
class RunelCalculatedQuantities;
class Vector;
struct RunelData;

/// Estimates the constraint multipliers at the current iterate.
class EqMultCalculator {
 public:
  virtual ~EqMultCalculator() = default;

  /// False when there is no estimate; `y_c` and `y_d` then hold nothing of use.
  [[nodiscard]] virtual bool calculate_multipliers(const RunelData& data,
                                                   RunelCalculatedQuantities& cq,
                                                   AugSystemSolver& aug_solver, Vector& y_c,
                                                   Vector& y_d) = 0;
};

}  // namespace velkin
