#pragma once

#include "algorithm/restoration_phase.hpp"
#include "linalg/vector.hpp"

namespace velkin {

struct RestorationConfig;

/// The result of the inner run of a restoration.
struct RestoSolveOutcome {
  RestorationResult result = RestorationResult::Failed;
  // Where the inner run ended, in the outer problem's spaces. Null after a failure.
  VectorPtr x = nullptr;
  VectorPtr s = nullptr;
  /// The number of the last iteration, also after a failure; the numbering continues the outer
  /// one. 0 if the run did not start.
  int iterations = 0;
};

/// Runs the interior-point method on the restoration problem at the outer run's current iterate,
/// with objects and a linear solver of its own. The outer run is left as it is.
[[nodiscard]] RestoSolveOutcome run_inner_restoration_solve(const RunelData& outer_data,
                                                            RunelCalculatedQuantities& outer_cq,
                                                            const RestorationConfig& config,
                                                            AcceptabilityGuard guard, bool verbose);

}  // namespace velkin
