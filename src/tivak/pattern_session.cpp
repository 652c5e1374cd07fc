#include "tivak/pattern_session.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "common/error.hpp"
#include "tivak/numeric/path_choice.hpp"
#include "tivak/numeric/worker_pool.hpp"
#include "tivak/policy/verdict.hpp"
#include "tivak/symbolic/analysis.hpp"
#include "tivak/trace.hpp"

namespace tivak {
namespace {

/// A front stops at a line of noise, or at a zero pivot that the settings forbid: either shows the
/// matrix singular.
Ending ending_of(const Result<void>& outcome) {
  if (outcome) return Ending::Factored;
  const bool zero = std::holds_alternative<NumericallyRankDeficient>(outcome.error());
  return zero ? Ending::StoppedAtNoise : Ending::Failed;
}

}  // namespace

/// What one call of `factor` works with, besides the memory.
struct PatternSession::Call {
  const CscMatrix& matrix;
  const SolverSettings& settings;
  WorkerPool& pool;
  const Sharing& sharing;
  SolverCounters& counters;
  /// A matching of these values that the analysis made, if it made one.
  const Mc64Result* analysed_matching = nullptr;
  bool reuses_scaling = false;
  ScalingKind call_kind = ScalingKind::Plain;  ///< Of the call's own scaling.
  /// The infinity norm of the matrix under each scaling, once it is set.
  std::optional<double> call_norm = std::nullopt;
  std::optional<double> matched_norm = std::nullopt;

  AttemptScaling current = AttemptScaling::Call;       ///< The one that the factorisation holds.
  std::optional<ScalingOutcome> aside = std::nullopt;  ///< The other one, once made.
  std::optional<PatternMemory> before_matching = std::nullopt;  ///< The memory before the trial.
  bool matching_kept = false;
  CallProgress progress = {};
  /// The report of the factor that the factorisation holds, if it holds one.
  std::optional<AttemptReport> held = std::nullopt;
  /// The report of the last attempt under the call's own scaling.
  std::optional<AttemptReport> fallback = std::nullopt;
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
/// the loop applies that. The call keeps the factor of the last attempt that made one.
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
            .analysed_matching = matching ? &*matching : nullptr,
            .reuses_scaling = memory_.scaling.reuses(matrix)};

  // What the analysis's matching of these values shows about their structure is known at once.
  if (call.analysed_matching) memory_.matchings.learn(matrix, *call.analysed_matching);
  if (call.reuses_scaling) ++counters.scaling_reuse_count;
  auto scaling = call.reuses_scaling ? memory_.scaling.reused()
                                     : memory_.scaling.fresh(matrix, settings, dense_path_,
                                                             call.analysed_matching, shared);
  if (!scaling) return Unexpected{scaling.error()};
  call.call_kind = scaling->kind;
  call.call_norm = scaled_infinity_norm(matrix, scaling->factors, shared);
  multifrontal_.set_scaling(*std::move(scaling), shared);

  Attempt attempt = opening_attempt(memory_, matrix.values());
  AttemptReport report;
  for (;;) {
    report = run(attempt, call);
    const Next next = decide(attempt, report, call.progress, settings);
    apply(next.lessons, call);
    if (!next.attempt) break;
    attempt = *next.attempt;
  }
  // A matching whose factorisation failed after the call's own scaling stopped at a line of noise
  // leaves the call with what that showed.
  const bool matching_failed =
      attempt.scaling == AttemptScaling::Matching && report.ending == Ending::Failed;
  if (matching_failed && call.fallback && call.fallback->ending == Ending::StoppedAtNoise) {
    report = *call.fallback;
  }
  if (report.ending == Ending::Failed) return Unexpected{*call.failure};
  if (report.ending == Ending::StoppedAtNoise) return Factored{.verdict = report.verdict};
  remember(attempt, report, call);
  if (report.verdict == Verdict::Regular && report.summary.inertia.zero > 0) {
    multifrontal_.count_raised_pivots_as_positive();
  }
  return Factored{.factor = &multifrontal_.factor(), .verdict = report.verdict};
}

