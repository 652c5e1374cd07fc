#pragma once

#include <vector>

#include "algorithm/restoration_phase.hpp"
#include "observability/iteration_capture.hpp"

namespace velkin {

/// Figures of a solve at its final point. The SQP method sets only `iteration_count`,
/// `final_objective`, the two infeasibilities and `complementarity`.
struct SolveStatistics {
  std::vector<IterationRecord> iterations;  ///< Empty unless the application captures them.
  int iteration_count = 0;
  double wall_time = 0.0;        ///< Seconds.
  double final_objective = 0.0;  ///< In the user's units.
  double objective = 0.0;        ///< Scaled, like everything below.
  double dual_infeasibility = 0.0;
  double primal_infeasibility = 0.0;
  double complementarity = 0.0;
  double nlp_error = 0.0;
  double mu = 0.0;
  RestorationStatistics restoration;
};

}  // namespace velkin
