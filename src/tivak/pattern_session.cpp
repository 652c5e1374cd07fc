#include "tivak/pattern_session.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>

#include "common/error.hpp"
#include "tivak/numeric/path_choice.hpp"
#include "tivak/numeric/worker_pool.hpp"
#include "tivak/symbolic/analysis.hpp"
#include "tivak/trace.hpp"

namespace tivak {
namespace {

/// Values are the same only bit for bit: refactoring them gives the same factor.
bool same_bits(std::span<const double> known, std::span<const double> values) {
  return std::ranges::equal(std::as_bytes(known), std::as_bytes(values));
}

Ending ending_of(const NumericSettings& settings, const Result<void>& outcome) {
  if (outcome) return Ending::Factored;
  const bool noise = std::holds_alternative<NumericallyRankDeficient>(outcome.error());
  return noise && settings.dense.stop_at_noise ? Ending::StoppedAtNoise : Ending::Failed;
}

}  // namespace

bool ValuesLessons::holds(std::span<const double> values) const {
  return values_ && same_bits(*values_, values);
}

void ValuesLessons::keep(std::span<const double> values) {
  if (holds(values)) return;
  values_ = std::make_shared<const std::vector<double>>(values.begin(), values.end());
  growth_is_incurable_ = matching_cannot_help_ = zeros_are_own_ = rounding_proves_ = false;
}

void ValuesLessons::learn_rounding_proves(std::span<const double> values) {
  keep(values);
  rounding_proves_ = true;
}

void ValuesLessons::learn_growth_is_incurable(std::span<const double> values) {
  keep(values);
  growth_is_incurable_ = true;
}

void ValuesLessons::learn_matching_cannot_help(std::span<const double> values, bool zeros_are_own) {
  keep(values);
  matching_cannot_help_ = true;
  zeros_are_own_ = zeros_are_own;
}

bool FactorVerdicts::is_sound(const CscMatrix& matrix, const NumericFactor& factor,
                              RefinementWorkspace& workspace) const {
  if (!is_sound_) is_sound_ = factor_is_sound(matrix, factor, workspace);
  return *is_sound_;
}

bool FactorVerdicts::solves_what_it_can(const CscMatrix& matrix, const NumericFactor& factor,
                                        RefinementWorkspace& workspace) const {
  if (is_sound(matrix, factor, workspace)) return true;
  if (!solves_consistent_systems_) {
    solves_consistent_systems_ = factor_solves_consistent_systems(matrix, factor, workspace);
  }
  return *solves_consistent_systems_;
}

/// What one call of `factor` works with, besides the memory.
struct PatternSession::Call {
  const CscMatrix& matrix;
  const SolverSettings& settings;
  WorkerPool& pool;
  const Sharing& sharing;
  SolverCounters& counters;
  bool reuses_scaling = false;
  ScalingKind call_kind = ScalingKind::Plain;  ///< Of the call's own scaling.
  /// The infinity norm of the matrix under each scaling, once it is set.
  std::optional<double> call_norm = std::nullopt;
  std::optional<double> matched_norm = std::nullopt;

