#pragma once

#include "algorithm/line_search/line_search_acceptor.hpp"

namespace velkin {

class AugSystemSolver;

enum class RestorationResult {
  Restored,  ///< The trial iterate holds the point to go on from.
  Failed,
  LocallyInfeasible,  ///< The trial iterate, if there is one, holds the point that shows it.
};

/// Looks for a less infeasible point when the main loop cannot find a step.
class RestorationPhase {
 public:
  virtual ~RestorationPhase() = default;

  /// The iteration figure of the last run, for the statistics.
  [[nodiscard]] virtual int restoration_iterations() const = 0;

  /// The problem is `cq.nlp()`.
  virtual RestorationResult run_restoration(RunelData& data, RunelCalculatedQuantities& cq,
                                            AugSystemSolver& aug_solver) = 0;

  /// Sets the test that the next run's result has to pass.
  virtual void set_acceptability_guard(AcceptabilityGuard guard) = 0;

  /// Switches the phase's rows of the iteration table on or off.
  virtual void set_verbose(bool verbose) = 0;
};

/// What a run spent on restoration.
struct RestorationStatistics {
  int calls = 0;
  int iterations = 0;  ///< The sum of the figures that the phase reported.
  double wall_seconds = 0.0;
};

}  // namespace velkin