/// What this call teaches about the scaling is what the first scaling did, unless the matching's
/// factor is the one kept; and the same values start with the attempt that made the factor kept.
void PatternSession::remember(const Attempt& kept, const AttemptReport& report, Call& call) {
  const ScalingKind decided =
      call.matching_kept ? multifrontal_.factor().scaling.kind : call.call_kind;
  if (decided == ScalingKind::InfNormFallback) ++call.counters.scaling_fallback_count;
  if (!call.reuses_scaling) {
    memory_.scaling.learn(call.matrix, call.settings, decided, multifrontal_.scaling());
  }
  // A first attempt is where the same values would start anyway.
  if (!report.unmatchable && call.progress.given.count() > 1) {
    memory_.values.learn_kept(call.matrix.values(), kept);
  }
}

/// A caller that regularises every singular matrix is told at the first line of noise, in every
/// attempt. One that keeps the factor of a singular matrix is told in the first attempt, and the
/// next judges rounding, unless judging rounding is known to prove nothing for the pattern.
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
  if (attempt.threshold == Threshold::Stricter) numeric.dense.pivtol = *settings.fallback_pivtol;
  if (attempt.judges_rounding) numeric = judging_rounding(numeric);
  numeric.dense.stop_at_noise =
      !settings.keep_singular_factor ||
      (attempt.reason == AttemptReason::First && memory_.judging_rounding_proves != false);
  return numeric;
}

