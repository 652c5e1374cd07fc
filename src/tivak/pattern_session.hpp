#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tivak/numeric/multifrontal.hpp"
#include "tivak/numeric/refinement.hpp"
#include "tivak/scaling/scaling_cache.hpp"
#include "tivak/settings.hpp"
#include "tivak/sharing.hpp"
#include "tivak/solver.hpp"

namespace tivak {

/// Everything that a solver knows about one sparsity pattern: where the fronts are, the factor, and
/// what earlier factorisations have taught it about scaling and delays.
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
  [[nodiscard]] bool growth_fallback_failed(const CscMatrix& matrix) const;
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
  NumericSettings cascade_settings(const SolverSettings& settings);
  Result<void> factorize(const CscMatrix& matrix, NumericSettings& numeric, WorkerPool& pool,
                         SolverCounters& counters);

  std::shared_ptr<const Pattern> pattern_;
  Multifrontal multifrontal_;
  RefinementWorkspace solve_workspace_;
  bool dense_path_;
  bool parallel_;

  std::optional<Mc64Result> matching_;  ///< From the analysis, for the first factorisation only.
  std::optional<ScalingMethod> auto_scaling_choice_;
  std::optional<ScalingCache> scaling_cache_;

  /// What the two checks found of the current factor, once asked.
  std::optional<bool> is_sound_;
  std::optional<bool> solves_consistent_systems_;
  /// An earlier factor of the same values showed them singular, and the current one is not theirs.
  bool shown_singular_ = false;

  std::optional<std::int64_t> prev_max_n_delayed_in_;
  bool auto_cb_armed_ = false;
  bool break_has_failed_ = false;     ///< A cascade break gave a useless factor for this pattern.
  bool pattern_is_singular_ = false;  ///< Structurally: no matrix of the pattern can be matched.
  /// The last values whose factor at the stricter threshold was no sound one either.
  std::shared_ptr<const std::vector<double>> ungrowable_values_;
  /// The last values whose zero pivots stayed under the matching scaling.
  std::optional<std::vector<double>> unhelped_values_;
  /// The factor of those values under the matching had zero pivots: they are the matrix's own.
  bool unhelped_zeros_ = false;
};

}  // namespace tivak