  AttemptScaling current = AttemptScaling::Call;       ///< The one that the factorisation holds.
  std::optional<ScalingOutcome> aside = std::nullopt;  ///< The other one, once made.
  std::optional<Attempt> restore = std::nullopt;  ///< The last attempt under the call's scaling.
  std::optional<PatternMemory> before_matching = std::nullopt;  ///< The memory before the trial.
  bool matching_kept = false;
  /// The factor kept is of the matrix plus raised zero pivots, and refinement against that sum
  /// converges: its negative pivots are the matrix's negative eigenvalues.
  bool zeros_are_proven = false;
  std::optional<TivakError> failure = std::nullopt;  ///< Of the last attempt that failed.
};

Result<std::unique_ptr<PatternSession>> PatternSession::create(
    const CscMatrix& matrix, const SolverSettings& settings,
    std::shared_ptr<PhaseProfile> profile) {
  if (takes_dense_path(matrix.n(), matrix.nnz())) {
    return std::make_unique<PatternSession>(
        matrix, settings, FrontPlan::single_front(matrix.pattern()), std::nullopt);
  }
  AnalysisOptions options = settings.analysis;
  if (profile) options.profile = std::move(profile);
  auto analysis = analyse(matrix, options, settings.ordering);
  if (!analysis) return Unexpected{analysis.error()};
  return std::make_unique<PatternSession>(
      matrix, settings,
      FrontPlan(matrix.pattern(), analysis->perm, std::move(analysis->supernodes)),
      std::move(analysis->matching));
}

PatternSession::PatternSession(const CscMatrix& matrix, const SolverSettings& settings,
                               FrontPlan plan, std::optional<Mc64Result> matching)
    : pattern_(matrix.shared_pattern()),
      multifrontal_(std::move(plan)),
      dense_path_(takes_dense_path(matrix.n(), matrix.nnz())),
      parallel_(settings.parallel &&
                worth_threads(multifrontal_.plan(), settings.min_parallel_work)),
      matching_(std::move(matching)) {}

bool PatternSession::matches(const CscMatrix& matrix) {
  if (pattern_ != matrix.shared_pattern() && *pattern_ != matrix.pattern()) return false;
  pattern_ = matrix.shared_pattern();
  return true;
}

Sharing PatternSession::sharing(WorkerPool& pool) const {
  if (!parallel_ || pool.threads() == 1) return {};
  return {.threads = pool.threads(),
          .run = [&pool](int count, const std::function<void(int)>& job) {
            pool.run_each(count, job);
          }};
}

/// One loop makes the attempts, `decide` says after each what comes next and what it taught, and
/// the loop applies that.
Result<PatternSession::Factored> PatternSession::factor(const CscMatrix& matrix,
                                                        const SolverSettings& settings,
                                                        WorkerPool& pool,
                                                        SolverCounters& counters) {
  attempts_.clear();
  const std::optional<Mc64Result> matching = std::exchange(matching_, std::nullopt);
  const Sharing shared = sharing(pool);
  Call call{.matrix = matrix,
            .settings = settings,
            .pool = pool,
            .sharing = shared,
            .counters = counters,
            .reuses_scaling = memory_.scaling_cache && memory_.scaling_cache->suits(matrix)};

  if (call.reuses_scaling) ++counters.scaling_reuse_count;
  auto scaling = call.reuses_scaling ? ScalingOutcome{.factors = memory_.scaling_cache->factors(),
                                                      .method = ScalingMethod::Mc64}
                                     : fresh_scaling(matrix, settings, matching, shared);
  if (!scaling) return Unexpected{scaling.error()};
  call.call_kind = scaling->kind;
  call.call_norm = scaled_infinity_norm(matrix, scaling->factors, shared);
  multifrontal_.set_scaling(*std::move(scaling), shared);

  std::optional<Attempt> attempt = opening_attempt(call);
  AttemptReport report;
  Next next;
  while (attempt && prepare(*attempt, call)) {
    velkin::require(std::ssize(attempts_) < kMaxFactorisations,
                    "a factorisation call went on past {} attempts", kMaxFactorisations);
    report = run(*attempt, call);
    next = decide(*attempt, report, call);
    apply(next.lessons, call);
    attempt = next.attempt;
  }
  if (report.ending != Ending::Factored) {
    return Unexpected{report.ending == Ending::StoppedAtNoise
                          ? TivakError{NumericallyRankDeficient{}}
                          : *call.failure};
  }

  // What this call teaches about the scaling is what the first scaling did, unless the matching's
  // factor is the one kept.
  const ScalingKind decided =
      call.matching_kept ? multifrontal_.factor().scaling.kind : call.call_kind;
  if (decided == ScalingKind::InfNormFallback) ++counters.scaling_fallback_count;
  if (!call.reuses_scaling) learn_scaling(matrix, settings, decided);
  return Factored{.factor = &multifrontal_.factor(),
                  .verdict = verdict(call, next.lessons.shown_singular)};
}

/// Every matrix of a pattern that cannot be matched is singular, and so are values whose factor
/// judging rounding proved before. Where judging rounding has proved a factor of the pattern, the
/// first attempt on such a matrix judges it at once: no regular matrix's factor changes.
Attempt PatternSession::opening_attempt(const Call& call) const {
  Attempt first = first_attempt(AttemptReason::First, AttemptScaling::Call, call);
  if (memory_.judging_rounding_proves != true) return first;
  if (!memory_.pattern_is_singular && !memory_.values.rounding_proves(call.matrix.values())) {
    return first;
  }
  first.judges_rounding = true;
  return first.then(AttemptReason::RoundingAsZero);
}

Attempt PatternSession::first_attempt(AttemptReason reason, AttemptScaling scaling,
                                      const Call& call) const {
  Attempt attempt{.reason = reason, .scaling = scaling};
  if (call.settings.fallback_pivtol && memory_.values.growth_is_incurable(call.matrix.values())) {
    attempt.threshold = Threshold::Known;
  }
  return attempt;
}

/// A caller that regularises every singular matrix is told at the first line of noise, in every
/// attempt. One that keeps the factor of a singular matrix is told in the first attempt, which then
/// judges rounding at once, unless judging rounding is known to prove nothing for the pattern.
NumericSettings PatternSession::settings_of(const Attempt& attempt, const Call& call) const {
  const SolverSettings& settings = call.settings;
  NumericSettings numeric{.over_capacity = OverCapacity::Fail,
                          .cascade_break_threshold = settings.cascade_break_threshold,
                          .allow_delayed_pivots = settings.allow_delayed_pivots,
                          .sqd_mode = settings.sqd_mode,
                          .trace = !dense_path_ && trace_supernode_flag()};
  if (settings.cascade_break) {
    const bool breaks = !memory_.break_has_failed && !attempt.unbroken;
    numeric.over_capacity = breaks ? OverCapacity::Break : OverCapacity::Ignore;
  }
  const double norm =
      attempt.scaling == AttemptScaling::Call ? *call.call_norm : *call.matched_norm;
  numeric.dense = settings.dense;
  const double static_pivot = settings.static_pivot.value_or(0.0) * norm;
  if (static_pivot > 0.0 && std::isfinite(static_pivot)) {
    numeric.dense.static_pivot_value = static_pivot;
  }
  size_zero_pivot_tolerances(numeric, norm, call.matrix.n());
  if (attempt.threshold != Threshold::Given) numeric.dense.pivtol = *settings.fallback_pivtol;
  if (attempt.judges_rounding) numeric = judging_rounding(numeric);
  numeric.dense.stop_at_noise =
      !settings.keep_singular_factor ||
      (attempt.reason == AttemptReason::First && memory_.judging_rounding_proves != false);
  return numeric;
}

/// Without a perfect matching the matrix is structurally singular, under any scaling: the attempt
/// under the matching's scaling is not made.
bool PatternSession::prepare(const Attempt& attempt, Call& call) {
  if (attempt.scaling == call.current) return true;
  if (attempt.scaling == AttemptScaling::Matching && !call.aside) {
    const Mc64Result matching = mc64_matching(call.matrix);
    learn_from_matching(call.matrix, matching);
    ScalingOutcome matched = mc64_scaling(matching);
    if (matched.kind != ScalingKind::Plain) return false;
    call.matched_norm = scaled_infinity_norm(call.matrix, matched.factors, call.sharing);
    call.aside = std::move(matched);
    call.before_matching = memory_;
  }
  ScalingOutcome now = multifrontal_.scaling();
  multifrontal_.set_scaling(*std::exchange(call.aside, std::move(now)), call.sharing);
  call.current = attempt.scaling;
  return true;
}

AttemptReport PatternSession::run(const Attempt& attempt, Call& call) {
  const NumericSettings settings = settings_of(attempt, call);
  verdicts_ = {};
  ++call.counters.factorisation_count;
  attempts_.push_back({.reason = attempt.reason, .scaling = multifrontal_.factor().scaling.method});
  const Result<void> outcome =
      multifrontal_.factorize(call.matrix, settings, parallel_ ? &call.pool : nullptr);
  if (!outcome) call.failure = outcome.error();
  if (attempt.scaling == AttemptScaling::Call) call.restore = attempt;
  return {.ending = ending_of(settings, outcome),
          .summary = &multifrontal_.factor().summary,
          .scaling = multifrontal_.scaling().method};
}

/// After each attempt, the first rule that applies says what comes next:
///
/// | the last attempt                                       | next                               |
/// |--------------------------------------------------------|------------------------------------|
/// | stopped at a line of noise, and the caller keeps the   | the same, judging rounding         |
/// | factor of a singular matrix                            |                                    |
/// | stopped at a line of noise under the call's scaling,   | the matching's scaling             |
/// | which may have made it                                 |                                    |
/// | stopped at a line of noise                             | end: the matrix is singular        |
/// | judged rounding and proves its inertia                 | keep it                            |
/// | judged rounding and does not                           | the first attempt, in full         |
/// | was ruined by a cascade break, and may break           | the same without a break           |
/// | was made again after a failed matching                 | keep it                            |
/// | has pivots that grew until it is useless               | the stricter threshold             |
/// | under the call's scaling: zero pivots that may be its  | the matching's scaling             |
/// | under the matching's: proves its inertia               | keep it                            |
/// | under the matching's: does not, and the caller needs   | keep it, showing the matrix        |
/// | no factor of a singular matrix                         | singular                           |
/// | under the matching's: does not                         | the call's last attempt again      |
/// | anything else                                          | keep it                            |
///
/// An attempt under the matching's scaling is not made where the matching is imperfect: the
/// matrix is then structurally singular, and the call keeps the factor that it has. Each reason
/// comes at most once under each scaling, so a call makes at most `kMaxFactorisations`.
///
/// A line of nothing but rounding is what a Schur complement leaves of a row that depends on
/// others, and a regular matrix has none: the matrix is singular, unless equilibration made the
/// line. A caller that regularises every singular matrix needs no factor of one: for it the fronts
/// stop at the first line of noise, which is all the proof it needs, at a fraction of a
/// factorisation. For a caller that keeps the factor, the first attempt stops there too, and
/// judging rounding takes what rounding alone separates from zero for a zero pivot, and raises it
/// as zero pivots are raised. That factor is of the matrix plus a recorded diagonal that is nowhere
/// negative; where refinement against that sum converges, its negative pivots are the matrix's
/// negative eigenvalues, short of any within the raise of zero. It is usually as cheap as that of
/// a regular matrix, where the first factor again without a break costs many times that. Where
/// it proves nothing, the call goes on from the first attempt, made in full, as if judging had not
/// been tried, and the pattern does not try it again.
///
/// A cascade break saves work by taking pivots that would have been delayed, which can ruin the
/// factor of a perfectly good matrix; no later factor of the pattern breaks. A small `pivtol` can
/// let the pivots of a good matrix grow until its factor is useless. Where the stricter threshold
/// gives no sound factor either, as for a singular matrix, it is taken at once when the same values
/// come again, so that their factor is the same and is made once. Other values of the pattern are
/// checked anew: what a singular matrix teaches says nothing about the growth of a regular one.
Next PatternSession::decide(const Attempt& attempt, const AttemptReport& report,
                            const Call& call) const {
  using enum AttemptReason;
  const FactorSummary& summary = *report.summary;
  if (report.ending == Ending::StoppedAtNoise) {
    if (call.settings.keep_singular_factor) {
      Attempt judging = attempt.then(RoundingAsZero);
      judging.judges_rounding = true;
      return {.attempt = judging};
    }
    if (attempt.scaling == AttemptScaling::Matching) {
      return {.lessons = {.matching_cannot_help = true}};
    }
    if (scaling_may_make_zero_pivots(report, call)) {
      return {.attempt = first_attempt(Matching, AttemptScaling::Matching, call)};
    }
    return {};
  }
  if (attempt.reason == RoundingAsZero) {
    if (report.factored() && is_sound(call.matrix)) {
      return {.lessons = {.judging_rounding_proves = true, .judged_factor_proves = true}};
    }
    Attempt full = attempt.then(WithoutRounding);
    full.judges_rounding = false;
    return {.attempt = full, .lessons = {.judging_rounding_proves = false}};
  }
  if (!attempt.unbroken && summary.break_modified &&
      !(report.factored() && solves_what_it_can(call.matrix))) {
    Attempt unbroken = attempt.then(WithoutBreak);
    unbroken.unbroken = true;
    return {.attempt = unbroken, .lessons = {.break_has_failed = true}};
  }
  if (attempt.reason == Restore) return {};

  if (attempt.threshold == Threshold::Given && report.factored() && call.settings.fallback_pivtol &&
      is_ruined_by_growth(report, call)) {
    Attempt strict = attempt.then(StricterThreshold);
    strict.threshold = Threshold::Stricter;
    return {.attempt = strict};
  }
  Next next = decide_on_scaling(attempt, report, call);
  next.lessons.growth_is_incurable =
      attempt.threshold == Threshold::Stricter &&
      (!report.factored() || summary.inertia.zero > 0 || !is_sound(call.matrix));
  return next;
}

/// The factor under the matching scaling is kept if it has no zero pivot and refinement with it
/// converges, which proves its inertia. Otherwise the zero pivots are the matrix's own: the factor
/// under the call's scaling is made again, bit for bit, unless the caller has no use for the
/// factor of a singular matrix, and the matching is not tried again for these values. Other values
/// of the pattern may need it all the same, unless no matrix of the pattern can be matched.
Next PatternSession::decide_on_scaling(const Attempt& attempt, const AttemptReport& report,
                                       const Call& call) const {
  if (attempt.scaling == AttemptScaling::Call) {
    if (!report.factored() || !has_suspect_zero_pivots(report, call)) return {};
    return {.attempt = first_attempt(AttemptReason::Matching, AttemptScaling::Matching, call)};
  }
  const FactorSummary& summary = *report.summary;
  if (report.factored() && summary.inertia.zero == 0 && is_sound(call.matrix)) {
    return {.lessons = {.matching_kept = true}};
  }
  const Lessons lessons{.matching_cannot_help = report.factored() && summary.inertia.zero > 0};
  if (report.factored() && !call.settings.keep_singular_factor) {
    Lessons shown = lessons;
    shown.shown_singular = true;
    return {.lessons = shown};
  }
  return {.attempt = call.restore->then(AttemptReason::Restore), .lessons = lessons};
}

void PatternSession::apply(const Lessons& lessons, Call& call) {
  if (lessons.break_has_failed) memory_.break_has_failed = true;
  if (lessons.judging_rounding_proves)
    memory_.judging_rounding_proves = lessons.judging_rounding_proves;
  if (lessons.judged_factor_proves) {
    call.zeros_are_proven = true;
    learn_if_structurally_singular(call.matrix);
    if (!memory_.pattern_is_singular) memory_.values.learn_rounding_proves(call.matrix.values());
  }
  if (lessons.growth_is_incurable) memory_.values.learn_growth_is_incurable(call.matrix.values());
  if (lessons.matching_cannot_help) {
    // What the trial taught about breaks and growth holds for its scaling only.
    memory_ = *std::exchange(call.before_matching, std::nullopt);
    memory_.values.learn_matching_cannot_help(call.matrix.values(), *lessons.matching_cannot_help);
  }
  if (lessons.matching_kept) call.matching_kept = true;
}

void PatternSession::learn_if_structurally_singular(const CscMatrix& matrix) {
  const std::span<const double> values = matrix.values();
  if (memory_.pattern_is_singular || memory_.pattern_was_matched ||
      std::ranges::find(values, 0.0) != values.end()) {
    return;
  }
  learn_from_matching(matrix, mc64_matching(matrix));
}

/// Without a perfect matching the matrix is structurally singular. The matching sees the nonzero
/// entries only; where every stored entry is one, what it shows holds for the whole pattern.
void PatternSession::learn_from_matching(const CscMatrix& matrix, const Mc64Result& matching) {
  const bool perfect = matching.matched == matrix.n();
  const std::span<const double> values = matrix.values();
  if (std::ranges::find(values, 0.0) == values.end()) {
    memory_.pattern_was_matched = true;
    memory_.pattern_is_singular = memory_.pattern_is_singular || !perfect;
  } else if (!perfect) {
    memory_.values.learn_matching_cannot_help(values, true);
    memory_.unmatched_zeros.clear();
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (values[k] == 0.0) memory_.unmatched_zeros.push_back(static_cast<int>(k));
    }
  }
}

