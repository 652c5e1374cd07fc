#pragma once

#include "tivak/policy/attempt.hpp"

namespace tivak {

/// The one judgement of what an attempt shows about the matrix, from its report's evidence alone.
[[nodiscard]] Verdict judge(const AttemptReport& report);

}  // namespace tivak
