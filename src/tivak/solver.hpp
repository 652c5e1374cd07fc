#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tivak/counters.hpp"
#include "tivak/numeric/factor.hpp"
#include "tivak/policy/attempt.hpp"
#include "tivak/settings.hpp"
#include "tivak/sparse/csc_matrix.hpp"
#include "tivak/types.hpp"

namespace tivak {

class PatternSession;
class WorkerPool;

/// The size, inertia and pivots of a factorisation.
struct FactorStats {
  ScalingKind scaling_kind = ScalingKind::Plain;
  FallbackReason scaling_reason = FallbackReason::InfNormAlreadyGood;
  std::int64_t unmatched = 0;
  std::int64_t nnz_a = 0;   ///< Stored entries of the matrix.
  std::int64_t nnz_l = 0;   ///< Entries of the fronts' columns of L, the diagonal included.
  double fill_ratio = 0.0;  ///< nnz_l / nnz_a; 0 for a matrix without entries.
  Inertia inertia;
  ZeroPivots zero_pivots;  ///< Those of `inertia.zero`, by reason.
  double min_pivot = 0.0;  ///< This and `max_pivot` are 0 for a factor without pivots.
  double max_pivot = 0.0;
  std::int64_t n_perturbed = 0;  ///< Pivots replaced by the static pivot or the singular floor.
  bool analysis_reused = false;
  /// The numeric factorisations that the call made, in order; the last one is this factor.
  std::vector<AttemptRecord> attempts = {};
};

/// Factors sparse symmetric indefinite matrices as P·S·A·S·Pᵀ = L·D·Lᵀ, and solves with the factor.
///
/// The analysis of a pattern, the storage and the workspaces are kept for as long as the matrices
/// have that pattern. A solver is used by one thread at a time.
class TivakSolver {
 public:
  explicit TivakSolver(SolverSettings settings = {});
  TivakSolver(TivakSolver&&) noexcept;
  TivakSolver& operator=(TivakSolver&&) noexcept;
  ~TivakSolver();

  /// Factors the matrix, and compares its inertia with the expected one, if any.
  ///
  /// A factor is stored after `Success`, `WrongInertia` and a `Singular` that the factor itself
  /// shows, by zero pivots or by pivots that failed their test and do not solve. A matrix with a
  /// non-finite value is refused and changes nothing. Any other failure, `std::bad_alloc`
  /// included, leaves no factor.
  FactorStatus factor(const CscMatrix& matrix, std::optional<Inertia> expected = std::nullopt);

  /// Overwrites `nrhs` right-hand sides, one after the other in `rhs`, with their solutions,
  /// refined against the matrix that was factored. A solution has the same bits alone as among
  /// others.
  Result<void> solve(const CscMatrix& matrix, std::span<double> rhs, int nrhs = 1);

  /// The same, and then each solution on until its backward error is what a backward-stable solve
  /// gives. False where one cannot get there: then `rhs` holds the best solutions found.
  Result<bool> solve_backward_stable(const CscMatrix& matrix, std::span<double> rhs, int nrhs = 1);

  /// The same without refinement.
  Result<void> solve_unrefined(std::span<double> rhs, int nrhs = 1);

  /// The factor, or null. It is valid until the next call of `factor`.
  [[nodiscard]] const NumericFactor* stored_factor() const { return factor_; }

  /// These three are absent while no factor is stored; `min_pivot` also for a matrix of order 0.
  [[nodiscard]] std::optional<Inertia> inertia() const;
  [[nodiscard]] std::optional<double> min_pivot() const;
  [[nodiscard]] std::optional<FactorStats> factor_stats() const;

  /// The numeric factorisations that the last call of `factor` made, in order, also where it kept
  /// no factor.
  [[nodiscard]] std::span<const AttemptRecord> attempts() const;

  /// Requires a stored factor.
  [[nodiscard]] std::int64_t num_negative_eigenvalues() const;

  [[nodiscard]] const SolverSettings& settings() const { return settings_; }
  [[nodiscard]] const SolverCounters& counters() const { return counters_; }

  /// With `SolverSettings::profile`, the phases of the analysis that the last `factor` ran; else
  /// null. A matrix that is small enough to be one dense front has no phases.
  [[nodiscard]] std::shared_ptr<const PhaseProfile> analysis_profile() const { return profile_; }

 private:
  Result<void> start_session(const CscMatrix& matrix);

  SolverSettings settings_;
  SolverCounters counters_;
  std::unique_ptr<WorkerPool> pool_;
  std::unique_ptr<PatternSession> session_;
  const NumericFactor* factor_ = nullptr;  ///< Owned by the session.
  bool analysis_reused_ = false;
  std::shared_ptr<PhaseProfile> profile_;
};

}  // namespace tivak
