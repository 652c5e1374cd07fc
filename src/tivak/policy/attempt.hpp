#pragma once

#include <bitset>
#include <cstdint>
#include <optional>

#include "tivak/numeric/factor.hpp"
#include "tivak/types.hpp"

namespace tivak {

/// Why a call of `TivakSolver::factor` factored the matrix once more.
enum class AttemptReason : std::uint8_t {
  First,         ///< With the settings, and the scaling that they and the pattern choose.
  WithoutBreak,  ///< A cascade break ruined the last factor.
  /// The first attempt met a line of nothing but rounding: the matrix is singular, and what
  /// rounding alone separates from zero is taken for a zero pivot.
  RoundingAsZero,
  WithoutRounding,    ///< That did not prove its inertia: the first attempt again, in full.
  StricterThreshold,  ///< Its pivots grew until the last factor was useless.
  Matching,           ///< Zero pivots, or failed ones that do not solve, may be the scaling's.
  Restore,            ///< The matching did not take them away: the earlier factor again.
};

inline constexpr int kAttemptReasons = static_cast<int>(AttemptReason::Restore) + 1;

/// The most numeric factorisations that one call of `TivakSolver::factor` makes, as `tivak.h`
/// states it. A call gives each reason at most once, so this is the number of reasons.
inline constexpr int kMaxFactorisations = kAttemptReasons;
static_assert(kMaxFactorisations == 7, "tivak.h promises at most seven factorisations a call");

/// The reasons that a call has given so far.
class ReasonsGiven {
 public:
  [[nodiscard]] bool contains(AttemptReason reason) const { return given_[index(reason)]; }
  void add(AttemptReason reason) { given_.set(index(reason)); }
  [[nodiscard]] int count() const { return static_cast<int>(given_.count()); }

 private:
  static std::size_t index(AttemptReason reason) { return static_cast<std::size_t>(reason); }
  std::bitset<kAttemptReasons> given_;
};

/// One numeric factorisation of a call, as the statistics list it.
struct AttemptRecord {
  AttemptReason reason = AttemptReason::First;
  ScalingMethod scaling = ScalingMethod::InfNorm;  ///< The method that made its scaling.

  bool operator==(const AttemptRecord&) const = default;
};

/// Which of a call's two scalings an attempt factors with.
enum class AttemptScaling : std::uint8_t {
  Call,      ///< The one that the settings and the memory chose.
  Matching,  ///< One from a maximum-product matching of these values.
};

/// How an attempt chose its pivot threshold.
enum class Threshold : std::uint8_t {
  Given,     ///< That of the settings; growth may call for the stricter one.
  Stricter,  ///< The stricter one, after pivots grew.
};

/// One numeric factorisation of the matrix. Its settings are derived from these choices, the
/// caller's settings and the memory when it is run.
struct Attempt {
  AttemptReason reason = AttemptReason::First;
  AttemptScaling scaling = AttemptScaling::Call;
  Threshold threshold = Threshold::Given;
  bool judges_rounding = false;  ///< A diagonal that is only rounding is a zero pivot.
  bool unbroken = false;         ///< No front breaks its cascade of delays.

  /// The same choices, for another reason.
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

/// What the kept factor, or the stop, says about the matrix.
enum class Verdict : std::uint8_t {
  /// No zero pivot, and the inertia is the matrix's: the pivoting or refinement proves it.
  Regular,
  /// Zero pivots that are the matrix's own, and the negative count is the matrix's.
  SingularCounted,
  /// The matrix is singular, and no factor counts it: a line of noise stopped the factorisation.
  SingularUncounted,
  /// Singular, or maybe not: the factor proves no inertia.
  Unsure,
};

/// What refinement and the memory show of an attempt's factor, found before anything is decided
/// about it. A test that no rule can read for this factor is not run, and stays absent.
struct Evidence {
  /// Refinement with the factor converges for a fixed system with a part in every direction,
  /// against the matrix plus what the factor raised its zero pivots by.
  std::optional<bool> sound = std::nullopt;
  /// The same against the matrix itself, where zero pivots were raised: they are then its positive
  /// eigenvalues.
  std::optional<bool> sound_unraised = std::nullopt;
  /// Refinement against the matrix converges for a system that has a solution.
  std::optional<bool> solves_consistent = std::nullopt;
  /// The matrix has at least as many zero eigenvalues as the factor has zero pivots: a matching
  /// leaves that many of its variables unmatched.
  bool zeros_are_structural = false;
  /// The scaling is a perfect matching of these very values, which balances the entries that the
  /// pivots need, or an equilibration that barely changed rows already of about one size: what is
  /// within rounding of zero under it is so for the matrix. Under another scaling a small
  /// eigenvalue may only look that small.
  bool balanced_scaling = false;
};

/// What the policy reads of an attempt: values, all found before it decides.
struct AttemptReport {
  Ending ending = Ending::Failed;
  /// The attempt's matching could not be made, because no perfect one exists: nothing was
  /// factored, and the rest of the report is that of the factor that the call still holds, judged
  /// again with what the matching taught.
  bool unmatchable = false;
  FactorSummary summary = {};  ///< Of the factor; meaningful only if `Factored`.
  ScalingMethod scaling = ScalingMethod::InfNorm;  ///< The method that made the attempt's scaling.
  bool imperfect_matching = false;  ///< That method was a matching that left variables unmatched.
  /// The scaling may have made the zero pivots or the failed ones, and a matching of these values
  /// has not yet been tried: equilibration, or a scaling that an earlier call found.
  bool scaling_is_suspect = false;
  Evidence evidence = {};
  Verdict verdict = Verdict::Unsure;

  [[nodiscard]] bool factored() const { return ending == Ending::Factored; }
  /// The factor's pivots grew beyond what a scaled matrix's entries of about 1 explain: scaling
  /// brings the entries to about 1, so a pivot's size is also its growth.
  [[nodiscard]] bool has_large_pivots() const {
    constexpr double kHarmlessPivot = 1e5;
    return summary.pivots && summary.pivots->largest > kHarmlessPivot;
  }
  /// The verdict counts the matrix's inertia.
  [[nodiscard]] bool counts_inertia() const {
    return verdict == Verdict::Regular || verdict == Verdict::SingularCounted;
  }
  /// Whether the factor solves what it can: it is sound, or solves systems that have a solution.
  [[nodiscard]] bool solves_what_it_can() const {
    return evidence.sound.value_or(false) || evidence.solves_consistent.value_or(false);
  }
};

/// What one attempt taught, for the loop to write into the memory and the call.
struct Lessons {
  bool break_has_failed = false;
  std::optional<bool> judging_rounding_proves = std::nullopt;  ///< For the pattern.
  /// The matching's trial is over and did not give a factor that counts the inertia: its lessons
  /// are forgotten, and these values are known not to be helped by it.
  bool matching_cannot_help = false;
  bool matching_kept = false;
};

/// What comes after an attempt: another one, or the end of the call, and what was learnt.
struct Next {
  std::optional<Attempt> attempt = std::nullopt;  ///< Absent: the call keeps the factor it holds.
  Lessons lessons = {};
};

}  // namespace tivak
