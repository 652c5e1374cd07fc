#pragma once

#include <memory>
#include <optional>
#include <span>

#include "algorithm/kkt/pd_perturbation_handler.hpp"
#include "algorithm/kkt/pd_system.hpp"
#include "linsol/aug_system_solver.hpp"

namespace velkin {

/// How `PdFullSpaceSolver::solve` works and what it stores: res ← alpha·M⁻¹·rhs + beta·res.
struct PdSolveMode {
  double alpha = 1.0;
  double beta = 0.0;
  /// One solve, without a look at the residual.
  bool allow_inexact = false;
  /// `res` already holds a guess of M⁻¹·rhs, to be refined.
  bool improve_solution = false;
};

enum class BatchStatus {
  Failed,
  Done,
  NotApplicable,  ///< Nothing is wrong, but each right-hand side needs a `solve` of its own.
};

/// Solves the primal-dual system (see `PdSystem`) of the current iterate.
///
/// The matrix is regularised until its inertia is right, and its factor is kept: as long as the
/// iterate and `data.w` stay the same, every further solve is a back-solve.
class PdFullSpaceSolver {
 public:
  explicit PdFullSpaceSolver(std::unique_ptr<AugSystemSolver> aug_solver);

  /// False when there is no finite solution; `res` then holds nothing of use. A refinement that
  /// stalls is no failure.
  [[nodiscard]] bool solve(RunelData& data, RunelCalculatedQuantities& cq, const IteratesView& rhs,
                           IteratesVectorMut& res, const PdSolveMode& mode);

  /// Back-solves with the kept factor for many right-hand sides at once, without refinement. `rhs`
  /// holds one after the other, each as its eight parts in the order of `kParts`; `sol` receives
  /// the solutions likewise and must not overlap it. Never factors.
  [[nodiscard]] BatchStatus solve_many_batched(const RunelData& data, RunelCalculatedQuantities& cq,
                                               int n_rhs, std::span<const double> rhs,
                                               std::span<double> sol);

  /// For other systems of the same structure, which replace the kept factor: it is forgotten.
  [[nodiscard]] AugSystemSolver& aug_solver();

 private:
  /// One call of `solve`.
  struct Task {
    RunelData& data;
    const PdSystem& system;
    const IteratesView& rhs;
    IteratesVectorMut& res;
  };
  /// Work space in the shapes of the iterate.
  struct Scratch {
    std::unique_ptr<Vector> aug_x;
    std::unique_ptr<Vector> aug_s;
    IteratesVectorMut residual;
    IteratesVectorMut correction;
  };
  struct Refinement {
    enum class Outcome { Converged, Stalled, Failed } outcome;
    double residual_ratio;
  };
  enum class Regularity { Unknown, PretendSingular };

  void note_system(const PdSystem::Tags& tags);
  bool solve_accurately(const Task& task, bool improve_solution);
  Refinement refine(const Task& task);
  void compute_residuals(const Task& task);
  [[nodiscard]] double compute_residual_ratio(const Task& task) const;
  bool solve_once(const Task& task, Regularity regularity = Regularity::Unknown);
  bool regularize_and_solve(const Task& task, Regularity regularity, const AugRhs& rhs,
                            const AugSolution& sol);
  bool react_to_singularity(const Task& task);
  bool react_to_wrong_inertia(const Task& task);
  bool try_to_increase_quality(RunelData& data);

  std::unique_ptr<AugSystemSolver> aug_solver_;
  PDPerturbationHandler perturbation_;
  std::optional<PdSystem::Tags> system_tags_;
  /// The augmented-system solver holds the factor of the matrix with `system_tags_`.
  bool factor_current_ = false;
  /// Its quality has been raised for that matrix.
  bool augsys_improved_ = false;
  std::optional<Scratch> scratch_;
};

}  // namespace velkin
