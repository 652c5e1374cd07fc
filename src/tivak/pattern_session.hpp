#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "tivak/counters.hpp"
#include "tivak/numeric/multifrontal.hpp"
#include "tivak/numeric/refinement.hpp"
#include "tivak/policy/attempt.hpp"
#include "tivak/policy/factor_policy.hpp"
#include "tivak/policy/pattern_memory.hpp"
#include "tivak/settings.hpp"
#include "tivak/sharing.hpp"

namespace tivak {

class WorkerPool;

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

  /// The factor that a call kept, and the verdict on its matrix.
  struct Factored {
    /// Valid until the next call. Null where a line of noise stopped the call.
    const NumericFactor* factor = nullptr;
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

  /// The settings of an attempt, from the caller's settings and the memory as they are now.
  [[nodiscard]] NumericSettings settings_of(const Attempt& attempt, const Call& call) const;
  /// Sets the attempt's scaling; false where its matching is imperfect.
  bool prepare(const Attempt& attempt, Call& call);
  AttemptReport run(const Attempt& attempt, Call& call);
  /// Runs the refinements that the rules and the verdict may read of the attempt's factor.
  void test_factor(const Attempt& attempt, AttemptReport& report, const Call& call);
  /// What the memory shows of the scaling and the zero pivots of the factor that the report
  /// describes.
  void read_memory(const Attempt& attempt, AttemptReport& report, const Call& call) const;
  void apply(const Lessons& lessons, Call& call);
  void remember(const Attempt& kept, const AttemptReport& report, Call& call);

  std::shared_ptr<const Pattern> pattern_;
  Multifrontal multifrontal_;
  /// Refinement's scratch, also for the tests of a factor.
  RefinementWorkspace solve_workspace_;
  bool dense_path_;
  bool parallel_;

  std::optional<Mc64Result> matching_;  ///< From the analysis, for the first factorisation only.
  PatternMemory memory_;
  std::vector<AttemptRecord> attempts_;
};

}  // namespace tivak