/// Equilibration balances the largest entry of every row and sees nothing else. On a matrix whose
/// rows differ in size by many orders it can end at a scaling under which a well-conditioned
/// matrix is numerically singular, and its factor then shows zero pivots, lines of noise, or
/// pivots that fail their test and do not solve, that belong to the scaling. The matching
/// scaling, which also balances the entries that the pivots need, decides.
bool PatternSession::scaling_may_make_zero_pivots(const AttemptReport& report,
                                                  const Call& call) const {
  return !call.reuses_scaling && call.settings.scaling == ScalingMethod::Auto &&
         !matching_cannot_help(call.matrix) && report.scaling == ScalingMethod::InfNorm;
}

bool PatternSession::has_suspect_zero_pivots(const AttemptReport& report, const Call& call) const {
  if (!scaling_may_make_zero_pivots(report, call)) return false;
  const FactorSummary& summary = *report.summary;
  return summary.inertia.zero > 0 || (summary.modified && !is_sound(call.matrix));
}

/// Whether an earlier trial showed that the matching scaling leaves this matrix's zero pivots.
bool PatternSession::matching_cannot_help(const CscMatrix& matrix) const {
  return cannot_be_matched(matrix) || memory_.values.matching_cannot_help(matrix.values());
}

/// Without a perfect matching of its nonzero entries, the matrix is structurally singular.
bool PatternSession::cannot_be_matched(const CscMatrix& matrix) const {
  if (memory_.pattern_is_singular) return true;
  const std::span<const double> values = matrix.values();
  return !memory_.unmatched_zeros.empty() &&
         std::ranges::all_of(memory_.unmatched_zeros, [&](int k) { return values[k] == 0.0; });
}

