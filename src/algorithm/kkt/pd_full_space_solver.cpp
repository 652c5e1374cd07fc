#include "algorithm/kkt/pd_full_space_solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "algorithm/runel_data.hpp"
#include "common/environment.hpp"
#include "common/error.hpp"
#include "common/numeric.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

/// The residual ratio at which refinement ends.
constexpr double kResidualRatioGoal = 1e-10;
/// A refinement that stalls above this ratio means a matrix that is as good as singular.
constexpr double kResidualRatioSingular = 1e-5;
constexpr double kRequiredImprovement = 0.999999999;
constexpr int kMaxRefinementSteps = 10;
/// A solution that outgrows its right-hand side by more than this excuses no larger residual.
constexpr double kMaxSolutionGrowth = 1e6;
/// The right-hand sides of a batch that are solved together: as many as share a pass over the
/// factor, and so few that they are still in the cache for the steps before and after it.
constexpr std::size_t kBatchGroup = 8;

void trace_new_system(const std::optional<PdSystem::Tags>& old_tags, const PdSystem::Tags& tags) {
  if (!env_is_set("VELKIN_DBG_PD_TAGS")) return;
  std::string changes = old_tags ? "diffs:" : "first_solve";
  for (std::size_t i = 0; old_tags && i < tags.size(); ++i) {
    if ((*old_tags)[i] == tags[i]) continue;
    changes +=
        format_text(" {}({}→{})", PdSystem::kInputNames[i], (*old_tags)[i].count, tags[i].count);
  }
  VELKIN_DEBUG(logging::kLinsol, "[VK_PD_TAGS] cache_miss {}", changes);
}

}  // namespace

PdFullSpaceSolver::PdFullSpaceSolver(std::unique_ptr<AugSystemSolver> aug_solver)
    : aug_solver_(std::move(aug_solver)) {}

AugSystemSolver& PdFullSpaceSolver::aug_solver() {
  factor_current_ = false;
  return *aug_solver_;
}

bool PdFullSpaceSolver::solve(RunelData& data, RunelCalculatedQuantities& cq,
                              const IteratesView& rhs, IteratesVectorMut& res,
                              const PdSolveMode& mode) {
  require(data.w != nullptr, "PdFullSpaceSolver::solve: RunelData::w is unset");
  require(data.curr.has_value(), "PdFullSpaceSolver::solve: RunelData::curr is unset");
  const PdSystem system(data, cq);
  note_system(system.tags());
  if (!scratch_) scratch_ = {res.x->make_new(), res.s->make_new(), res.make_new(), res.make_new()};

  std::optional<IteratesVectorMut> res_in;
  if (mode.beta != 0.0) res_in.emplace(res.make_new()).add_one_vector(1.0, res, 0.0);

  const Task task{data, system, rhs, res};
  const bool solved = mode.allow_inexact ? mode.improve_solution || solve_once(task)
                                         : solve_accurately(task, mode.improve_solution);
  if (!solved || !std::isfinite(res.amax())) return false;

  if (res_in) {
    res.add_one_vector(mode.beta, *res_in, mode.alpha);
  } else if (mode.alpha != 1.0) {
    for (const Part part : kParts) res[part]->scal(mode.alpha);
  }
  return true;
}

