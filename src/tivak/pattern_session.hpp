#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tivak/numeric/multifrontal.hpp"
#include "tivak/numeric/refinement.hpp"
#include "tivak/scaling/scaling_cache.hpp"
#include "tivak/settings.hpp"
#include "tivak/sharing.hpp"
#include "tivak/solver.hpp"

namespace tivak {

/// What factoring one set of values taught: kept for the last values that taught anything, so that
/// when the same values come again their factor is found in fewer attempts and is the same.
class ValuesLessons {
 public:
  /// The stricter threshold gave no sound factor of these values either.
  [[nodiscard]] bool growth_is_incurable(std::span<const double> values) const {
    return growth_is_incurable_ && holds(values);
  }
  /// The matching scaling did not give these values a factor without zero pivots that solves.
  [[nodiscard]] bool matching_cannot_help(std::span<const double> values) const {
    return matching_cannot_help_ && holds(values);
  }
  /// The factor of these values under the matching scaling had zero pivots: they are the matrix's.
  [[nodiscard]] bool zeros_are_own(std::span<const double> values) const {
    return zeros_are_own_ && holds(values);
  }

  /// Judging rounding gave these values a factor that proves its inertia.
  [[nodiscard]] bool rounding_proves(std::span<const double> values) const {
    return rounding_proves_ && holds(values);
  }

  void learn_growth_is_incurable(std::span<const double> values);
  void learn_rounding_proves(std::span<const double> values);
  void learn_matching_cannot_help(std::span<const double> values, bool zeros_are_own);

 private:
  [[nodiscard]] bool holds(std::span<const double> values) const;
  /// Forgets what was learnt of other values.
  void keep(std::span<const double> values);

  /// Shared, so that a copy of the lessons copies no values.
  std::shared_ptr<const std::vector<double>> values_;
  bool growth_is_incurable_ = false;
  bool matching_cannot_help_ = false;
  bool zeros_are_own_ = false;
  bool rounding_proves_ = false;
};

/// What earlier factorisations of one pattern taught the later ones.
struct PatternMemory {
  /// For the pattern: what `Auto` means, settled by its first factorisation.
  std::optional<ScalingMethod> auto_scaling_choice;
  /// For the pattern: a scaling from a matching, while it suits the values.
  std::optional<ScalingCache> scaling_cache;
  /// For the pattern: no matrix of it can be matched, so every one is singular.
  bool pattern_is_singular = false;
  /// For the pattern: a matching of a matrix without stored zeros has shown whether it can be.
  bool pattern_was_matched = false;
  /// For the pattern: where a matrix that could not be matched stored zeros. One with zeros in all
  /// of them has no nonzero entry that that one lacks, and cannot be matched either.
  std::vector<int> unmatched_zeros;
  /// For the pattern, under the scaling whose factor a call kept: a cascade break gave a useless
  /// factor, so no front breaks any more.
  bool break_has_failed = false;
  /// For the pattern, once tried: whether judging rounding gave a factor that proved its inertia.
  /// Where it did not, it is not tried again.
  std::optional<bool> judging_rounding_proves = std::nullopt;
  /// For the last values that taught something.
  ValuesLessons values;
};

/// What refinement shows of the factor of one attempt. Each verdict is found when first asked, and
/// at most once: it is a fact of the factor, so asking is reading.
class FactorVerdicts {
 public:
  /// The factor solves a fixed system whose right-hand side has a part in every direction.
  [[nodiscard]] bool is_sound(const CscMatrix& matrix, const NumericFactor& factor,
                              RefinementWorkspace& workspace) const;
  /// The factor is sound, or solves a fixed system that has a solution. A regular matrix's factor
  /// that passes the first test is never asked the second.
  [[nodiscard]] bool solves_what_it_can(const CscMatrix& matrix, const NumericFactor& factor,
                                        RefinementWorkspace& workspace) const;

