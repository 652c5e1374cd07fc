#include "tivak/pattern_session.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>

#include "tivak/numeric/path_choice.hpp"
#include "tivak/numeric/worker_pool.hpp"
#include "tivak/symbolic/analysis.hpp"
#include "tivak/trace.hpp"

namespace tivak {
namespace {

/// The inverse of a Schur complement is a part of the inverse of the matrix. So a column that is
/// this small beside the norm proves a condition number of at least about the reciprocal.
constexpr double kNullColumnShare = 1e-10;

/// What a zero pivot is raised to, beside the norm. No eigenvalue beyond it changes sign, and the
/// matrix with it added is regular enough that refinement with its factor reaches the residual
/// that proves that factor's inertia.
constexpr double kZeroShiftShare = 1e-6;

/// Fits the absolute sizes in the settings to the scaled matrix.
void size_tolerances(NumericSettings& numeric, const CscMatrix& matrix,
                     const ScalingOutcome& scaling, const SolverSettings& settings,
                     const Sharing& sharing) {
  const double norm = scaled_infinity_norm(matrix, scaling.factors, sharing);
  numeric.dense = adapt_pivot_tolerance(settings.dense, norm, matrix.n());
  const double static_pivot = settings.static_pivot.value_or(0.0) * norm;
  if (static_pivot > 0.0 && std::isfinite(static_pivot)) {
    numeric.dense.static_pivot_value = static_pivot;
  }
  // The cap keeps a dense row, which has a large norm, from making the other rows look like noise.
  numeric.null_column_tol = kNullColumnShare * std::min(norm, 1.0);
  if (numeric.dense.singular_policy == SingularPivotPolicy::CountZero) {
    numeric.dense.zero_shift = kZeroShiftShare * std::min(norm, 1.0);
  }
}

/// Values are the same only bit for bit: refactoring them gives the same factor.
bool same_bits(std::span<const double> known, std::span<const double> values) {
  return std::ranges::equal(std::as_bytes(known), std::as_bytes(values));
}

}  // namespace

bool ValuesLessons::holds(std::span<const double> values) const {
  return values_ && same_bits(*values_, values);
}

void ValuesLessons::keep(std::span<const double> values) {
  if (holds(values)) return;
  values_ = std::make_shared<const std::vector<double>>(values.begin(), values.end());
  growth_is_incurable_ = matching_cannot_help_ = zeros_are_own_ = false;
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

Result<const NumericFactor*> PatternSession::factor(const CscMatrix& matrix,
                                                    const SolverSettings& settings,
                                                    WorkerPool& pool, SolverCounters& counters) {
  const std::optional<Mc64Result> matching = std::exchange(matching_, std::nullopt);
  NumericSettings numeric = cascade_settings(settings);
  const Sharing shared = sharing(pool);

  const bool reuses_scaling = memory_.scaling_cache && memory_.scaling_cache->suits(matrix);
  if (reuses_scaling) ++counters.scaling_reuse_count;
  auto scaling = reuses_scaling ? ScalingOutcome{.factors = memory_.scaling_cache->factors(),
                                                 .method = ScalingMethod::Mc64}
                                : fresh_scaling(matrix, settings, matching, shared);
  if (!scaling) return Unexpected{scaling.error()};
  const NumericSettings unsized = numeric;
  size_tolerances(numeric, matrix, *scaling, settings, shared);
  multifrontal_.set_scaling(*std::move(scaling), shared);

  Result<void> done = factorize_against_growth(matrix, numeric, settings, pool, counters);
  // What this call teaches about the scaling is what the first scaling did, whichever factor stays.
  const ScalingKind kind = multifrontal_.factor().scaling.kind;
  if (done && !reuses_scaling && has_suspect_zero_pivots(matrix, settings)) {
    done = rescale_by_matching(matrix, unsized, numeric, settings, pool, shared, counters);
  }
  if (!done) return Unexpected{done.error()};

  const NumericFactor& factor = multifrontal_.factor();
  const ScalingKind decided = shown_singular_ ? kind : factor.scaling.kind;
  if (decided == ScalingKind::InfNormFallback) ++counters.scaling_fallback_count;
  if (!reuses_scaling) learn_scaling(matrix, settings, decided);
  return &factor;
}

/// A cascade break saves work by taking pivots that would have been delayed, which can ruin the
/// factor of a perfectly good matrix. Such a factor is tried out, and replaced if it fails;
/// `numeric` then asks for no break any more.
Result<void> PatternSession::factorize(const CscMatrix& matrix, NumericSettings& numeric,
                                       WorkerPool& pool, SolverCounters& counters) {
  WorkerPool* const workers = parallel_ ? &pool : nullptr;
  ++counters.factorisation_count;
  Result<void> done = refactorize(matrix, numeric, workers);
  if (!multifrontal_.factor().summary.break_modified || (done && solves_what_it_can(matrix))) {
    return done;
  }
  memory_.break_has_failed = true;
  numeric.over_capacity = OverCapacity::Ignore;
  ++counters.factorisation_count;
  return refactorize(matrix, numeric, workers);
}

Result<void> PatternSession::refactorize(const CscMatrix& matrix, const NumericSettings& numeric,
                                         WorkerPool* workers) {
  is_sound_.reset();
  solves_consistent_systems_.reset();
  shown_singular_ = false;
  return multifrontal_.factorize(matrix, numeric, workers);
}

/// A small `pivtol` can let the pivots of a good matrix grow until its factor is useless; the
/// fallback threshold then gives another. Where that one is no sound factor either, as for a
/// singular matrix, the fallback threshold is taken at once when the same values come again, so
/// that their factor is the same and is made once. Other values of the pattern are checked anew:
/// what a singular matrix teaches says nothing about the growth of a regular one.
Result<void> PatternSession::factorize_against_growth(const CscMatrix& matrix,
                                                      NumericSettings& numeric,
                                                      const SolverSettings& settings,
                                                      WorkerPool& pool, SolverCounters& counters) {
  const bool fallback_failed = memory_.values.growth_is_incurable(matrix.values());
  if (settings.fallback_pivtol && fallback_failed) numeric.dense.pivtol = *settings.fallback_pivtol;
  Result<void> done = factorize(matrix, numeric, pool, counters);
  if (!done || !settings.fallback_pivtol || fallback_failed || !is_ruined_by_growth(matrix))
    return done;
  numeric.dense.pivtol = *settings.fallback_pivtol;
  done = factorize(matrix, numeric, pool, counters);
  if (!done || multifrontal_.factor().summary.inertia.zero > 0 || !is_sound(matrix)) {
    memory_.values.learn_growth_is_incurable(matrix.values());
  }
  return done;
}

/// Equilibration balances the largest entry of every row and sees nothing else. On a matrix whose
/// rows differ in size by many orders it can end at a scaling under which a well-conditioned
/// matrix is numerically singular, and its factor then shows zero pivots, or pivots that fail
/// their test and do not solve, that belong to the scaling. The matching scaling, which also
/// balances the entries that the pivots need, decides.
bool PatternSession::has_suspect_zero_pivots(const CscMatrix& matrix,
                                             const SolverSettings& settings) {
  if (settings.scaling != ScalingMethod::Auto || matching_cannot_help(matrix)) return false;
  const NumericFactor& factor = multifrontal_.factor();
  if (factor.scaling.method != ScalingMethod::InfNorm) return false;
  return factor.summary.inertia.zero > 0 || (factor.summary.modified && !is_sound(matrix));
}

/// Whether an earlier trial showed that the matching scaling leaves this matrix's zero pivots.
bool PatternSession::matching_cannot_help(const CscMatrix& matrix) const {
  return memory_.pattern_is_singular || memory_.values.matching_cannot_help(matrix.values());
}

/// Keeps the factor under the matching scaling if it has no zero pivot and refinement with it
/// converges, which proves its inertia. Otherwise the zero pivots are the matrix's own: the factor
/// under equilibration is made again, bit for bit, and the matching is not tried again for these
/// values. Other values of the pattern may need it all the same, unless no matrix of the pattern
/// can be matched.
Result<void> PatternSession::rescale_by_matching(const CscMatrix& matrix, NumericSettings rescaled,
                                                 const NumericSettings& equilibrated,
                                                 const SolverSettings& settings, WorkerPool& pool,
                                                 const Sharing& sharing, SolverCounters& counters) {
  ScalingOutcome matched = mc64_scaling(mc64_matching(matrix));
  const std::span<const double> values = matrix.values();
  // Without a perfect matching the matrix is structurally singular, under any scaling. The
  // matching sees the nonzero entries only; where every entry is one, so is the whole pattern.
  if (matched.kind != ScalingKind::Plain) {
    if (std::ranges::find(values, 0.0) == values.end()) {
      memory_.pattern_is_singular = true;
    } else {
      memory_.values.learn_matching_cannot_help(values, true);
    }
    return {};
  }

  ScalingOutcome equilibration = multifrontal_.scaling();
  // What the trial teaches about breaks and growth holds for its scaling only.
  PatternMemory before = memory_;
  size_tolerances(rescaled, matrix, matched, settings, sharing);
  multifrontal_.set_scaling(std::move(matched), sharing);
  Result<void> done = factorize_against_growth(matrix, rescaled, settings, pool, counters);
  if (done && multifrontal_.factor().summary.inertia.zero == 0 && is_sound(matrix)) {
    return done;
  }
  const bool zeros_are_own = done && multifrontal_.factor().summary.inertia.zero > 0;
  memory_ = std::move(before);
  memory_.values.learn_matching_cannot_help(values, zeros_are_own);
  if (done && !settings.keep_singular_factor) {
    // The factor under equilibration showed the matrix singular, and the matching did not cure it.
    shown_singular_ = true;
    return done;
  }
  multifrontal_.set_scaling(std::move(equilibration), sharing);
  ++counters.factorisation_count;
  return refactorize(matrix, equilibrated, parallel_ ? &pool : nullptr);
}

/// A factor whose pivots all passed their tests is that of a matrix near this one, and has its
/// inertia. One with a pivot that did not pass still has it when refinement with it converges: the
/// matrix and the factor are then so close that no eigenvalue changes sign between them. Where zero
/// pivots were raised, the factor is that of the matrix plus what was added, and refinement against
/// that sum proves the factor's inertia for it: the negative eigenvalues are the matrix's own, and
/// the zero pivots stand for eigenvalues too small to tell from zero. Should refinement converge
/// against the matrix itself, the raised pivots are its positive eigenvalues. An imperfect matching
/// proves the pattern singular.
bool PatternSession::finds_singular(const CscMatrix& matrix) {
  if (shown_singular_) return true;
  const NumericFactor& factor = multifrontal_.factor();
  if (factor.scaling.kind == ScalingKind::ImperfectMatching) return true;
  if (factor.summary.inertia.zero > 0 && !factor.shift.empty() &&
      factor_is_sound(matrix, factor, solve_workspace_, Shifted::No)) {
    multifrontal_.count_raised_pivots_as_positive();
    return false;
  }
  if (factor.summary.modified && !is_sound(matrix)) return true;
  // Zero pivots that the matching scaling leaves are the matrix's own. Under another scaling they
  // may be the scaling's, and then the matrix is regular, with an eigenvalue lost among them.
  return factor.summary.inertia.zero > 0 && factor.scaling.method != ScalingMethod::Mc64 &&
         !zeros_are_own(matrix);
}

/// Whether the matching showed that the zero pivots of this matrix are its own.
bool PatternSession::zeros_are_own(const CscMatrix& matrix) const {
  return memory_.pattern_is_singular || memory_.values.zeros_are_own(matrix.values());
}

bool PatternSession::is_ruined_by_growth(const CscMatrix& matrix) {
  // Scaling brings the entries to about 1, so a pivot's size is also its growth.
  constexpr double kHarmlessPivot = 1e5;
  const NumericFactor& factor = multifrontal_.factor();
  return factor.summary.pivots && factor.summary.pivots->largest > kHarmlessPivot &&
         !solves_what_it_can(matrix);
}

bool PatternSession::is_sound(const CscMatrix& matrix) {
  if (!is_sound_) is_sound_ = factor_is_sound(matrix, multifrontal_.factor(), solve_workspace_);
  return *is_sound_;
}

/// A singular matrix has no factor that solves every system, but a sound one solves those that
/// have a solution. A regular matrix's factor that passes the first test is never asked the second.
bool PatternSession::solves_what_it_can(const CscMatrix& matrix) {
  if (is_sound(matrix)) return true;
  if (!solves_consistent_systems_) {
    solves_consistent_systems_ =
        factor_solves_consistent_systems(matrix, multifrontal_.factor(), solve_workspace_);
  }
  return *solves_consistent_systems_;
}

NumericSettings PatternSession::cascade_settings(const SolverSettings& settings) const {
  NumericSettings numeric{.over_capacity = OverCapacity::Fail,
                          .cascade_break_threshold = settings.cascade_break_threshold,
                          .allow_delayed_pivots = settings.allow_delayed_pivots,
                          .sqd_mode = settings.sqd_mode,
                          .trace = !dense_path_ && trace_supernode_flag()};
  if (settings.cascade_break_ratio) {
    numeric.over_capacity = memory_.break_has_failed ? OverCapacity::Ignore : OverCapacity::Break;
  }
  return numeric;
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
