#pragma once

#include <cstdint>

namespace tivak {

/// What a solver has done since it was made.
struct SolverCounters {
  std::int64_t analysis_count = 0;
  std::int64_t scaling_fallback_count = 0;  ///< Automatic scalings that gave up on the matching.
  std::int64_t scaling_reuse_count = 0;
  std::int64_t factorisation_count = 0;  ///< Numeric factorisations, retries included.
};

}  // namespace tivak
