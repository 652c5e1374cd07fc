/*
 * Lets the algorithm's primal-dual solver work on flat vectors. Construction records the block
 * sizes and solves once for a zero right-hand side to obtain the factor. Later single solves copy
 * the flat input into stored iterates, solve, and copy the solution back; as those iterates are
 * shared between calls, solves on one object must not run concurrently.
 */
#include "sensitivity/algorithm_backsolver.hpp"

#include <numeric>
#include <utility>

#include "algorithm/kkt/pd_full_space_solver.hpp"
#include "linalg/flat.hpp"

namespace velkin {

PdSensBacksolver::PdSensBacksolver(std::shared_ptr<SolveContext> context)
    : context_(std::move(context)),
      rhs_(context_->cq().curr().make_new()),
      solution_(rhs_.make_new()) {
  for (const Part part : kParts) {
    sizes_[static_cast<std::size_t>(part)] = rhs_[part]->dim();
    rhs_[part]->set(0.0);
  }
  // The run's last factor is that of the iterate before the final one. Any solve renews it.
  factored_ = solve_for_stored_rhs();
}

std::size_t PdSensBacksolver::kkt_dim() const {
  return std::accumulate(sizes_.begin(), sizes_.end(), std::size_t{0});
}

// Relies on the values of `Part` following the order of the sizes: if these begin 3, 2, 2, the
// third part starts at 5.
std::size_t PdSensBacksolver::offset(Part part) const {
  return std::accumulate(sizes_.begin(), sizes_.begin() + static_cast<int>(part), std::size_t{0});
}

bool PdSensBacksolver::solve(std::span<const double> rhs, std::span<double> lhs) {
  if (!factored_ || rhs.size() != kkt_dim() || lhs.size() != kkt_dim()) return false;
  // The whole input is copied before any output is written, which is what lets `lhs` be `rhs`.
  for (const Part part : kParts) write_flat(*rhs_[part], block(rhs, part));
  if (!solve_for_stored_rhs()) return false;
  for (const Part part : kParts) read_flat(*solution_[part], block(lhs, part));
  return true;
}

bool PdSensBacksolver::solve_many_cached(std::span<const double> rhs, std::span<double> lhs,
                                         std::size_t n_rhs) {
  const std::size_t dim = kkt_dim();
  if (rhs.size() != n_rhs * dim || lhs.size() != rhs.size()) return false;
  // An empty batch succeeds even without a factor. Leaving here also keeps a dimension of 0 away
  // from the loop, whose step it is.
  if (rhs.empty()) return true;
  if (!factored_) return false;

  // Counts beyond int, and batches reported as not applicable, go to the loop below. Any other
  // status is final, so a failed batch is not retried vector by vector.
  if (std::in_range<int>(n_rhs)) {
    const BatchStatus status = context_->pd_solver().solve_many_batched(
        context_->data(), context_->cq(), static_cast<int>(n_rhs), rhs, lhs);
    if (status != BatchStatus::NotApplicable) return status == BatchStatus::Done;
  }
  for (std::size_t first = 0; first < rhs.size(); first += dim) {
    if (!solve(rhs.subspan(first, dim), lhs.subspan(first, dim))) return false;
  }
  return true;
}

bool PdSensBacksolver::solve_for_stored_rhs() {
  return context_->pd_solver().solve(context_->data(), context_->cq(), rhs_, solution_,
                                     {.allow_inexact = true});
}

}  // namespace velkin
