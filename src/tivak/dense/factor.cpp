/*
 * Eliminates the fully summed columns of a front, either with pivots searched for among the
 * remaining candidates or by taking each diagonal entry in turn. Both ways keep the state of the
 * elimination in an `ActiveFront` and end in the same `finish`. The work is a lambda handed to
 * `run`, which isolates it when other threads may take part. Errors come back as values, and the
 * front may by then be partly overwritten.
 */
#include "tivak/dense/factor.hpp"

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>

#include "tivak/dense/active_front.hpp"
#include "tivak/dense/pivot_selector.hpp"

namespace tivak {
namespace {

/// With fewer candidates left, every column gets the full search.
constexpr int kMinPanelCandidates = 8;
/// Fully summed fronts of this order are validated first, and factored without panels.
constexpr int kValidatedOrder = 32;
constexpr double kMaxHarmlessMultiplier = 1e6;
constexpr double kMaxSqdMultiplier = 0x1p26;

// Reads just the lower triangle, since the storage above the diagonal may be uninitialised, and
// reports the first bad entry in column order.
Result<void> validate(const DenseMatrix& front) {
  for (int j = 0; j < front.n(); ++j) {
    for (int i = j; i < front.n(); ++i) {
      if (!std::isfinite(front(i, j))) {
        return invalid_input("matrix contains NaN or Inf at index ({},{})", i, j);
      }
    }
  }
  return {};
}

Unexpected<TivakError> too_many_columns(int ncol, int nrow) {
  return invalid_input("ncol {} > nrow {}", ncol, nrow);
}

Unexpected<TivakError> not_finite(int column) {
  return invalid_input("pivot column {} contains NaN or Inf", column);
}

/// Runs the factorisation of a front. Where other threads may help with it, this thread takes no
/// task from outside the front while it waits for them: the task could use the same workspace.
template <class Factorisation>
Result<FrontFactor> run(const DenseMatrix& front, const FrontWorkspace& workspace,
                        const Factorisation& factorisation) {
  if (!ActiveFront::looks_ahead(front.n(), workspace)) return factorisation();
  return tbb::this_task_arena::isolate(factorisation);
}

void finish(ActiveFront& front, int ncol, FrontFactor& factor) {
  front.finish();
  factor.n_eliminated = front.k();
  factor.n_delayed = ncol - front.k();
  // The comparison is strict: a largest multiplier of exactly 1e6 does not ask for care.
  factor.needs_care = factor.modified || front.largest_multiplier() > kMaxHarmlessMultiplier;
}

}  // namespace

Result<FrontFactor> factor_front_blocked(const DenseMatrix& front, int ncol, bool may_delay,
                                         const DensePivotSettings& settings,
                                         FrontWorkspace& workspace, const FrontPivots& pivots) {
  if (ncol > front.n()) return too_many_columns(ncol, front.n());
  bool use_panels = settings.block_size > 1;
  if (front.n() == kValidatedOrder && ncol == kValidatedOrder) {
    if (const auto valid = validate(front); !valid) return Unexpected{valid.error()};
    use_panels = false;
  }
  return run(front, workspace, [&]() -> Result<FrontFactor> {
    // `active` lives inside the lambda, so an early return also waits for the other threads, in
    // its destructor, before the isolation ends.
    FrontFactor factor;
    ActiveFront active(front, ncol, settings.fma, workspace, pivots);
    PivotSelector selector(active, settings, may_delay, factor);
    // The candidates are the columns from `active.k()` to `last` − 1. A round either eliminates
    // some of them, fails, or gives one up, which lowers `last`.
    for (int last = ncol; active.k() < last;) {
      const int candidates = last - active.k();
      const PivotOutcome outcome =
          use_panels && candidates >= kMinPanelCandidates
              ? selector.panel(std::min(candidates, settings.block_size), last)
              : selector.pivot_step(last);
      if (outcome == PivotOutcome::Eliminated) continue;
      if (outcome == PivotOutcome::RankDeficient) return Unexpected{NumericallyRankDeficient{}};
      if (outcome == PivotOutcome::NotFinite) return not_finite(active.k());
      active.symmetric_interchange(active.k(), --last);
    }
    finish(active, ncol, factor);
    return factor;
  });
}

Result<FrontFactor> factor_front_sqd(const DenseMatrix& front, int ncol,
                                     const DensePivotSettings& settings, FrontWorkspace& workspace,
                                     const FrontPivots& pivots) {
  if (ncol > front.n()) return too_many_columns(ncol, front.n());
  return run(front, workspace, [&]() -> Result<FrontFactor> {
    FrontFactor factor;
    ActiveFront active(front, ncol, settings.fma, workspace, pivots);
    for (int k = 0; k < ncol; ++k) {
      const double d = active(k, k);
      // This must precede the tolerance test, which a NaN would pass because comparisons with it
      // are false.
      if (!std::isfinite(d)) return not_finite(k);
      if (std::abs(d) <= settings.zero_pivot_tol) return Unexpected{SqdContractViolated{k, d}};
      active.eliminate_1x1();
      // The maximum runs over all pivots so far, but the loop stops the first time it is too
      // large, so pivot k is the one to report.
      if (active.largest_multiplier() > kMaxSqdMultiplier) {
        return Unexpected{SqdContractViolated{k, d}};
      }
      ++(d > 0 ? factor.inertia.positive : factor.inertia.negative);
    }
    finish(active, ncol, factor);
    return factor;
  });
}

}  // namespace tivak
