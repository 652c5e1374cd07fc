#include "tivak/policy/factor_policy.hpp"

namespace tivak {
namespace {

using enum AttemptReason;

/// The attempts that a rule may choose, each only while its reason has not been given.
class Choices {
 public:
  Choices(const Attempt& attempt, const CallProgress& progress)
      : attempt_(attempt), progress_(progress) {}

  /// The last attempt's choices under the matching's scaling.
  [[nodiscard]] std::optional<Attempt> matching(bool judges_rounding) const {
    Attempt next = attempt_.then(Matching);
    next.scaling = AttemptScaling::Matching;
    next.judges_rounding = judges_rounding;
    return fresh(next);
  }
  [[nodiscard]] std::optional<Attempt> judging_rounding() const {
    return judging(progress_.call_last.value_or(attempt_));
  }
  [[nodiscard]] std::optional<Attempt> without_rounding() const {
    Attempt next = attempt_.then(WithoutRounding);
    next.judges_rounding = false;
    return fresh(next);
  }
  [[nodiscard]] std::optional<Attempt> without_break() const {
    Attempt next = attempt_.then(WithoutBreak);
    next.unbroken = true;
    return fresh(next);
  }
  [[nodiscard]] std::optional<Attempt> stricter_threshold() const {
    Attempt next = attempt_.then(StricterThreshold);
    next.threshold = Threshold::Stricter;
    return fresh(next);
  }
  [[nodiscard]] std::optional<Attempt> restore() const {
    if (!progress_.call_last || !progress_.call_factored) return std::nullopt;
    return fresh(progress_.call_last->then(Restore));
  }

 private:
  [[nodiscard]] std::optional<Attempt> judging(const Attempt& from) const {
    Attempt next = from.then(RoundingAsZero);
    next.judges_rounding = true;
    return fresh(next);
  }
  [[nodiscard]] std::optional<Attempt> fresh(const Attempt& next) const {
    if (progress_.given.contains(next.reason)) return std::nullopt;
    return next;
  }