/// A factor whose pivots all passed their tests is that of a matrix near this one, and has its
/// inertia. One with a pivot that did not pass still has it when refinement with it converges: the
/// matrix and the factor are then so close that no eigenvalue changes sign between them. Where zero
/// pivots were raised, the factor is that of the matrix plus what was added, and refinement against
/// that sum proves the factor's inertia for it: the negative eigenvalues are the matrix's own, and
/// the zero pivots stand for eigenvalues too small to tell from zero. Should refinement converge
/// against the matrix itself, the raised pivots are its positive eigenvalues. An imperfect matching
/// proves the pattern singular, and a factor that the matching's scaling does not cure of its
/// zero pivots shows the matrix singular, though it may not prove the count.
Verdict PatternSession::verdict(const Call& call, bool shown_singular) {
  const CscMatrix& matrix = call.matrix;
  const NumericFactor& factor = multifrontal_.factor();
  if (shown_singular || factor.scaling.kind == ScalingKind::ImperfectMatching) {
    return Verdict::Unsure;
  }
  if (factor.summary.inertia.zero > 0 && !factor.shift.empty() &&
      factor_is_sound(matrix, factor, solve_workspace_, Shifted::No)) {
    multifrontal_.count_raised_pivots_as_positive();
    return Verdict::Regular;
  }
  const Verdict zeros = factor.summary.inertia.zero > 0 ? Verdict::Singular : Verdict::Regular;
  if (call.zeros_are_proven) return zeros;
  if (factor.summary.modified && !is_sound(matrix)) return Verdict::Unsure;
  // Zero pivots that the matching scaling leaves are the matrix's own. Under another scaling they
  // may be the scaling's, and then the matrix is regular, with an eigenvalue lost among them.
  if (factor.summary.inertia.zero > 0 && factor.scaling.method != ScalingMethod::Mc64 &&
      !zeros_are_own(matrix)) {
    return Verdict::Unsure;
  }
  return zeros;
}