BatchStatus PdFullSpaceSolver::solve_many_batched(const RunelData& data,
                                                  RunelCalculatedQuantities& cq, int n_rhs,
                                                  std::span<const double> rhs,
                                                  std::span<double> sol) {
  if (n_rhs == 0) return BatchStatus::Done;
  if (!data.w || !data.curr) return BatchStatus::NotApplicable;
  const PdSystem system(data, cq);
  const std::size_t count = n_rhs;
  const std::size_t dim = system.dim();
  if (n_rhs < 0 || rhs.size() != count * dim || sol.size() != rhs.size()) {
    return BatchStatus::Failed;
  }
  if (!factor_current_ || system_tags_ != system.tags() || !system.supports_flat_arrays()) {
    return BatchStatus::NotApplicable;
  }

  const AugSystem matrix = system.augmented(perturbation_.current());
  const std::size_t aug_dim = system.augmented_dim();
  for (std::size_t first = 0; first < count; first += kBatchGroup) {
    // The augmented vectors are packed at the front of the group's part of `sol`, and spread out
    // from the last one back.
    const std::size_t size = std::min(kBatchGroup, count - first);
    const auto packed = sol.subspan(first * dim, size * aug_dim);
    for (std::size_t k = 0; k < size; ++k) {
      system.condense(rhs.subspan((first + k) * dim, dim), packed.subspan(k * aug_dim, aug_dim));
    }
    const auto status = aug_solver_->back_solve_many(matrix, packed, static_cast<int>(size));
    if (!status) return BatchStatus::NotApplicable;
    if (status != SymSolverStatus::Success) return BatchStatus::Failed;

    for (std::size_t k = size; k-- > 0;) {
      const auto solution = sol.subspan((first + k) * dim, dim);
      std::memmove(solution.data(), packed.data() + k * aug_dim, aug_dim * sizeof(double));
      system.recover_bound_multipliers(rhs.subspan((first + k) * dim, dim), solution);
      if (!all_finite(solution)) return BatchStatus::Failed;
    }
  }
  return BatchStatus::Done;
}

void PdFullSpaceSolver::note_system(const PdSystem::Tags& tags) {
  if (system_tags_ == tags) return;
  trace_new_system(system_tags_, tags);
  system_tags_ = tags;
  factor_current_ = false;
  augsys_improved_ = false;
}

// Iterative refinement.

/// A refinement that stalls is answered first with a better factorisation, then by regularising as
/// for a singular matrix. What comes out of that is taken as it is.
bool PdFullSpaceSolver::solve_accurately(const Task& task, bool improve_solution) {
  if (!improve_solution && !solve_once(task)) return false;
  Refinement refinement = refine(task);
  if (refinement.outcome == Refinement::Outcome::Stalled && try_to_increase_quality(task.data)) {
    if (!solve_once(task)) return false;
    refinement = refine(task);
  }
  if (refinement.outcome == Refinement::Outcome::Stalled) {
    const bool usable = refinement.residual_ratio < kResidualRatioSingular;
    task.data.info_string += usable ? 'S' : 's';
    if (usable) return true;
    if (!solve_once(task, Regularity::PretendSingular)) return false;
    refinement = refine(task);
  }
  return refinement.outcome != Refinement::Outcome::Failed;
}

/// Always makes one step, however small the residual.
PdFullSpaceSolver::Refinement PdFullSpaceSolver::refine(const Task& task) {
  const IteratesView residual = scratch_->residual;
  const Task correction{task.data, task.system, residual, scratch_->correction};

  compute_residuals(task);
  const Perturbation assumed = perturbation_.current();
  double last_ratio = kInfinity;
  for (int step = 1;; ++step) {
    if (!solve_once(correction)) return {Refinement::Outcome::Failed, last_ratio};
    if (step == 1 && perturbation_.current() != assumed) {
      // The correction of a guess has factored a new matrix, whose regularisation differs from the
      // one that the guess's residual was computed with.
      compute_residuals(task);
      if (!solve_once(correction)) return {Refinement::Outcome::Failed, last_ratio};
    }
    task.res.add_one_vector(-1.0, correction.res, 1.0);
    compute_residuals(task);

    const double ratio = compute_residual_ratio(task);
    if (std::isnan(ratio)) return {Refinement::Outcome::Failed, ratio};
    if (ratio <= kResidualRatioGoal) return {Refinement::Outcome::Converged, ratio};
    if (step > kMaxRefinementSteps || ratio > kRequiredImprovement * last_ratio) {
      return {Refinement::Outcome::Stalled, ratio};
    }
    last_ratio = ratio;
  }
}

void PdFullSpaceSolver::compute_residuals(const Task& task) {
  task.system.compute_residuals(perturbation_.current(), task.rhs, task.res, scratch_->residual);
}

