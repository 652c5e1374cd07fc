#pragma once

namespace velkin {

class AugSystemSolver;
class RunelCalculatedQuantities;
struct RunelData;

/// Computes the starting point of a run.
class IterateInitializer {
 public:
  virtual ~IterateInitializer() = default;

  /// Replaces `data.curr`, which on entry may have dimensions but no values. False when there is no
  /// starting point.
  [[nodiscard]] virtual bool set_initial_iterates(RunelData& data, RunelCalculatedQuantities& cq,
                                                  AugSystemSolver& aug_solver) = 0;
};

}  // namespace velkin