/// Whether the matching showed that the zero pivots of this matrix are its own.
bool PatternSession::zeros_are_own(const CscMatrix& matrix) const {
  return cannot_be_matched(matrix) || memory_.values.zeros_are_own(matrix.values());
}

bool PatternSession::is_ruined_by_growth(const AttemptReport& report, const Call& call) const {
  // Scaling brings the entries to about 1, so a pivot's size is also its growth.
  constexpr double kHarmlessPivot = 1e5;
  return report.summary->pivots && report.summary->pivots->largest > kHarmlessPivot &&
         !solves_what_it_can(call.matrix);
}

bool PatternSession::is_sound(const CscMatrix& matrix) const {
  return verdicts_.is_sound(matrix, multifrontal_.factor(), solve_workspace_);
}

bool PatternSession::solves_what_it_can(const CscMatrix& matrix) const {
  return verdicts_.solves_what_it_can(matrix, multifrontal_.factor(), solve_workspace_);
}

ScalingMethod PatternSession::scaling_method(const SolverSettings& settings) const {
  return memory_.auto_scaling_choice.value_or(settings.scaling);
}

Result<ScalingOutcome> PatternSession::fresh_scaling(const CscMatrix& matrix,
                                                     const SolverSettings& settings,
                                                     const std::optional<Mc64Result>& matching,
                                                     const Sharing& sharing) const {
  ScalingMethod method = scaling_method(settings);
  if (dense_path_ && method == ScalingMethod::Auto) method = ScalingMethod::InfNorm;
  auto scaling = compute_scaling(matrix, method, settings.external_scaling,
                                 matching ? &*matching : nullptr, sharing);
  if (scaling && scaling->kind == ScalingKind::ImperfectMatching &&
      settings.warn_partial_singular) {
    print_line(
        "warning: MC64 matching left {} of {} variables unmatched; scaling is identity on those "
        "rows/columns",
        scaling->unmatched, matrix.n());
  }
  return scaling;
}

/// Settles what `Auto` means for this pattern, and keeps a scaling that came from a matching.
void PatternSession::learn_scaling(const CscMatrix& matrix, const SolverSettings& settings,
                                   ScalingKind kind) {
  if (scaling_method(settings) == ScalingMethod::Auto) {
    memory_.auto_scaling_choice =
        kind == ScalingKind::InfNormFallback ? ScalingMethod::InfNorm : quick_scaling_test(matrix);
  }
  // An imperfect matching is not kept: reusing it would hide that the matrix is singular.
  memory_.scaling_cache.reset();
  if (settings.reuse_scaling && kind == ScalingKind::Plain &&
      scaling_method(settings) == ScalingMethod::Mc64) {
    memory_.scaling_cache.emplace(matrix, multifrontal_.scaling().factors);
  }
}

}  // namespace tivak
