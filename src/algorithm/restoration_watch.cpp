/*
 * Judges from remembered points and counts whether another restoration would only repeat the last
 * ones. An entry is compared first with the previous entry, then with the point that the last
 * restoration delivered. The counts grow only while such entries follow each other and fall to 0
 * at the first one that breaks the row.
 */
#include "algorithm/restoration_watch.hpp"

#include "common/environment.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

/// Two points whose relative distance is at most this are the same point.
constexpr double kSamePointTolerance = 1e-10;
// The tenth such entry in a row is the first to be reported.
constexpr int kMaxEntriesAtRecovery = 9;
/// Restorations that bring the violation below this fraction are getting somewhere, even if no
/// regular step succeeds between them.
constexpr double kProgressFactor = 0.99;
constexpr int kMaxNearFeasibleEntries = 2;

/// ‖v − reference‖ / (‖reference‖ + 1).
double relative_change(const Vector& v, const Vector& reference) {
  const auto difference = v.make_new_copy();
  difference->axpy(-1.0, reference);
  // The added 1 keeps the quotient finite at a zero reference. With ‖reference‖ = 9, a difference
  // of norm 1e-9 gives 1e-10, the limit for the same point.
  return difference->nrm2() / (reference.nrm2() + 1.0);
}

bool is_same_point(double dx, double ds) {
  return dx <= kSamePointTolerance && ds <= kSamePointTolerance;
}

}  // namespace

bool RestorationWatch::is_cycling(const IteratesVector& point, double theta) {
  const bool tracing = env_is_set("VELKIN_DBG_RESTO_CYCLE");
  if (last_entry_) {
    const double dx = relative_change(*point.x, *last_entry_->x);
    const double ds = relative_change(*point.s, *last_entry_->s);
    if (tracing) {
      VELKIN_DEBUG(logging::kAlgorithm,
                   "[VK_RESTO_CYCLE] entry-vs-entry dx_rel={:.6e} ds_rel={:.6e}", dx, ds);
    }
    if (is_same_point(dx, ds)) return true;
  }
  if (last_recovery_) {
    const double dx = relative_change(*point.x, *last_recovery_->x);
    const double ds = relative_change(*point.s, *last_recovery_->s);
    if (tracing) {
      VELKIN_DEBUG(logging::kAlgorithm,
                   "[VK_RESTO_CYCLE] entry-vs-recovery dx_rel={:.6e} ds_rel={:.6e} count={}", dx,
                   ds, entries_at_recovery_);
    }
    const bool progress = theta < kProgressFactor * theta_before_streak_;
    // With 1.0 before the streak, an entry at the recovery point with theta = 0.995 adds to the
    // count, while 0.98 clears it.
    entries_at_recovery_ = is_same_point(dx, ds) && !progress ? entries_at_recovery_ + 1 : 0;
  }
  // Within a streak the baseline stays put, so that several small decreases can add up to
  // progress.
  if (entries_at_recovery_ == 0) theta_before_streak_ = theta;
  last_entry_ = {point.x, point.s};
  return entries_at_recovery_ > kMaxEntriesAtRecovery;
}

bool RestorationWatch::is_stuck_near_feasibility(bool near_feasible) {
  near_feasible_entries_ = near_feasible ? near_feasible_entries_ + 1 : 0;
  return near_feasible_entries_ > kMaxNearFeasibleEntries;
}

void RestorationWatch::note_regular_step() {
  last_entry_.reset();
  last_recovery_.reset();
  entries_at_recovery_ = 0;
}

}  // namespace velkin
