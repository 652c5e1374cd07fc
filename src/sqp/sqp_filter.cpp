/*
 * Judges trial points by violation and objective, against the current point and the stored
 * entries, where gaining in either coordinate is enough.
 */
#include "sqp/sqp_filter.hpp"

#include <algorithm>

namespace velkin {
namespace {

constexpr double kGammaTheta = 1e-5;
constexpr double kGammaF = 1e-5;

bool improves_on(FilterPair trial, FilterPair other) {
  const FilterPair goal = other.with_margins();
  return trial.theta <= goal.theta || trial.f <= goal.f;
}

}  // namespace

FilterPair FilterPair::with_margins() const {
  // Both margins scale with theta, so they vanish at a feasible point. From theta = 2 and f = 10
  // the pair becomes 1.99998 and 9.99998.
  return {(1.0 - kGammaTheta) * theta, f - kGammaF * theta};
}

bool SqpFilter::accepts(FilterPair trial, FilterPair current) const {
  // Staying feasible is no improvement: it would let every step of a feasible method pass.
  if (current.theta == 0.0 && !(trial.f <= current.f)) return false;
  return improves_on(trial, current) &&
         std::ranges::all_of(entries_, [&](FilterPair entry) { return improves_on(trial, entry); });
}

void SqpFilter::add(FilterPair current) {
  const FilterPair added = current.with_margins();
  // Ties count as dominated, so an equal entry is replaced and not duplicated.
  std::erase_if(entries_,
                [&](FilterPair entry) { return added.theta <= entry.theta && added.f <= entry.f; });
  entries_.push_back(added);
}

}  // namespace velkin