  const Attempt& attempt_;
  const CallProgress& progress_;
};

/// The rows for an attempt that stopped at a line of noise, or failed.
std::optional<Next> after_a_stop(const Attempt& attempt, const AttemptReport& report,
                                 const Choices& choices, bool keeps) {
  if (report.factored()) return std::nullopt;
  const bool noise = report.ending == Ending::StoppedAtNoise;
  if (noise && report.scaling_is_suspect && !report.evidence.balanced_scaling) {
    // Lessons named, though empty: g++ 12 otherwise takes the empty optional in them for a value
    // read uninitialised.
    if (auto next = choices.matching(keeps)) return Next{.attempt = next, .lessons = Lessons{}};
  }
  const Lessons lessons{.matching_cannot_help = attempt.scaling == AttemptScaling::Matching};
  if (attempt.scaling == AttemptScaling::Matching && (keeps || !noise)) {
    if (auto next = choices.restore()) return Next{.attempt = next, .lessons = lessons};
  }
  if (keeps && (noise || attempt.scaling == AttemptScaling::Matching)) {
    if (auto next = choices.judging_rounding()) return Next{.attempt = next, .lessons = lessons};
  }
  return Next{.lessons = lessons};
}

}  // namespace

/// Same values start where their last call ended. A pattern that cannot be matched, where judging
/// rounding has proven a factor, judges rounding at once.
Attempt opening_attempt(const PatternMemory& memory, std::span<const double> values) {
  if (const std::optional<Attempt> kept = memory.values.kept(values)) return *kept;
  Attempt first;
  if (memory.judging_rounding_proves == true && memory.matchings.pattern_is_singular()) {
    first.judges_rounding = true;
    first.reason = RoundingAsZero;
  }
  return first;
}

/// After each attempt, the first rule that applies and whose reason the call has not yet given
/// says what comes next:
///
/// | the last attempt                                         | next                             |
/// |----------------------------------------------------------|----------------------------------|
/// | made the earlier factor again                            | keep it                          |
/// | found no perfect matching, and the call holds a factor,  | keep it                          |
/// | or the caller needs no factor of a singular matrix       |                                  |
/// | found no perfect matching                                | the call's scaling, judging      |
/// |                                                          | rounding                         |
/// | stopped at a line of noise that the scaling may have     | the matching's scaling           |
/// | made                                                     |                                  |
/// | under the matching's: failed, or stopped and the caller  | the call's factor again          |
/// | keeps the factor of a singular matrix                    |                                  |
/// | stopped at a line of noise, or under the matching's, and | the call's scaling, judging      |
/// | the caller keeps the factor of a singular matrix         | rounding                         |
/// | stopped, or failed                                       | end: what the call's scaling     |
/// |                                                          | showed                           |
/// | judged rounding, and refinement does not prove it        | the same in full                 |
/// | was ruined by a cascade break: does not solve what it    | the same without a break         |
/// | can, or counts no inertia and has no zero pivot          |                                  |
/// | has pivots that grew until it is useless                 | the stricter threshold           |
/// | under the call's scaling: counts no inertia, or counts   | the same under the matching's    |
/// | zero pivots, and the scaling may be why                  | scaling                          |
/// | under the matching's: counts the inertia                 | keep it                          |
/// | under the matching's: does not, and the caller needs no  | keep it                          |
/// | factor of a singular matrix                              |                                  |
/// | under the matching's: does not, and the call has its own | the call's factor again          |
/// | factor                                                   |                                  |
/// | under the matching's: does not                           | the call's scaling, judging      |
/// | anything else                                            | keep it                          |
///
/// The matching's scaling keeps the choices of the attempt that called for it, so no choice is
/// made twice under one scaling, and no reason comes twice: a call makes at most one attempt for
/// each reason, `kMaxFactorisations` in all. A matching that is not perfect makes no attempt: the
/// matrix is then structurally singular.
///
/// A line of nothing but rounding is what a Schur complement leaves of a row that depends on
/// others, and a regular matrix has none: the matrix is singular, unless equilibration made the
/// line. It can make one, or zero pivots, only where it balanced rows of many sizes: what is within
/// rounding of zero under a balanced scaling (`Evidence::balanced_scaling`) is so for the matrix.
/// Pivots that failed their test may still be a scaling's, which chose them. A caller that
/// regularises every singular matrix needs no factor of one: for it the fronts stop at the first
/// line of noise, which is all the proof it needs, at a fraction of a factorisation. For a caller
/// that keeps the factor, judging rounding takes what rounding alone separates from zero for a zero
/// pivot, and raises it as zero pivots are raised; where refinement does not prove that factor, the
/// call goes on from the same attempt, made in full, and the pattern does not stop at noise to
/// judge rounding any more.
///
/// A cascade break saves work by taking pivots that would have been delayed, which can ruin the
/// factor of a perfectly good matrix, or leave pivots whose signs nothing proves; no later factor
/// of the pattern breaks. A small `pivtol` can let the pivots of a good matrix grow until its
/// factor is useless.
Next decide(const Attempt& attempt, const AttemptReport& report, const CallProgress& progress,
            const SolverSettings& settings) {
  const Choices choices(attempt, progress);
  const bool keeps = settings.keep_singular_factor;
  if (attempt.reason == Restore) return {};
  if (report.unmatchable) {
    if (report.factored() || !keeps) return {};
    return {.attempt = choices.judging_rounding()};
  }
  if (auto stop = after_a_stop(attempt, report, choices, keeps)) return *stop;

  Lessons lessons;
  if (attempt.judges_rounding) {
    lessons.judging_rounding_proves = report.evidence.sound.value_or(false);
    if (!*lessons.judging_rounding_proves) {
      if (auto next = choices.without_rounding()) return {.attempt = next, .lessons = lessons};
    }
  }
  // A factor with zero pivots is of a singular matrix, where breaking is what saves the work.
  const bool ruined = !report.solves_what_it_can() ||
                      (!report.counts_inertia() && report.summary.inertia.zero == 0);
  if (!attempt.unbroken && report.summary.break_modified && ruined) {
    if (auto next = choices.without_break()) {
      lessons.break_has_failed = true;
      return {.attempt = next, .lessons = lessons};
    }
  }
  if (attempt.threshold == Threshold::Given && settings.fallback_pivtol &&
      report.has_large_pivots() && !report.solves_what_it_can()) {
    if (auto next = choices.stricter_threshold()) return {.attempt = next, .lessons = lessons};
  }
  if (attempt.scaling == AttemptScaling::Call) {
    const bool zeros = report.factored() && report.summary.inertia.zero > 0;
    const bool may_be_scalings =
        zeros ? !report.evidence.balanced_scaling : !report.counts_inertia();
    if (may_be_scalings && report.scaling_is_suspect) {
      if (auto next = choices.matching(attempt.judges_rounding)) {
        return {.attempt = next, .lessons = lessons};
      }
    }
    return {.lessons = lessons};
  }
  if (report.counts_inertia()) {
    lessons.matching_kept = true;
    return {.lessons = lessons};
  }
  lessons.matching_cannot_help = true;
  if (!keeps) return {.lessons = lessons};
  if (auto next = choices.restore()) return {.attempt = next, .lessons = lessons};
  return {.attempt = choices.judging_rounding(), .lessons = lessons};
}

}  // namespace tivak