double PdFullSpaceSolver::compute_residual_ratio(const Task& task) const {
  double rhs_norm = 0.0;
  for (const Part part : kParts) rhs_norm = max_or_nan(rhs_norm, task.rhs[part]->amax());
  const double res_norm = task.res.amax();
  const double residual_norm = scratch_->residual.amax();
  if (rhs_norm + res_norm == 0.0 || residual_norm == 0.0) return residual_norm;
  return residual_norm / (rhs_norm + std::min(res_norm, kMaxSolutionGrowth * rhs_norm));
}

// One solve.

/// res ← M⁻¹·rhs, with the kept factor if there is one.
bool PdFullSpaceSolver::solve_once(const Task& task, Regularity regularity) {
  const PdSystem& system = task.system;
  const AugRhs rhs{system.condense(Part::X, task.rhs, *scratch_->aug_x),
                   system.condense(Part::S, task.rhs, *scratch_->aug_s), *task.rhs.y_c,
                   *task.rhs.y_d};
  const AugSolution sol{*task.res.x, *task.res.s, *task.res.y_c, *task.res.y_d};

  if (factor_current_ && regularity == Regularity::Unknown) {
    const AugSystem matrix = system.augmented(perturbation_.current());
    if (aug_solver_->back_solve(matrix, rhs, sol) != SymSolverStatus::Success) return false;
  } else {
    factor_current_ = false;
    if (!regularize_and_solve(task, regularity, rhs, sol)) return false;
    factor_current_ = true;
  }

  task.data.pd_delta_x = task.data.pd_delta_s = perturbation_.current().primal;
  task.data.pd_delta_c = task.data.pd_delta_d = perturbation_.current().dual;
  system.recover_bound_multipliers(task.rhs, task.res);
  return true;
}

/// Factors the augmented system with ever more regularisation until its inertia is right.
bool PdFullSpaceSolver::regularize_and_solve(const Task& task, Regularity regularity,
                                             const AugRhs& rhs, const AugSolution& sol) {
  bool go_on = perturbation_.begin_new_system(task.data);
  if (go_on && regularity == Regularity::PretendSingular) go_on = react_to_singularity(task);
  while (go_on) {
    const AugSystem matrix = task.system.augmented(perturbation_.current());
    switch (aug_solver_->solve(matrix, rhs, sol, true, task.system.constraint_count())) {
      case SymSolverStatus::Success:
        return true;
      case SymSolverStatus::Singular:
        go_on = react_to_singularity(task);
        break;
      case SymSolverStatus::WrongInertia:
        go_on = react_to_wrong_inertia(task);
        break;
      case SymSolverStatus::CallAgain:
        break;
      case SymSolverStatus::FatalError:
        return false;
    }
  }
  return false;
}

bool PdFullSpaceSolver::react_to_singularity(const Task& task) {
  return task.system.constraint_count() > 0 ? perturbation_.perturb_for_singularity(task.data)
                                            : perturbation_.perturb_for_wrong_inertia(task.data);
}

/// In exact arithmetic a regular matrix has no fewer negative eigenvalues than constraints. Fewer
/// mean poor pivots or dependent constraints, and no δx would help.
bool PdFullSpaceSolver::react_to_wrong_inertia(const Task& task) {
  if (aug_solver_->number_of_neg_evals() >= task.system.constraint_count()) {
    return perturbation_.perturb_for_wrong_inertia(task.data);
  }
  if (try_to_increase_quality(task.data)) return true;
  if (!perturbation_.perturb_for_singularity(task.data)) return false;
  task.data.info_string += 'a';
  return true;
}

/// Succeeds at most once for each matrix.
bool PdFullSpaceSolver::try_to_increase_quality(RunelData& data) {
  if (augsys_improved_ || !aug_solver_->increase_quality()) return false;
  augsys_improved_ = true;
  data.info_string += 'q';
  return true;
}

}  // namespace velkin