 private:
  mutable std::optional<bool> is_sound_;
  mutable std::optional<bool> solves_consistent_systems_;
};

/// Which of a call's two scalings an attempt factors with.
enum class AttemptScaling : std::uint8_t {
  Call,      ///< The one that the settings and the memory chose.
  Matching,  ///< One from a maximum-product matching of the values.
};

/// How an attempt chose its pivot threshold.
enum class Threshold : std::uint8_t {
  Given,     ///< That of the settings; growth may call for the stricter one.
  Stricter,  ///< The stricter one, after pivots grew.
  Known,     ///< The stricter one at once: the given one is known to let these values grow.
};

/// One numeric factorisation of the matrix. Its settings are derived from these choices, the
/// caller's settings and the memory when it is run.
struct Attempt {
  AttemptReason reason = AttemptReason::First;
  AttemptScaling scaling = AttemptScaling::Call;
  Threshold threshold = Threshold::Given;
  bool judges_rounding = false;  ///< A diagonal that is only rounding is a zero pivot.
  bool unbroken = false;         ///< No front breaks its cascade of delays.

  /// The same factorisation again, for another reason.
  [[nodiscard]] Attempt then(AttemptReason why) const {
    Attempt next = *this;
    next.reason = why;
    return next;
  }
};

/// How an attempt ended.
enum class Ending : std::uint8_t {
  Factored,        ///< With a factor.
  StoppedAtNoise,  ///< At a line of noise, which proves the matrix singular.
  Failed,          ///< With another error.
};

/// What the policy reads of an attempt. The verdicts of refinement are found on demand.
struct AttemptReport {
  Ending ending = Ending::Failed;
  const FactorSummary* summary = nullptr;  ///< Of the factor; meaningful only if `Factored`.
  ScalingMethod scaling = ScalingMethod::InfNorm;  ///< The method that made the attempt's scaling.

  [[nodiscard]] bool factored() const { return ending == Ending::Factored; }
};

/// What one attempt taught, for the loop to write into the memory and the call.
struct Lessons {
  bool break_has_failed = false;
  std::optional<bool> judging_rounding_proves = std::nullopt;  ///< For the pattern.
  bool judged_factor_proves = false;  ///< The kept factor judged rounding and proved its inertia.
  bool growth_is_incurable = false;   ///< For these values.
  /// The matching's trial is over: its lessons are forgotten, and these values are known not to be
  /// helped by it; the value says whether their zero pivots are the matrix's own.
  std::optional<bool> matching_cannot_help = std::nullopt;
  bool matching_kept = false;
  /// The factor kept shows the matrix singular, though it is not the one that best shows it.
  bool shown_singular = false;
};

/// What comes after an attempt: another one, or the end of the call, and what was learnt.
struct Next {
  std::optional<Attempt> attempt = std::nullopt;  ///< Absent: the call keeps the last factor.
  Lessons lessons = {};
};

/// What the factor kept says about its matrix.
enum class Verdict : std::uint8_t {
  Regular,   ///< No zero pivot, and the inertia is the matrix's.
  Singular,  ///< Zero pivots that are the matrix's own; the negative count is the matrix's.
  Unsure,    ///< Singular, or maybe not: the factor proves no inertia.
};

/// Everything that a solver knows about one sparsity pattern: where the fronts are, the factor, and
/// what its earlier factorisations taught.
class PatternSession {
 public:
  /// Analyses the pattern of the matrix, which is also the first that must be factored.
  static Result<std::unique_ptr<PatternSession>> create(const CscMatrix& matrix,
                                                        const SolverSettings& settings,
                                                        std::shared_ptr<PhaseProfile> profile);

  PatternSession(const CscMatrix& matrix, const SolverSettings& settings, FrontPlan plan,
                 std::optional<Mc64Result> matching);

  /// Whether the matrix has this pattern. Asking again about the same matrix costs nothing.
  [[nodiscard]] bool matches(const CscMatrix& matrix);

  /// The pool's threads for passes over a matrix of this pattern, if its fronts get them too.
  [[nodiscard]] Sharing sharing(WorkerPool& pool) const;

