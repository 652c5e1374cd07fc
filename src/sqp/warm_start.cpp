/*
 * Derives a working set from a primal-dual point by comparing each value with its bounds and
 * consulting the sign of its multiplier. Variables and rows share one classifier, with a sign
 * factor that brings both kinds of multiplier to a common convention, and the equality rows are
 * overwritten at the end.
 */
#include "sqp/warm_start.hpp"

#include <algorithm>
#include <cmath>

#include "common/error.hpp"

namespace velkin {
namespace {

/// `pull` is positive at an active lower bound and negative at an active upper bound.
WorkingSetStatus classify(double value, double lower, double upper, double pull,
                          const ActivityTolerances& tolerances) {
  const auto near = [&](double a, double b) { return std::abs(a - b) < tolerances.primal_tol; };
  const bool has_lower = lower > -kAbsentBound;
  const bool has_upper = upper < kAbsentBound;
  // Bounds closer together than `primal_tol` count as one, whatever the value and the multiplier
  // are.
  if (has_lower && has_upper && near(upper, lower)) return WorkingSetStatus::Fixed;

  const bool at_lower = has_lower && near(value, lower);
  const bool at_upper = has_upper && near(value, upper);
  // Both bounds can be near at once: with bounds 0 and 1.5e-6 and a value of 7e-7, a pull of -1
  // gives `AtUpper`, while a pull of 0 falls through to `AtLower`.
  if (at_lower && pull > tolerances.mult_tol) return WorkingSetStatus::AtLower;
  if (at_upper && pull < -tolerances.mult_tol) return WorkingSetStatus::AtUpper;
  // A weak multiplier is accepted if its sign does not contradict the bound. Near the lower bound
  // alone, a pull of -1e-9 gives `Inactive`.
  if (at_lower && pull >= 0) return WorkingSetStatus::AtLower;
  if (at_upper && pull <= 0) return WorkingSetStatus::AtUpper;
  return WorkingSetStatus::Inactive;
}

std::vector<WorkingSetStatus> classify_all(const BoundedValues& entries, double sign,
                                           const ActivityTolerances& tolerances) {
  const std::size_t count = entries.multipliers.size();
  require(entries.values.size() == count && entries.lower.size() == count &&
              entries.upper.size() == count,
          "classify_working_set: the arrays differ in length");
  std::vector<WorkingSetStatus> statuses(count);
  for (std::size_t i = 0; i < count; ++i) {
    statuses[i] = classify(entries.values[i], entries.lower[i], entries.upper[i],
                           sign * entries.multipliers[i], tolerances);
  }
  return statuses;
}

}  // namespace

WorkingSet classify_working_set(const BoundedValues& variables, const BoundedValues& rows,
                                std::size_t m_eq, const ActivityTolerances& tolerances) {
  WorkingSet result;
  result.bounds = classify_all(variables, 1.0, tolerances);
  // Row multipliers enter the Lagrangian with a plus: they are negative at a lower bound.
  result.constraints = classify_all(rows, -1.0, tolerances);
  // Replaces the `Fixed` that equal bounds produce. The minimum keeps the fill inside the array
  // when `m_eq` exceeds the number of rows.
  std::fill_n(result.constraints.begin(), std::min(m_eq, result.constraints.size()),
              WorkingSetStatus::Equality);
  return result;
}

}  // namespace velkin
