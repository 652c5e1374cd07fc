#pragma once

#include <optional>
#include <vector>

#include "nlp/tnlp.hpp"

namespace velkin {

/// A problem's starting point. What was not asked for, or not given, is zero.
struct StartingValues {
  enum class Request { X, BoundMultipliers, ConstraintMultipliers };

  /// Nothing if the problem refuses.
  [[nodiscard]] static std::optional<StartingValues> read(TNLP& tnlp, const NlpInfo& info,
                                                          Request request);

  std::vector<double> x;
  std::vector<double> z_l;
  std::vector<double> z_u;
  std::vector<double> lambda;
};

}  // namespace velkin
