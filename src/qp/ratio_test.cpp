/*
 * Finds the constraint that blocks a step, by the smallest ratio or by Harris's rule, which first
 * asks the plain test whether there is a blocker at all.
 */
#include "qp/ratio_test.hpp"

#include <algorithm>
#include <utility>

namespace velkin {

std::optional<BlockedStep> textbook_ratio_test(std::span<const RatioCandidate> candidates,
                                               double max_length) {
  const auto nearest = std::ranges::min_element(candidates, {}, &RatioCandidate::ratio);
  if (nearest == candidates.end() || nearest->ratio >= max_length) return std::nullopt;
  // A negative ratio gives a step of length 0, while the blocker keeps its own ratio.
  return BlockedStep{std::max(nearest->ratio, 0.0), *nearest};
}

std::optional<BlockedStep> harris_ratio_test(std::span<const RatioCandidate> candidates,
                                             double max_length, double tolerance) {
  if (!textbook_ratio_test(candidates, max_length)) return std::nullopt;

  // With `max_length` 5 and tolerance 0.001, ratio 1 at pivot 0.001 allows 2, and ratio 1.0005 at
  // pivot 1 allows 1.0015. Both are reached at 1.0015, and the second blocks.
  double length = max_length;
  for (const RatioCandidate& c : candidates) {
    length = std::min(length, c.ratio + tolerance / c.pivot);
  }

  const auto rank = [](const RatioCandidate& c) { return std::pair(c.pivot, !c.is_bound); };
  std::optional<BlockedStep> best;
  for (const RatioCandidate& c : candidates) {
    if (c.ratio <= length && (!best || rank(c) > rank(best->blocker))) {
      best = {std::max(length, 0.0), c};
    }
  }
  return best;
}

}  // namespace velkin
