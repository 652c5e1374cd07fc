/*
 * Runs an optimisation and keeps its final KKT factor, so that later queries need only
 * back-solves. The constructor registers a hook through which a converged run hands its context to
 * keep_factor, and this fills state_. Every query depends on state_: while it is empty, the
 * dimension getters return nothing and the solving methods report NotConverged. Errors from the
 * layers below are turned into a SensSolverError with a kind and a message for the caller.
 */
#include "sensitivity/solver.hpp"

#include <fmt/core.h>

#include "algorithm/runel_data.hpp"
#include "observability/log.hpp"

namespace velkin::sensitivity {
namespace {

using Failure = Unexpected<SensSolverError>;
using Kind = SensSolverError::Kind;

Failure not_converged() { return {{Kind::NotConverged, "Solver: not converged"}}; }

Failure back_solve_failed() { return {{Kind::BackSolveFailed, "Solver: back-solve failed"}}; }

// For example "Solver: rhs length 9 != expected 10".
Failure length_mismatch(std::string_view name, std::size_t got, std::size_t expected) {
  return {{Kind::LengthMismatch,
           fmt::format("Solver: {} length {} != expected {}", name, got, expected)}};
}

Failure computation_failed(std::string_view what) {
  return {
      {Kind::ComputationFailed, fmt::format("Solver: sensitivity computation failed: {}", what)}};
}

}  // namespace

Solver::Solver(RunelApplication application, std::shared_ptr<TNLP> tnlp)
    : application_(std::move(application)), tnlp_(std::move(tnlp)) {
  // The hook captures this, so the object must stay at its address. Deleting the copy operations
  // also suppresses the implicit moves, which would leave the hook pointing at the old object.
  application_.set_post_convergence_hook([this](const ConvergedRun& run) { keep_factor(run); });
}

/// A solver without a factor would fail every query, so it says that it has not converged.
void Solver::keep_factor(const ConvergedRun& run) {
  // Built as a local first, so state_ is filled only once the factor is known to exist.
  // converged() reads nothing but state_.
  SensApplication state(run.context, run.n_user);
  if (state.backsolver().factored()) {
    state_.emplace(std::move(state));
    return;
  }
  // Serves only to choose the wording of the warning. Either way state_ stays empty.
  const bool finite_hessian = run.context->data().w->has_valid_numbers();
  VELKIN_WARN(logging::kAlgorithm,
              "Solver: no factor is kept for sensitivity, because the {} at the final point",
              finite_hessian ? "KKT matrix could not be factored" : "Hessian is not finite");
}

ApplicationReturnStatus Solver::solve() {
  // Reset before the run, so that a solve that fails cannot leave the previous problem's factor
  // answering queries.
  state_.reset();
  return application_.optimize_tnlp(tnlp_);
}

std::optional<std::size_t> Solver::kkt_dim() const {
  return state_ ? std::optional(state_->backsolver().kkt_dim()) : std::nullopt;
}

std::optional<PdSensBacksolver::BlockDims> Solver::block_dims() const {
  return state_ ? std::optional(state_->backsolver().block_dims()) : std::nullopt;
}

Solver::Result Solver::kkt_solve(std::span<const double> rhs) {
  if (!state_) return not_converged();
  PdSensBacksolver& backsolver = state_->backsolver();
  // Sized by the factor, so it also supplies the expected length for the check on rhs.
  std::vector<double> solution(backsolver.kkt_dim());
  if (rhs.size() != solution.size()) return length_mismatch("rhs", rhs.size(), solution.size());
  if (!backsolver.solve(rhs, solution)) return back_solve_failed();
  return solution;
}

Expected<void, SensSolverError> Solver::kkt_solve_many(std::span<const double> rhs_flat,
                                                       std::span<double> lhs, std::size_t n_rhs) {
  if (!state_) return not_converged();
  PdSensBacksolver& backsolver = state_->backsolver();
  // The right-hand sides lie end to end in one flat span, and lhs must match it: 3 of them at
  // dimension 10 need 30 entries in each.
  const std::size_t expected = n_rhs * backsolver.kkt_dim();
  if (rhs_flat.size() != expected) return length_mismatch("rhs", rhs_flat.size(), expected);
  if (lhs.size() != expected) return length_mismatch("lhs", lhs.size(), expected);
  if (!backsolver.solve_many_cached(rhs_flat, lhs, n_rhs)) return back_solve_failed();
  return {};
}

Solver::Result Solver::parametric_step(std::span<const int> pins, std::span<const double> deltas) {
  // Comes before the test of state_, so mismatched input is reported as LengthMismatch even
  // without a converged run. It also keeps the require in SensApplication::parametric_step from
  // being reached with such input.
  if (deltas.size() != pins.size()) return length_mismatch("deltas", deltas.size(), pins.size());
  if (!state_) return not_converged();
  const auto step = state_->parametric_step(pins, deltas);
  if (!step) return computation_failed("SensApplication::parametric_step failed: " + step.error());
  // The step covers the whole KKT vector, and only the part for the user's variables is returned.
  return state_->user_step(*step);
}

Solver::Result Solver::reduced_hessian(std::span<const int> pins, double obj_scal) {
  if (!state_) return not_converged();
  // Not const, so that the matrix can be moved out below instead of copied.
  auto hessian = state_->compute_reduced_hessian(pins, obj_scal);
  if (!hessian) {
    return computation_failed("SensApplication::compute_reduced_hessian failed: " +
                              hessian.error());
  }
  return *std::move(hessian);
}

}  // namespace velkin::sensitivity
