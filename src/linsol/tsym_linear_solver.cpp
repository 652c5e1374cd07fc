/*
 * Sits between triplet input and a sparse solver, with optional scaling and format conversion on
 * the way. The structure comes first and fixes the sizes; each solve then hands over values if the
 * matrix is new, scales the right-hand sides, and scales the solutions back. The scaling factors
 * are shared state: they are computed with a new matrix, reused by later solves with the same
 * factor, and dropped when the structure changes.
 */
#include "linsol/tsym_linear_solver.hpp"

#include <algorithm>
#include <utility>

#include "common/error.hpp"
#include "linsol/kkt_dump.hpp"

namespace velkin {
namespace {

// Nothing for a solver that takes triplets. A format named in neither test below counts as
// zero-based and not full.
std::optional<TripletToCsrConverter> converter_for(MatrixFormat format) {
  using enum MatrixFormat;
  if (format == TripletFormat) return std::nullopt;
  const bool one_based = format == CsrFormat1Offset || format == CsrFullFormat1Offset;
  const bool full = format == CsrFullFormat0Offset || format == CsrFullFormat1Offset;
  return TripletToCsrConverter(one_based ? 1 : 0, full);
}

}  // namespace

// The initialisers read the members, since the parameters have been moved from. So `solver_` and
// `scaling_` must stay declared ahead of `converter_` and `use_scaling_`. `solver` must not be
// null, as its format is asked for here.
TSymLinearSolver::TSymLinearSolver(std::unique_ptr<SparseSymLinearSolverInterface> solver,
                                   std::unique_ptr<TSymScalingMethod> scaling,
                                   bool scaling_on_demand)
    : solver_(std::move(solver)),
      scaling_(std::move(scaling)),
      converter_(converter_for(solver_->matrix_format())),
      use_scaling_(scaling_ && !scaling_on_demand) {}

SymSolverStatus TSymLinearSolver::initialize_structure(int dim, std::vector<int> airn,
                                                       std::vector<int> ajcn,
                                                       PositionSource remake) {
  require(airn.size() == ajcn.size(), "TSymLinearSolver: {} row indices but {} column indices",
          airn.size(), ajcn.size());
  dim_ = dim;
  nonzeros_ = airn.size();
  airn_ = std::move(airn);
  ajcn_ = std::move(ajcn);
  remake_ = std::move(remake);
  // Factors of the former structure may have the wrong length. `use_scaling_` is kept, so the next
  // new matrix gets fresh ones.
  scaling_factors_.clear();
  if (converter_) converter_->initialize_structure(dim_, airn_, ajcn_);
  const SymSolverStatus status =
      solver_->initialize_structure(dim_, static_cast<int>(ja().size()), ia(), ja());
  // A solver that takes triplets has its own copy by now.
  if (remake_ && !scaling_ && !converter_) {
    // Assigning new vectors gives up the storage, which `clear()` would keep.
    airn_ = std::vector<int>();
    ajcn_ = std::vector<int>();
  }
  return status;
}

SymSolverStatus TSymLinearSolver::multi_solve(std::span<const double> values, bool new_matrix,
                                              int nrhs, std::span<double> rhs, bool check_neg_evals,
                                              int number_of_neg_evals) {
  require(values.size() >= nonzeros_, "TSymLinearSolver: {} values for {} triplets", values.size(),
          nonzeros_);
  require(std::ssize(rhs) >= std::ptrdiff_t{nrhs} * dim_,
          "TSymLinearSolver: {} entries for {} right-hand sides of length {}", rhs.size(), nrhs,
          dim_);
  // Must come before the right-hand sides are scaled in place, so that the dump shows the caller's
  // system.
  dump_raw_system(values, rhs, nrhs);
  values = values.first(nonzeros_);

  // Scaling that was just switched on changes the matrix the solver must factor, even if the
  // caller's values are the same.
  const bool refactor = new_matrix || just_switched_on_;
  if (refactor) set_values(/*new_matrix=*/true, values);
  // With S·A·S as the matrix, the solver needs S·b and returns y, where x = S·y, so the same
  // product is applied before and after. For A = 4, b = 8 and S = 1/2 it solves 1·y = 4, and x =
  // 1/2 · 4 = 2. The factors must be set by now.
  scale_vectors(nrhs, rhs);
  while (true) {
    const SymSolverStatus status =
        solver_->multi_solve(refactor, ia(), ja(), nrhs, rhs, check_neg_evals, number_of_neg_evals);
    if (status == SymSolverStatus::Success) scale_vectors(nrhs, rhs);
    if (status != SymSolverStatus::CallAgain) return status;
    // The retry reuses the present factors, because the right-hand sides are already scaled with
    // them and must not be scaled again.
    set_values(/*new_matrix=*/false, values);
  }
}

void TSymLinearSolver::dump_raw_system(std::span<const double> values, std::span<const double> rhs,
                                       int nrhs) const {
  // The sizes differ only after the positions were released, which happens only if `remake_` is
  // set. Remaking them is put off until a dump is pending.
  if (airn_.size() == nonzeros_ || !raw_dump_pending()) {
    dump_raw_system_if_requested({dim_, airn_, ajcn_, values, rhs}, nrhs);
    return;
  }
  const TripletPositions positions = remake_();
  dump_raw_system_if_requested({dim_, positions.rows, positions.cols, values, rhs}, nrhs);
}

bool TSymLinearSolver::increase_quality() {
  if (!scaling_ || use_scaling_) return solver_->increase_quality();
  use_scaling_ = true;
  // Nothing is computed yet: the next solve finds the factors and refactors, whatever its
  // `new_matrix` says.
  just_switched_on_ = true;
  return true;
}

void TSymLinearSolver::set_values(bool new_matrix, std::span<const double> values) {
  if (use_scaling_ && new_matrix) {
    scaling_factors_.resize(dim_);
    require(scaling_->compute_sym_t_scaling_factors(airn_, ajcn_, values, scaling_factors_),
            "scaling method failed");
    just_switched_on_ = false;
  }
  // Unchanged values need no room of their own on the way.
  if (!converter_ && scaling_factors_.empty()) return solver_->set_values(values);

  // The solver's own array is the target, which saves a copy. Its length follows the solver's
  // format, not the number of triplets.
  const std::span<double> target = solver_->values_array();
  require(target.size() >= ja().size(), "TSymLinearSolver: the solver has room for {} of {} values",
          target.size(), ja().size());
  if (!converter_) return scale_values(values, target);
  scaled_values_.resize(values.size());
  scale_values(values, scaled_values_);
  converter_->convert_values(scaled_values_, target);
}

void TSymLinearSolver::scale_values(std::span<const double> values,
                                    std::span<double> scaled) const {
  if (scaling_factors_.empty()) {
    std::ranges::copy(values, scaled.begin());
    return;
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    require(std::min(airn_[k], ajcn_[k]) >= 1 && std::max(airn_[k], ajcn_[k]) <= dim_,
            "TSymLinearSolver: triplet {} is outside the matrix", k);
    // The positions are 1-based and the factors 0-based. Positions are still held here, because
    // they are never released while there is a scaling method.
    scaled[k] = values[k] * (scaling_factors_[airn_[k] - 1] * scaling_factors_[ajcn_[k] - 1]);
  }
}

void TSymLinearSolver::scale_vectors(int count, std::span<double> vectors) const {
  auto entry = vectors.begin();
  for (int i = 0; i < count; ++i) {
    // The vectors lie one after another, `dim_` entries each. Without factors the inner loop is
    // empty and nothing changes.
    for (const double factor : scaling_factors_) *entry++ *= factor;
  }
}

}  // namespace velkin
