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

  void learn_growth_is_incurable(std::span<const double> values);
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
};

/// What earlier factorisations of one pattern taught the later ones.
struct PatternMemory {
  /// For the pattern: what `Auto` means, settled by its first factorisation.
  std::optional<ScalingMethod> auto_scaling_choice;
  /// For the pattern: a scaling from a matching, while it suits the values.
  std::optional<ScalingCache> scaling_cache;
  /// For the pattern: no matrix of it can be matched, so every one is singular.
  bool pattern_is_singular = false;
  /// For the pattern, under the scaling whose factor a call kept: a cascade break gave a useless
  /// factor, so no front breaks any more.
  bool break_has_failed = false;
  /// For the last values that taught something.
  ValuesLessons values;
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

  /// The factor is valid until the next call.
  Result<const NumericFactor*> factor(const CscMatrix& matrix, const SolverSettings& settings,
                                      WorkerPool& pool, SolverCounters& counters);

  /// Whether the factor of the last call shows its matrix to be singular, or cannot show that it is
  /// not: then the signs of its pivots are no proof of the matrix's inertia.
  [[nodiscard]] bool finds_singular(const CscMatrix& matrix);

  [[nodiscard]] int nnz() const { return pattern_->nnz(); }
  [[nodiscard]] RefinementWorkspace& solve_workspace() { return solve_workspace_; }

 private:
  Result<ScalingOutcome> fresh_scaling(const CscMatrix& matrix, const SolverSettings& settings,
                                       const std::optional<Mc64Result>& matching,
                                       const Sharing& sharing) const;
  /// From the kind of scaling that decided the call.
  void learn_scaling(const CscMatrix& matrix, const SolverSettings& settings, ScalingKind kind);
  [[nodiscard]] ScalingMethod scaling_method(const SolverSettings& settings) const;

  Result<void> factorize_against_growth(const CscMatrix& matrix, NumericSettings& numeric,
                                        const SolverSettings& settings, WorkerPool& pool,
                                        SolverCounters& counters);
  [[nodiscard]] bool has_suspect_zero_pivots(const CscMatrix& matrix,
                                             const SolverSettings& settings);
  [[nodiscard]] bool matching_cannot_help(const CscMatrix& matrix) const;
  [[nodiscard]] bool zeros_are_own(const CscMatrix& matrix) const;
  Result<void> rescale_by_matching(const CscMatrix& matrix, NumericSettings rescaled,
                                   const NumericSettings& equilibrated,
                                   const SolverSettings& settings, WorkerPool& pool,
                                   const Sharing& sharing, SolverCounters& counters);
  [[nodiscard]] bool is_ruined_by_growth(const CscMatrix& matrix);
  /// The current factor solves a fixed system whose right-hand side has a part in every direction.
  [[nodiscard]] bool is_sound(const CscMatrix& matrix);
  /// The current factor is sound, or solves a fixed system that has a solution.
  [[nodiscard]] bool solves_what_it_can(const CscMatrix& matrix);
  /// Replaces the factor, and forgets what was checked of the last one.
  Result<void> refactorize(const CscMatrix& matrix, const NumericSettings& numeric,
                           WorkerPool* workers);
  [[nodiscard]] NumericSettings cascade_settings(const SolverSettings& settings) const;
  Result<void> factorize(const CscMatrix& matrix, NumericSettings& numeric, WorkerPool& pool,
                         SolverCounters& counters);

  std::shared_ptr<const Pattern> pattern_;
  Multifrontal multifrontal_;
  RefinementWorkspace solve_workspace_;
  bool dense_path_;
  bool parallel_;

  std::optional<Mc64Result> matching_;  ///< From the analysis, for the first factorisation only.
  PatternMemory memory_;

  /// What the two checks found of the current factor, once asked.
  std::optional<bool> is_sound_;
  std::optional<bool> solves_consistent_systems_;
  /// An earlier factor of the same values showed them singular, and the current one is not theirs.
  bool shown_singular_ = false;
};

}  // namespace tivak
