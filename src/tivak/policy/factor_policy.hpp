#pragma once

#include <optional>
#include <span>

#include "tivak/policy/attempt.hpp"
#include "tivak/policy/pattern_memory.hpp"
#include "tivak/settings.hpp"

namespace tivak {

/// What a call has made so far, as the policy reads it.
struct CallProgress {
  ReasonsGiven given;
  std::optional<Attempt> call_last = std::nullopt;  ///< The last attempt under the call's scaling.
  bool call_factored = false;                       ///< That attempt left a factor.
};

/// The first attempt of a call on these values.
[[nodiscard]] Attempt opening_attempt(const PatternMemory& memory, std::span<const double> values);

/// The whole policy: from what the last attempt showed, what comes next and what it taught. It
/// only reads, and never gives a reason that the call has given before.
[[nodiscard]] Next decide(const Attempt& attempt, const AttemptReport& report,
                          const CallProgress& progress, const SolverSettings& settings);

}  // namespace tivak
