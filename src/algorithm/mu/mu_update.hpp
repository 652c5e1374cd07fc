#pragma once

namespace velkin {

class PdSearchDirCalc;
class RunelCalculatedQuantities;
struct RunelData;

/// Chooses the barrier parameter mu and the fraction to the boundary tau of each iteration.
class MuUpdate {
 public:
  virtual ~MuUpdate() = default;

  /// Sets the first mu and tau, before there is a starting point.
  virtual void initialize(RunelData& data) = 0;

  /// Stores the next tau and returns the next mu, which the main loop stores.
  virtual double update_barrier_parameter(RunelData& data, RunelCalculatedQuantities& cq,
                                          PdSearchDirCalc& search_dir) = 0;

  /// Whether a tiny step after which mu cannot fall ends the solve.
  [[nodiscard]] virtual bool in_monotone_mode() const = 0;
};

}  // namespace velkin
