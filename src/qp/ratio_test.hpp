#pragma once

#include <optional>
#include <span>

#include "qp/working_set.hpp"

namespace velkin {

/// An inactive constraint that a step moves towards.
struct RatioCandidate {
  int slot;
  bool is_bound;
  WorkingSetStatus side;
  double ratio;  ///< The step length at which it becomes active.
  double pivot;  ///< How fast the step approaches it; positive.
};

struct BlockedStep {
  double length;  ///< Not negative.
  RatioCandidate blocker;
};

/// The first of the candidates with the smallest ratio, if that is below `max_length`.
[[nodiscard]] std::optional<BlockedStep> textbook_ratio_test(
    std::span<const RatioCandidate> candidates, double max_length);

/// Harris's two passes. The step goes as far as it can without passing any candidate by more than
/// `tolerance`. Of those that it reaches, the one with the largest pivot blocks, which keeps the
/// working set well conditioned; among equals, a row goes before a bound and then the first.
[[nodiscard]] std::optional<BlockedStep> harris_ratio_test(
    std::span<const RatioCandidate> candidates, double max_length, double tolerance);

}  // namespace velkin
