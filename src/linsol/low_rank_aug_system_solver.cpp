/*
 * Reduces each solve to one with a diagonal W, followed by a small dense correction for each
 * low-rank term. `solve` compares the tags and scalars of the system with those it saw last, and
 * on a difference rebuilds the diagonal and, through `update_factorization` and `add_correction`,
 * the list of corrections. `back_solve_many` reuses both, but only while the inner solver still
 * holds the factor that `solve` left there.
 */
#include "linsol/low_rank_aug_system_solver.hpp"

#include <utility>

#include "common/error.hpp"
#include "linsol/aug_layout.hpp"

namespace velkin {
namespace {

using enum SymSolverStatus;

template <class Block>
std::array<Block*, 4> blocks_of(const AugVectors<Block>& v) {
  return {&v.x, &v.s, &v.c, &v.d};
}

const DenseVector& dense(const Vector& v) {
  const auto* result = v.as<DenseVector>();
  if (result == nullptr)
    fail("LowRankAugSystemSolver currently requires DenseVector RHS/solutions");
  return *result;
}

VectorPtr projected(const Matrix& projection, const Vector& small) {
  auto large = std::make_shared<DenseVector>(projection.n_rows());
  projection.mult_vector(1.0, small, 0.0, *large);
  return large;
}

/// The diagonal of w_factor·W in the space of x.
VectorPtr full_diagonal(const LowRankUpdateSymMatrix& w, double w_factor) {
  if (w_factor != 1.0 || !w.d())
    return std::make_shared<DenseVector>(DenseVector::filled(w.dim(), 0.0));
  const DenseVector& d = dense(*w.d());
  const auto& space = w.space();
  return space.p_lowrank && space.reduced_diag ? projected(*space.p_lowrank, d) : w.d();
}

/// The columns of V or U in the space of x.
MultiVectorMatrix full_columns(const LowRankUpdateSymMatrix& w, const MultiVectorMatrix& m) {
  const MatrixPtr& projection = w.space().p_lowrank;
  if (!projection) return m;
  MultiVectorMatrix result({m.n_cols(), DenseVectorSpace::create(w.dim())});
  for (int i = 0; i < m.n_cols(); ++i) result.set_col(i, projected(*projection, *m.col(i)));
  return result;
}

/// Installs an uninitialised column, for the caller to fill.
Vector& new_column(MultiVectorMatrix& m, int i) {
  const auto column = std::make_shared<DenseVector>(m.space().col_space);
  m.set_col(i, column);
  return *column;
}

DenseVector zero_like(const Vector& v) {
  DenseVector zero(dense(v).space());
  zero.set(0.0);
  return zero;
}

}  // namespace

LowRankAugSystemSolver::Inputs LowRankAugSystemSolver::Inputs::of(const AugSystem& system) {
  return {{tag_or_absent(system.w), tag_or_absent(system.d_x), tag_or_absent(system.d_s),
           tag_or_absent(system.j_c), tag_or_absent(system.d_c), tag_or_absent(system.j_d),
           tag_or_absent(system.d_d)},
          {system.w_factor, system.delta_x, system.delta_s, system.delta_c, system.delta_d}};
}

// Takes M̃ᵀ·rhs where the formula has Mᵀ·K⁻¹·rhs. The two agree because K is symmetric, so the
// weights need only the right-hand side and can be computed before the solve with K.
DenseVector LowRankAugSystemSolver::Correction::weights_for(const AugRhs& rhs) const {
  DenseVector weights(m.n_cols());
  const auto sums = weights.values_mut();
  for (std::size_t block = 0; block < m_tilde.size(); ++block) {
    m_tilde[block].add_trans_mult_vector(*blocks_of(rhs)[block], sums);
  }
  factor.cholesky_solve_vector(weights);
  return weights;
}

// With K = 2, M = 1, sign 1 and rhs 3, M̃ is 0.5 and L·Lᵀ is 1.5, so the weight is 0.5·3/1.5 = 1.
// The uncorrected 1.5 becomes 1.5 − 0.5·1 = 1, which is 3/(2 + 1).
void LowRankAugSystemSolver::Correction::apply(const DenseVector& weights,
                                               const AugSolution& sol) const {
  for (std::size_t block = 0; block < m_tilde.size(); ++block) {
    m_tilde[block].mult_vector(-sign, weights, 1.0, *blocks_of(sol)[block]);
  }
}

void LowRankAugSystemSolver::Correction::apply(std::vector<MultiVectorMatrix>& n_tilde) const {
  const MultiVectorMatrix& n_x = n_tilde.front();
  DenseGenMatrix weights(m.n_cols(), n_x.n_cols());
  for (int j = 0; j < n_x.n_cols(); ++j) {
    // M is zero outside its x block, so Mᵀ·Ñ needs no other block. The weights must be complete
    // before Ñ is updated, because `n_x` refers to its first block.
    m.add_trans_mult_vector(*n_x.col(j), weights.column_mut(j));
  }
  factor.cholesky_solve_matrix(weights);
  for (std::size_t block = 0; block < m_tilde.size(); ++block) {
    n_tilde[block].add_right_mult_matrix(-sign, m_tilde[block], weights, 1.0);
  }
}

LowRankAugSystemSolver::LowRankAugSystemSolver(std::unique_ptr<AugSystemSolver> inner)
    : inner_(std::move(inner)) {}

// Without inertia from the inner solver, this is the number of capacitance matrices refused so
// far.
int LowRankAugSystemSolver::number_of_neg_evals() const {
  return inner_->provides_inertia() ? inner_->number_of_neg_evals() : num_neg_evals_;
}

void LowRankAugSystemSolver::set_timing_statistics(std::shared_ptr<TimingStatistics> timing) {
  inner_->set_timing_statistics(std::move(timing));
}

SymSolverStatus LowRankAugSystemSolver::solve(const AugSystem& system, const AugRhs& rhs,
                                              const AugSolution& sol, bool check_neg_evals,
                                              int number_of_neg_evals) {
  const bool check = check_neg_evals && inner_->provides_inertia();
  const auto* w = system.w != nullptr ? system.w->as<LowRankUpdateSymMatrix>() : nullptr;
  if (w == nullptr) {
    // The inner solver is about to factor a different matrix. The corrections remain usable, but
    // `back_solve_many` must decline until K₀ is factored again.
    inner_holds_k0_ = false;
    return inner_->solve(system, rhs, sol, check, number_of_neg_evals);
  }

  const Inputs inputs = Inputs::of(system);
  if (inputs_ != inputs) {
    // Stays empty until the corrections are complete: if one fails, the next call finds no match
    // and starts again instead of using a partial list.
    inputs_.reset();
    corrections_.clear();
    wdiag_.emplace(full_diagonal(*w, system.w_factor));
  }
  const Request request{diagonal_part(system), rhs, check, number_of_neg_evals};
  if (!inputs_ && system.w_factor == 1.0) {
    if (const auto status = update_factorization(*w, request); status != Success) return status;
  }
  inputs_ = inputs;

  const SymSolverStatus status = inner_->solve(request.k0, rhs, sol, check, number_of_neg_evals);
  inner_holds_k0_ = status == Success;
  if (status != Success) return status;
  // Each term's weights come from `rhs` alone and each step just subtracts, so the order of the
  // terms matters only for rounding. `rhs` is read after `sol` has been written, so shared blocks
  // would spoil the weights.
  for (auto term = corrections_.rbegin(); term != corrections_.rend(); ++term) {
    term->apply(term->weights_for(rhs), sol);
  }
  return Success;
}

std::optional<SymSolverStatus> LowRankAugSystemSolver::back_solve_many(const AugSystem& system,
                                                                       std::span<double> rhs,
                                                                       int nrhs) {
  if (!inner_holds_k0_ || inputs_ != Inputs::of(system)) return std::nullopt;
  const AugSystem k0 = diagonal_part(system);
  const AugLayout layout(k0);
  const std::size_t dim = layout.dim();
  if (rhs.size() != nrhs * dim) return FatalError;

  DenseVector x(k0.j_c->n_cols());
  DenseVector s(k0.j_d->n_rows());
  DenseVector c(k0.j_c->n_rows());
  DenseVector d(k0.j_d->n_rows());
  // The weights come first, because the inner solver overwrites the right-hand sides.
  std::vector<std::vector<DenseVector>> weights(nrhs);
  for (int k = 0; k < nrhs; ++k) {
    layout.unflatten(rhs.subspan(k * dim, dim), {x, s, c, d});
    for (const Correction& term : corrections_)
      weights[k].push_back(term.weights_for({x, s, c, d}));
  }
  const auto status = inner_->back_solve_many(k0, rhs, nrhs);
  // An inner solver that declines returns an empty optional, which also differs from `Success` and
  // so reaches the caller unchanged.
  if (status != Success) return status;
  for (int k = 0; k < nrhs; ++k) {
    const auto solution = rhs.subspan(k * dim, dim);
    layout.unflatten(solution, {x, s, c, d});
    for (std::size_t t = corrections_.size(); t-- > 0;) {
      corrections_[t].apply(weights[k][t], {x, s, c, d});
    }
    layout.flatten({x, s, c, d}, solution);
  }
  return Success;
}

// The result borrows `wdiag_`, which must have been set, so it must not be used past the next
// change of system.
AugSystem LowRankAugSystemSolver::diagonal_part(AugSystem system) const {
  system.w = &wdiag_.value();
  system.w_factor = 1.0;
  return system;
}

SymSolverStatus LowRankAugSystemSolver::update_factorization(const LowRankUpdateSymMatrix& w,
                                                             const Request& request) {
  SymSolverStatus status = Success;
  // V goes first because the M̃ computed for U must already account for it; if V fails, U is
  // skipped.
  if (w.v()) status = add_correction(1.0, full_columns(w, *w.v()), request);
  if (w.u() && status == Success) status = add_correction(-1.0, full_columns(w, *w.u()), request);
  return status;
}

SymSolverStatus LowRankAugSystemSolver::add_correction(double sign, MultiVectorMatrix m,
                                                       const Request& request) {
  const int rank = m.n_cols();
  const AugRhs& like = request.rhs;
  std::vector<MultiVectorMatrix> m_tilde;
  for (const Vector* block : blocks_of(like))
    m_tilde.emplace_back(MultiVectorMatrixSpace{rank, dense(*block).space()});

  const DenseVector zero_s = zero_like(like.s);
  const DenseVector zero_c = zero_like(like.c);
  std::vector<AugRhs> columns;
  std::vector<AugSolution> solutions;
  for (int i = 0; i < rank; ++i) {
    columns.push_back({*m.col(i), zero_s, zero_c, zero_s});
    solutions.push_back({new_column(m_tilde[0], i), new_column(m_tilde[1], i),
                         new_column(m_tilde[2], i), new_column(m_tilde[3], i)});
  }
  const SymSolverStatus status = inner_->multi_solve(
      request.k0, columns, solutions, request.check_neg_evals, request.number_of_neg_evals);
  if (status != Success) return status;
  // The inner solver knows only K₀. This turns its results into solutions for K₀ plus the earlier
  // terms, which the capacitance matrix is built from.
  for (const Correction& earlier : corrections_) earlier.apply(m_tilde);

  DenseSymMatrix capacitance(rank);
  capacitance.set_identity();
  capacitance.high_rank_update_transpose(m, m_tilde.front(), sign, 1.0);
  DenseGenMatrix factor(rank, rank);
  // Positive definite exactly when the term leaves the number of negative eigenvalues unchanged,
  // so the inner solver's check on K₀ holds for the full matrix too. For K = 2 and sign −1, M = 1
  // gives 1 − 0.5 = 0.5, and K − 1 stays positive. M = 2 gives 1 − 2 = −1, and K − 4 = −2 has
  // changed sign.
  if (!factor.compute_cholesky_factor(capacitance)) {
    ++num_neg_evals_;
    return WrongInertia;
  }
  corrections_.push_back({sign, std::move(m), std::move(m_tilde), std::move(factor)});
  return Success;
}

}  // namespace velkin