  /// The factor that a call kept, and what it says about its matrix. A call that stopped at a line
  /// of noise keeps none, and ends with `NumericallyRankDeficient`.
  struct Factored {
    const NumericFactor* factor = nullptr;  ///< Valid until the next call.
    Verdict verdict = Verdict::Regular;
  };
  Result<Factored> factor(const CscMatrix& matrix, const SolverSettings& settings, WorkerPool& pool,
                          SolverCounters& counters);

  /// The numeric factorisations that the last call made, in order.
  [[nodiscard]] const std::vector<AttemptRecord>& attempts() const { return attempts_; }

  [[nodiscard]] int nnz() const { return pattern_->nnz(); }
  [[nodiscard]] RefinementWorkspace& solve_workspace() { return solve_workspace_; }

 private:
  struct Call;

  Result<ScalingOutcome> fresh_scaling(const CscMatrix& matrix, const SolverSettings& settings,
                                       const std::optional<Mc64Result>& matching,
                                       const Sharing& sharing) const;
  /// From the kind of scaling that decided the call.
  void learn_scaling(const CscMatrix& matrix, const SolverSettings& settings, ScalingKind kind);
  [[nodiscard]] ScalingMethod scaling_method(const SolverSettings& settings) const;

  /// The first attempt of a call.
  [[nodiscard]] Attempt opening_attempt(const Call& call) const;
  /// The first attempt under a scaling.
  [[nodiscard]] Attempt first_attempt(AttemptReason reason, AttemptScaling scaling,
                                      const Call& call) const;
  /// The settings of an attempt, from the caller's settings and the memory as they are now.
  [[nodiscard]] NumericSettings settings_of(const Attempt& attempt, const Call& call) const;
  /// Sets the attempt's scaling and runs it; false where its matching is imperfect.
  bool prepare(const Attempt& attempt, Call& call);
  AttemptReport run(const Attempt& attempt, Call& call);
  /// The whole policy: from what the last attempt showed, what comes next. It only reads.
  [[nodiscard]] Next decide(const Attempt& attempt, const AttemptReport& report,
                            const Call& call) const;
  [[nodiscard]] Next decide_on_scaling(const Attempt& attempt, const AttemptReport& report,
                                       const Call& call) const;
  void apply(const Lessons& lessons, Call& call);
  /// What the kept factor says about its matrix; the one place where "singular" is decided.
  [[nodiscard]] Verdict verdict(const Call& call, bool shown_singular);

  [[nodiscard]] bool scaling_may_make_zero_pivots(const AttemptReport& report,
                                                  const Call& call) const;
  [[nodiscard]] bool has_suspect_zero_pivots(const AttemptReport& report, const Call& call) const;
  [[nodiscard]] bool matching_cannot_help(const CscMatrix& matrix) const;
  [[nodiscard]] bool zeros_are_own(const CscMatrix& matrix) const;
  [[nodiscard]] bool cannot_be_matched(const CscMatrix& matrix) const;
  [[nodiscard]] bool is_ruined_by_growth(const AttemptReport& report, const Call& call) const;
  [[nodiscard]] bool is_sound(const CscMatrix& matrix) const;
  [[nodiscard]] bool solves_what_it_can(const CscMatrix& matrix) const;
  void learn_if_structurally_singular(const CscMatrix& matrix);
  void learn_from_matching(const CscMatrix& matrix, const Mc64Result& matching);

  std::shared_ptr<const Pattern> pattern_;
  Multifrontal multifrontal_;
  FactorVerdicts verdicts_;  ///< Of the factor that `multifrontal_` holds.
  /// Refinement's scratch, also for the verdicts that the policy reads.
  mutable RefinementWorkspace solve_workspace_;
  bool dense_path_;
  bool parallel_;

  std::optional<Mc64Result> matching_;  ///< From the analysis, for the first factorisation only.
  PatternMemory memory_;
  std::vector<AttemptRecord> attempts_;
};

}  // namespace tivak
