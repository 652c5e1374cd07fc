/*
 * Factors KKT matrices through a sparse symmetric solver and keeps the last accepted factor for
 * further right-hand sides. Inertia control and the unchecked variant both build a shifted copy of
 * the matrix and pass it to the same factor-and-solve step, which also tests the factor by
 * refinement. A remembered request lets an identical one skip the factorisation, and it is dropped
 * together with the factor it belongs to. Errors flagged as inertia failures are the ones that
 * make the shift loop go on; others end it.
 */
#include "qp/qp_factor.hpp"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "common/number_format.hpp"
#include "linalg/blas1.hpp"

namespace velkin {
namespace {

using enum QpError::Kind;

/// A solution that a step of refinement changes by a larger fraction is no solution.
constexpr double kLargestRefinement = 1e-3;

QpError inertia_failure(std::string message) {
  return {.kind = LinearSolverFailure, .message = std::move(message), .inertia_failure = true};
}

}  // namespace

QpError inertia_control_exhausted(int shifts, double last_shift) {
  return inertia_failure(format_text(
      "inertia control exhausted {} shifts (final δ = {:.3e}); reduced Hessian remains non-PD on "
      "null(A_W) — consider an `HessianInertia::Indefinite` problem with no PD reduced direction, "
      "or relax `inertia_shift_factor`",
      shifts, last_shift));
}

// The companions are counted from the member, because the parameter has been moved from by then.
// They start out null.
QpFactor::QpFactor(std::unique_ptr<SparseSymLinearSolverInterface> solver,
                   std::vector<std::unique_ptr<SparseSymLinearSolverInterface>> spare_solvers)
    : solver_(std::move(solver)),
      spare_solvers_(std::move(spare_solvers)),
      companions_(spare_solvers_.size()) {}

QpExpected<void> QpFactor::factorize_and_solve(KktTriplet kkt, std::span<double> rhs,
                                               std::optional<int> expected_negative) {
  // Both checks come before any state changes, so a request refused here leaves the earlier factor
  // usable.
  if (const MatrixFormat format = solver_->matrix_format(); format != MatrixFormat::TripletFormat) {
    return qp_failure(
        LinearSolverFailure,
        fmt::format("backend requires {} but velkin-qp emits TripletFormat", to_string(format)));
  }
  if (std::ssize(rhs) != kkt.dim) {
    return qp_failure(DimensionMismatch,
                      fmt::format("RHS length {} but KKT dim is {}", rhs.size(), kkt.dim));
  }
  // The solver is about to overwrite its factor. Forgetting it first means that a failure further
  // down leaves nothing for resolve to use by mistake, and the new generation tells holders of the
  // old factor.
  factored_.reset();
  last_request_.reset();
  ++generation_;

  const int nonzeros = static_cast<int>(kkt.vals.size());
  SymSolverStatus status = solver_->initialize_structure(kkt.dim, nonzeros, kkt.rows, kkt.cols);
  if (status != SymSolverStatus::Success) {
    return qp_failure(LinearSolverFailure,
                      fmt::format("initialize_structure → {}", to_string(status)));
  }
  const std::span<double> values = solver_->values_array();
  require(values.size() == kkt.vals.size(), "the linear solver holds {} values for {} entries",
          values.size(), nonzeros);
  // The solver factors the values in its own array, so they must be there before multi_solve.
  std::ranges::copy(kkt.vals, values.begin());

  const int negative = expected_negative.value_or(0);
  status = solver_->multi_solve(true, kkt.rows, kkt.cols, 1, rhs, expected_negative.has_value(),
                                negative);
  if (status != SymSolverStatus::Success) return Unexpected{explain(status, negative)};
  // The test below solves through resolve, which needs factored_ to be set. It is cleared again if
  // the factor fails.
  factored_ = std::move(kkt);
  if (!factor_is_trustworthy()) {
    factored_.reset();
    return Unexpected{explain(SymSolverStatus::Singular, negative)};
  }
  // Without an expected inertia the count is left to factorize_unchecked, which knows the wanted
  // number only after the fact.
  if (expected_negative) ++factorizations_;
  return {};
}

/// Rounding mostly turns the zero pivot of a singular matrix into a tiny one of either sign, which
/// the linear solver accepts. Such a factor gives itself away on a right-hand side outside the
/// matrix's range: refining the solution changes it by as much again.
bool QpFactor::factor_is_trustworthy() {
  // The default seed gives the same numbers on every call, so the verdict on a given matrix is
  // repeatable. The entries lie between 1 and 2, so none vanishes.
  std::minstd_rand generator;
  std::vector<double> residual(factored_->dim);
  for (double& entry : residual) entry = static_cast<double>(generator()) / generator.max() + 1.0;

  std::vector<double> solution = residual;
  if (!resolve(solution)) return false;
  const auto& [dim, rows, cols, vals] = *factored_;
  // What is left is b − K·x, and solving for it gives the correction of one refinement step. If
  // the largest entry of the solution is 2, the correction may reach 0.002.
  blas1::axpy(-1.0, sym_mat_vec(rows, cols, vals, solution), residual);
  if (!resolve(residual)) return false;
  return blas1::amax(residual) <= kLargestRefinement * blas1::amax(solution);
}

// Only a singular matrix and a wrong inertia are flagged as inertia failures, since a shift may
// cure these. The other statuses would come back whatever the shift.
QpError QpFactor::explain(SymSolverStatus status, int expected_negative) const {
  switch (status) {
    case SymSolverStatus::Singular:
      return inertia_failure("KKT matrix is singular (LICQ violation or rank-deficient Jacobian)");
    case SymSolverStatus::WrongInertia:
      return inertia_failure(
          fmt::format("KKT inertia mismatch: expected {} negative eigenvalues, got {}",
                      expected_negative, solver_->number_of_neg_evals()));
    case SymSolverStatus::CallAgain:
      return {LinearSolverFailure, "backend requested re-call; not yet supported in velkin-qp"};
    default:
      return {LinearSolverFailure, "backend reported fatal error"};
  }
}

QpExpected<void> QpFactor::resolve(std::span<double> rhs) {
  if (!factored_) {
    return qp_failure(LinearSolverFailure,
                      "resolve called before a successful factorize_and_solve");
  }
  if (std::ssize(rhs) != factored_->dim) {
    return qp_failure(DimensionMismatch,
                      fmt::format("resolve RHS length {} but cached factor has dim {}", rhs.size(),
                                  factored_->dim));
  }
  // The first argument asks for a solve with the existing factor, so no inertia check is requested
  // and the expected count of 0 has no part in it.
  const SymSolverStatus status =
      solver_->multi_solve(false, factored_->rows, factored_->cols, 1, rhs, false, 0);
  if (status == SymSolverStatus::Success) return {};
  return qp_failure(LinearSolverFailure,
                    fmt::format("resolve backend status: {}", to_string(status)));
}

QpExpected<double> QpFactor::factorize_with_inertia_control(KktTriplet kkt, std::span<double> rhs,
                                                            int expected_negative, int n,
                                                            const QpOptions& options) {
  // The stored matrix is the unshifted one, so the comparison is with what was asked, while
  // resolve uses the factor of the shifted matrix.
  if (last_request_ && last_request_->expected_negative == expected_negative &&
      last_request_->n == n && last_request_->kkt == kkt) {
    if (auto solved = resolve(rhs); !solved) return Unexpected{solved.error()};
    return last_request_->shift;
  }

  // A failed attempt may leave rhs overwritten, so each retry starts from this copy.
  const std::vector<double> given_rhs(rhs.begin(), rhs.end());
  // The schedule's shifts are fixed numbers, and a Hessian with larger entries needs larger ones.
  // Past the dominance shift only dependent rows can keep the inertia wrong.
  const double dominance = dominance_shift(kkt.rows, kkt.cols, kkt.vals, n);
  double shift = 0.0;
  // The first attempt is unshifted. With the default options the next shifts are 1e-8, 1e-6, 1e-4
  // and so on, and the twelfth is 1e14.
  for (int shifts = 0;; ++shifts) {
    KktTriplet shifted = kkt;
    add_diagonal_shift(shifted, n, shift);
    const auto solved = factorize_and_solve(std::move(shifted), rhs, expected_negative);
    if (solved) break;
    if (!solved.error().inertia_failure) return Unexpected{solved.error()};
    // Running out of max_shifts ends the loop only once the shift has passed the dominance shift,
    // so a badly scaled Hessian gets further attempts. The negated comparison also ends it when
    // the dominance shift is NaN. With max_shifts = 0 the unshifted attempt is the only one.
    const bool is_past_need = !(shift <= dominance) || !std::isfinite(shift);
    if (shifts >= options.max_shifts && (options.max_shifts == 0 || is_past_need)) {
      return Unexpected{inertia_control_exhausted(shifts, shift)};
    }
    shift = shifts == 0 ? options.initial_shift : shift * options.inertia_shift_factor;
    std::ranges::copy(given_rhs, rhs.begin());
  }
  // This has to follow the loop, because factorize_and_solve clears the request at each attempt.
  last_request_ = {std::move(kkt), expected_negative, n, shift};
  return shift;
}

QpExpected<int> QpFactor::factorize_unchecked(KktTriplet kkt, std::span<double> rhs,
                                              int expected_negative, int n, double shift) {
  // A remembered request that needed a shift does not match, since its factor is not that of the
  // plain matrix. One that matches was stored with exactly the expected inertia, so that number is
  // the answer.
  if (shift == 0.0 && last_request_ && last_request_->expected_negative == expected_negative &&
      last_request_->n == n && last_request_->shift == 0.0 && last_request_->kkt == kkt) {
    if (auto solved = resolve(rhs); !solved) return Unexpected{solved.error()};
    return expected_negative;
  }
  KktTriplet shifted = kkt;
  add_diagonal_shift(shifted, n, shift);
  if (auto solved = factorize_and_solve(std::move(shifted), rhs, std::nullopt); !solved) {
    return Unexpected{solved.error()};
  }
  const int negative = solver_->number_of_neg_evals();
  // Only a factor with the wanted inertia may answer inertia control later. With another one,
  // last_request_ stays empty, though resolve can still use the factor.
  if (negative == expected_negative) {
    ++factorizations_;
    if (shift == 0.0) last_request_ = {std::move(kkt), expected_negative, n, 0.0};
  }
  return negative;
}

QpFactor* QpFactor::companion(std::size_t k) {
  if (k >= companions_.size()) return nullptr;
  // The spare solver is moved out once, at the first request. The companion gets no spares of its
  // own, and this factor keeps ownership of it.
  if (!companions_[k]) companions_[k] = std::make_unique<QpFactor>(std::move(spare_solvers_[k]));
  return companions_[k].get();
}

int QpFactor::factorizations() const {
  int count = factorizations_;
  // Companions not yet made add nothing.
  for (const auto& companion : companions_) count += companion ? companion->factorizations() : 0;
  return count;
}

}  // namespace velkin
