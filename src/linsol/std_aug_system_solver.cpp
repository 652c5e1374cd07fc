/*
 * Lays an augmented system out as one sparse symmetric matrix, hands it to `linsol_` and copies
 * the answers back into blocks. `solve` decides whether the last factor still fits: the structure,
 * the values and any demanded inertia must match, otherwise it factors anew. A successful `solve`
 * sets `factor_valid_`, on which `back_solve` and `back_solve_many` rely to skip the
 * factorisation. `flat_` holds first the right-hand sides and then, in place, their solutions.
 */
#include "linsol/std_aug_system_solver.hpp"

#include <algorithm>
#include <utility>

#include "common/diagnostics.hpp"
#include "common/large_vector.hpp"
#include "common/timing.hpp"
#include "linsol/kkt_dump.hpp"

namespace velkin {
namespace {

using enum SymSolverStatus;

/// Bounds the memory of a batch of right-hand sides, which refinement needs several times over.
constexpr std::size_t kMaxBatchEntries = std::size_t{1} << 22;

}  // namespace

StdAugSystemSolver::StdAugSystemSolver(TSymLinearSolver linsol) : linsol_(std::move(linsol)) {}

bool StdAugSystemSolver::increase_quality() {
  // Forces the next `solve` to factor again even for an unchanged matrix, so that a new setting
  // can take effect.
  factor_valid_ = false;
  return linsol_.increase_quality();
}

void StdAugSystemSolver::set_timing_statistics(std::shared_ptr<TimingStatistics> timing) {
  timing_ = std::move(timing);
}

void StdAugSystemSolver::set_diagnostics(std::shared_ptr<Diagnostics> diagnostics) {
  diagnostics_ = std::move(diagnostics);
}

SymSolverStatus StdAugSystemSolver::solve(const AugSystem& system, const AugRhs& rhs,
                                          const AugSolution& sol, bool check_neg_evals,
                                          int number_of_neg_evals) {
  // Cleared up front, so that an early return or a failure leaves no factor to reuse; only a
  // successful end sets it again.
  bool reuse_factor = std::exchange(factor_valid_, false);
  AugLayout layout(system);
  if (!layout_ || !layout_->same_as(layout)) {
    reuse_factor = false;
    last_status_ = set_structure(layout);
    if (last_status_ != Success) return last_status_;
  }
  layout_ = std::move(layout);
  // Must run even when reuse is already ruled out, since it also fills `vals_` for the
  // factorisation.
  if (layout_->write_values(system, vals_)) reuse_factor = false;
  // A factor with the wrong inertia is left for the linear solver to refuse.
  if (check_neg_evals && !(provides_inertia() && accepted_neg_evals_ == number_of_neg_evals)) {
    reuse_factor = false;
  }

  reserve_large(flat_, layout_->dim());
  flat_.resize(layout_->dim());
  layout_->flatten(rhs, flat_);
  last_status_ = reuse_factor ? solve_with_factor(flat_, 1)
                              : factor_and_solve(check_neg_evals, number_of_neg_evals);
  dump(rhs, check_neg_evals, number_of_neg_evals);
  if (last_status_ == Success) {
    layout_->unflatten(flat_, sol);
    factor_valid_ = true;
  }
  return last_status_;
}

SymSolverStatus StdAugSystemSolver::back_solve(const AugSystem& system, const AugRhs& rhs,
                                               const AugSolution& sol) {
  // The base version goes through `solve`, which factors if it must. With a valid factor, `system`
  // is not looked at, so the caller answers for its being the same.
  if (!factor_valid_) return AugSystemSolver::back_solve(system, rhs, sol);
  return solve_batch({&rhs, 1}, {&sol, 1});
}

SymSolverStatus StdAugSystemSolver::multi_solve(const AugSystem& system,
                                                std::span<const AugRhs> rhs,
                                                std::span<const AugSolution> sol,
                                                bool check_neg_evals, int number_of_neg_evals) {
  const std::size_t count = std::min(rhs.size(), sol.size());
  // KKT records are written by `solve`, one per call, so a batch would leave out the later pairs.
  if (count <= 1 || diagnostics_due() || kkt_log_path() || raw_dump_pending()) {
    return AugSystemSolver::multi_solve(system, rhs, sol, check_neg_evals, number_of_neg_evals);
  }
  // With no dump to write for each, the pairs after the first share their passes over the factor.
  SymSolverStatus status = solve(system, rhs[0], sol[0], check_neg_evals, number_of_neg_evals);
  // At this point `flat_` holds one vector. For dim 1000 the width is 1 + 4194304 / 1001 = 4191.
  // The leading 1 keeps the loop moving when a single vector exceeds the limit, and the 1 in the
  // divisor rules out a division by zero.
  const std::size_t width = 1 + kMaxBatchEntries / (1 + flat_.size());
  for (std::size_t done = 1; done < count && status == Success; done += width) {
    const std::size_t size = std::min(width, count - done);
    status = solve_batch(rhs.subspan(done, size), sol.subspan(done, size));
  }
  return status;
}

std::optional<SymSolverStatus> StdAugSystemSolver::back_solve_many(const AugSystem& /*system*/,
                                                                   std::span<double> rhs,
                                                                   int nrhs) {
  if (!factor_valid_) return std::nullopt;
  // Multiplied as `ptrdiff_t`, because 3000 right-hand sides of dimension 1000000 already exceed a
  // 32-bit `int`.
  if (std::ssize(rhs) != std::ptrdiff_t{nrhs} * layout_->dim()) return FatalError;
  last_status_ = solve_with_factor(rhs, nrhs);
  return last_status_;
}

SymSolverStatus StdAugSystemSolver::set_structure(const AugLayout& layout) {
  // If the linear solver refuses the structure, the empty `layout_` makes the next `solve` set it
  // again.
  layout_.reset();
  vals_ = filled_large(layout.nonzeros(), 0.0);
  auto [rows, cols] = layout.positions();
  // The callback copies the layout, so it can still rebuild the positions after `solve` has moved
  // its own away.
  return linsol_.initialize_structure(layout.dim(), std::move(rows), std::move(cols),
                                      [layout] { return layout.positions(); });
}

SymSolverStatus StdAugSystemSolver::factor_and_solve(bool check_neg_evals,
                                                     int number_of_neg_evals) {
  const ScopedTimer timer(timing_ ? &(*timing_)[Timer::LinearSystemFactorization] : nullptr);
  const SymSolverStatus status = linsol_.multi_solve(vals_, /*new_matrix=*/true, 1, flat_,
                                                     check_neg_evals, number_of_neg_evals);
  // A matrix refused for its inertia still reports its count; after other failures the previous
  // count stays.
  if (provides_inertia() && (status == Success || status == WrongInertia)) {
    num_neg_evals_ = linsol_.number_of_neg_evals();
  }
  // A refusal leaves this alone, so `solve` compares a demanded count with that of the last
  // accepted matrix.
  if (status == Success) accepted_neg_evals_ = num_neg_evals_;
  return status;
}

SymSolverStatus StdAugSystemSolver::solve_with_factor(std::span<double> rhs, int nrhs) {
  const ScopedTimer timer(timing_ ? &(*timing_)[Timer::LinearSystemBackSolve] : nullptr);
  return linsol_.multi_solve(vals_, /*new_matrix=*/false, nrhs, rhs, /*check_neg_evals=*/false, 0);
}

SymSolverStatus StdAugSystemSolver::solve_batch(std::span<const AugRhs> rhs,
                                                std::span<const AugSolution> sol) {
  const std::size_t dim = layout_->dim();
  flat_.resize(rhs.size() * dim);
  const auto column = [&](std::size_t i) { return std::span(flat_).subspan(i * dim, dim); };
  for (std::size_t i = 0; i < rhs.size(); ++i) layout_->flatten(rhs[i], column(i));
  last_status_ = solve_with_factor(flat_, static_cast<int>(rhs.size()));
  // No solution has been touched yet, so a failed batch leaves them all as they were.
  if (last_status_ != Success) return last_status_;
  for (std::size_t i = 0; i < sol.size(); ++i) layout_->unflatten(column(i), sol[i]);
  return Success;
}

bool StdAugSystemSolver::diagnostics_due() const {
  return diagnostics_ && diagnostics_->is_due(DumpKind::Kkt);
}

void StdAugSystemSolver::dump(const AugRhs& rhs, bool check_neg_evals, int number_of_neg_evals) {
  const bool due = diagnostics_due();
  const auto log_path = kkt_log_path();
  if (!due && !log_path) return;

  // The solver has overwritten `flat_`, so the right-hand side has to be flattened again.
  std::vector<double> flat_rhs(flat_.size());
  layout_->flatten(rhs, flat_rhs);
  const TripletPositions positions = layout_->positions();
  const KktRecord record{
      .system = {linsol_.dim(), positions.rows, positions.cols, vals_, flat_rhs},
      .sol = flat_,
      .status = last_status_,
      .check_neg_evals = check_neg_evals,
      .num_neg_evals_expected = number_of_neg_evals,
      .num_neg_evals_actual = accepted_neg_evals_,
  };
  if (due) {
    const FactorDump detail =
        last_status_ == Success ? diagnostics_->factor_dump() : FactorDump::None;
    write_kkt_record(*diagnostics_, record,
                     detail == FactorDump::None
                         ? std::nullopt
                         : linsol_.export_factor(detail == FactorDump::StructureAndValues));
  }
  if (log_path) append_kkt_record(*log_path, record);
}

}  // namespace velkin