/// Without a perfect matching the matrix is structurally singular, under any scaling: the attempt
/// under the matching's scaling is not made. The analysis of the pattern matched the values of its
/// first call already, and the same values give the same matching.
bool PatternSession::prepare(const Attempt& attempt, Call& call) {
  if (attempt.scaling == call.current) return true;
  if (attempt.scaling == AttemptScaling::Matching && !call.aside) {
    // The analysis's matching was learnt at the call's start.
    std::optional<Mc64Result> made;
    if (!call.analysed_matching) {
      memory_.matchings.learn(call.matrix, made.emplace(mc64_matching(call.matrix)));
    }
    const Mc64Result& matching = made ? *made : *call.analysed_matching;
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
  call.progress.given.add(attempt.reason);
  if (!prepare(attempt, call)) {
    // Nothing was factored: the report is that of the factor held, judged with what was learnt.
    AttemptReport held = call.held.value_or(AttemptReport{.ending = Ending::StoppedAtNoise});
    held.unmatchable = true;
    read_memory(call.progress.call_last.value_or(attempt), held, call);
    held.verdict = judge(held);
    return held;
  }
  velkin::require(std::ssize(attempts_) < kMaxFactorisations,
                  "a factorisation call went on past {} attempts", kMaxFactorisations);
  const NumericSettings settings = settings_of(attempt, call);
  ++call.counters.factorisation_count;
  attempts_.push_back({.reason = attempt.reason, .scaling = multifrontal_.factor().scaling.method});
  const Result<void> outcome =
      multifrontal_.factorize(call.matrix, settings, parallel_ ? &call.pool : nullptr);
  if (!outcome) call.failure = outcome.error();

  const NumericFactor& factor = multifrontal_.factor();
  AttemptReport report{.ending = ending_of(outcome),
                       .summary = factor.summary,
                       .scaling = factor.scaling.method,
                       .imperfect_matching = factor.scaling.kind == ScalingKind::ImperfectMatching};
  read_memory(attempt, report, call);
  test_factor(attempt, report, call);
  report.verdict = judge(report);
  if (attempt.scaling == AttemptScaling::Call) {
    call.progress.call_last = attempt;
    call.progress.call_factored = report.factored();
    call.fallback = report;
  }
  call.held = report.factored() ? std::optional(report) : std::nullopt;
  return report;
}

/// Equilibration balances the largest entry of every row and sees nothing else. On a matrix whose
/// rows differ in size by many orders it can end at a scaling under which a well-conditioned
/// matrix is numerically singular, and its factor then shows zero pivots, lines of noise, or
/// pivots that fail their test and do not solve, that belong to the scaling. So can a scaling that
/// an earlier call found for other values. A matching of these values, which also balances the
/// entries that the pivots need, decides.
void PatternSession::test_factor(const Attempt& attempt, AttemptReport& report, const Call& call) {
  if (!report.factored()) return;
  const CscMatrix& matrix = call.matrix;
  const FactorSummary& summary = report.summary;
  const NumericFactor& factor = multifrontal_.factor();
  Evidence& evidence = report.evidence;
  const bool checks_growth = attempt.threshold == Threshold::Given &&
                             call.settings.fallback_pivtol && report.has_large_pivots();
  if (summary.modified || summary.inertia.zero > 0 || checks_growth) {
    evidence.sound = factor_is_sound(matrix, factor, solve_workspace_);
  }
  if (summary.inertia.zero > 0 && !factor.shift.empty()) {
    evidence.sound_unraised = factor_is_sound(matrix, factor, solve_workspace_, Shifted::No);
  }
  const bool counts_zeros = summary.inertia.zero > 0 && evidence.sound == true &&
                            evidence.sound_unraised != true && !evidence.zeros_are_structural &&
                            evidence.balanced_scaling;
  // A break that leaves no zero pivot is undone where the factor is not sound, whatever else it
  // solves.
  const bool checks_break = summary.break_modified && summary.inertia.zero > 0;
  if ((evidence.sound == false && (checks_break || checks_growth)) || counts_zeros) {
    evidence.solves_consistent = factor_solves_consistent_systems(matrix, factor, solve_workspace_);
  }
  // Judging rounding proved a singular matrix's factor: whether the whole pattern is singular
  // tells whether the next values may be judged at once.
  if (attempt.judges_rounding && summary.inertia.zero > 0 && evidence.sound == true) {
    memory_.matchings.learn_if_pattern_unknown(matrix);
  }
}

/// Equilibration balances the largest entry of every row and sees nothing else. On a matrix whose
/// rows differ in size by many orders it can end at a scaling under which a well-conditioned
/// matrix is numerically singular, and its factor then shows zero pivots, lines of noise, or
/// pivots that fail their test and do not solve, that belong to the scaling. So can a scaling that
/// an earlier call found for other values. A matching of these values, which also balances the
/// entries that the pivots need, decides.
void PatternSession::read_memory(const Attempt& attempt, AttemptReport& report,
                                 const Call& call) const {
  const std::span<const double> values = call.matrix.values();
  const bool under_call = attempt.scaling == AttemptScaling::Call;
  report.scaling_is_suspect =
      under_call && !memory_.matching_cannot_help(values) &&
      (call.reuses_scaling ||
       (call.settings.scaling == ScalingMethod::Auto && report.scaling == ScalingMethod::InfNorm));
  report.evidence.zeros_are_structural =
      report.summary.inertia.zero <= memory_.matchings.deficiency(values);
  const bool matched_here = report.scaling == ScalingMethod::Mc64 && !report.imperfect_matching &&
                            (!under_call || !call.reuses_scaling);
  const bool mild = report.scaling == ScalingMethod::InfNorm && under_call &&
                    is_mild(multifrontal_.factor().scaling.factors);
  report.evidence.balanced_scaling = matched_here || mild;
}

void PatternSession::apply(const Lessons& lessons, Call& call) {
  if (lessons.break_has_failed) memory_.break_has_failed = true;
  if (lessons.judging_rounding_proves) {
    memory_.judging_rounding_proves = lessons.judging_rounding_proves;
  }
  if (lessons.matching_cannot_help) {
    // What the trial taught about breaks holds for its scaling only.
    if (call.before_matching) memory_ = *std::exchange(call.before_matching, std::nullopt);
    memory_.values.learn_matching_cannot_help(call.matrix.values());
  }
  if (lessons.matching_kept) call.matching_kept = true;
}

}  // namespace tivak
