/*
 * Finds how far to move along a direction by shrinking a trial step until a test accepts it. The
 * public searches differ only in that test, and backtrack evaluates the trial points for all of
 * them, returning nothing when the step gets too short. Filter and penalty persist between calls,
 * and they change only after a successful search by their own method. A tiny step and a search for
 * violation leave both untouched.
 */
#include "sqp/line_search.hpp"

#include <algorithm>

#include "linalg/blas1.hpp"
#include "sqp/measures.hpp"

namespace velkin {
namespace {

constexpr double kArmijoFactor = 1e-4;
/// Relative to x. Rounding decides whether so short a step improves anything.
constexpr double kTinyStep = 1e-9;
/// Only a reduction factor next to 1 gets this far, and it would never arrive anywhere.
constexpr int kMaxTrials = 10'000;

// The floor of 1 keeps the test meaningful near x = 0. With a largest |x| of 200, steps up to 2e-7
// count as tiny.
bool is_tiny(std::span<const double> d, std::span<const double> x) {
  return blas1::amax(d) <= kTinyStep * std::max(1.0, blas1::amax(x));
}

}  // namespace

std::optional<AcceptedStep> SqpLineSearch::search(const SqpPoint& current,
                                                  const SearchDirection& direction) {
  // A tiny step is taken for the sake of its multipliers.
  if (is_tiny(direction.d, current.x)) {
    // The test accepts anything, but backtrack still insists on finite functions, so even a tiny
    // step may be shortened or fail.
    return backtrack(current, direction.d, [](double, FilterPair) { return true; });
  }
  return options_.globalization == SqpGlobalization::Filter ? search_by_filter(current, direction.d)
                                                            : search_by_merit(current, direction);
}

std::optional<AcceptedStep> SqpLineSearch::search_for_violation(const SqpPoint& current,
                                                                std::span<const double> d,
                                                                double goal) {
  return backtrack(current, d, [&](double, FilterPair trial) { return trial.theta <= goal; });
}

std::optional<AcceptedStep> SqpLineSearch::search_by_filter(const SqpPoint& current,
                                                            std::span<const double> d) {
  const FilterPair here = measure(current);
  auto step =
      backtrack(current, d, [&](double, FilterPair trial) { return filter_.accepts(trial, here); });
  // The point being left enters the filter only once a step is found, so a failed search leaves
  // the filter as it was.
  if (step) filter_.add(here);
  return step;
}

std::optional<AcceptedStep> SqpLineSearch::search_by_merit(const SqpPoint& current,
                                                           const SearchDirection& direction) {
  // The penalty must exceed the largest multiplier for the ℓ1 merit function to be exact. With
  // penalty_ 10, multiplier 12 and safety 1 it becomes 13, unless the maximum is lower.
  const double penalty =
      std::min(std::max(penalty_, direction.largest_multiplier + options_.l1_penalty_safety),
               options_.l1_penalty_max);
  const auto merit = [&](FilterPair pair) { return pair.f + penalty * pair.theta; };
  const FilterPair here = measure(current);
  // The predicted rate of change of the merit function: a step that meets the linearised rows
  // removes the violation at rate θ.
  const double slope = direction.slope - penalty * here.theta;

  auto step = backtrack(current, direction.d, [&](double alpha, FilterPair trial) {
    // With slope −2 and alpha 0.5, the merit must fall by at least 1e-4. For a slope that is not
    // negative the Armijo bound would permit an increase, so a plain decrease is demanded instead.
    return slope < 0.0 ? merit(trial) <= merit(here) + kArmijoFactor * alpha * slope
                       : merit(trial) < merit(here);
  });
  // In an elastic step the multipliers only echo the elastic penalty, and storing a value derived
  // from them would inflate ν for later searches.
  if (step && !direction.elastic) penalty_ = penalty;
  return step;
}

std::optional<AcceptedStep> SqpLineSearch::backtrack(const SqpPoint& current,
                                                     std::span<const double> d,
                                                     const Test& accepts) {
  double alpha = 1.0;
  // With a reduction of 0.5 and a minimum of 0.1, the trials are 1, 0.5, 0.25 and 0.125.
  for (int trials = 0; trials < kMaxTrials && alpha > options_.bt_min_alpha; ++trials) {
    // Each trial starts again from the current x, so rounding does not build up over the
    // reductions.
    std::vector<double> x = current.x;
    blas1::axpy(alpha, d, x);
    SqpPoint trial = nlp_.eval_functions(std::move(x));
    // Finiteness is checked first, so the test is not asked to compare a NaN from the functions.
    if (is_finite(trial) && accepts(alpha, measure(trial))) {
      return AcceptedStep{alpha, std::move(trial)};
    }
    alpha *= options_.bt_reduction;
  }
  return std::nullopt;
}

FilterPair SqpLineSearch::measure(const SqpPoint& point) const {
  return {sqp_l1_violation(point, nlp_.bounds()), point.f};
}

}  // namespace velkin
