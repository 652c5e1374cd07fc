/*
 * Solves an augmented system whose x has an original block and four relaxation blocks by handing a
 * smaller one to the wrapped solver. The argument types are checked first, then the matrix and the
 * right-hand side are reduced. The eliminations `c_` and `d_` fold the relaxations into the
 * constraint rows, and recover them once the smaller system is solved. The reduced system points
 * partly into the caller's system and partly at parts held by this object, so it must not outlive
 * either.
 */
#include "restoration/aug_resto_system_solver.hpp"

#include <utility>
#include <vector>

#include "common/environment.hpp"
#include "common/error.hpp"
#include "linalg/low_rank_update_sym_matrix.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

// Null gives false, so one call covers both a missing and a wrongly typed argument. The keyword
// `template` is needed because the type of `object` depends on `Base`.
template <class Kind, class Base>
bool is_a(const Base* object) {
  return object != nullptr && object->template as<Kind>() != nullptr;
}

// The later code casts and dereferences these arguments without a test of its own, so this has to
// run before `reduce` and the traces.
void check_kinds(const AugSystem& system, const AugRhs& rhs, const AugSolution& sol) {
  const auto check = [](bool holds, const char* what) {
    require(holds, "AugRestoSystemSolver: {}", what);
  };
  check(system.w != nullptr, "W must be present (resto Hessian)");
  check(is_a<SymTMatrix>(system.w) || is_a<LowRankUpdateSymMatrix>(system.w),
        "W must be a SymTMatrix");
  check(is_a<GenTMatrix>(system.j_c), "J_c must be a GenTMatrix");
  check(is_a<GenTMatrix>(system.j_d), "J_d must be a GenTMatrix");
  check(system.d_x != nullptr, "D_x must be present (5-block compound)");
  check(is_a<CompoundVector>(system.d_x), "D_x must be a CompoundVector");
  check(is_a<CompoundVector>(&rhs.x), "rhs_x must be a CompoundVector");
  check(is_a<CompoundVector>(&sol.x), "sol_x must be a CompoundVector");
  check(is_a<DenseVector>(&rhs.c) && is_a<DenseVector>(&rhs.d) && is_a<DenseVector>(&sol.c) &&
            is_a<DenseVector>(&sol.d),
        "expected DenseVector argument");
}

// Any other kind, such as a low-rank W, counts as 0.
int triplet_count(const Matrix& matrix) {
  if (const auto* general = matrix.as<GenTMatrix>()) return general->nnz();
  const auto* symmetric = matrix.as<SymTMatrix>();
  return symmetric != nullptr ? symmetric->nnz() : 0;
}

// Reads five blocks from each compound, in the order orig, n_c, p_c, n_d, p_d.
void trace_system(const AugSystem& system, const AugRhs& rhs) {
  const auto sigma = as_compound(*system.d_x).comps();
  const auto r = as_compound(rhs.x).comps();
  VELKIN_DEBUG(logging::kRestoration,
               "[resto-aug] n_orig={} m_eq={} m_ineq={} W.nz={} J_c.nz={} J_d.nz={} delta_x={:.3e} "
               "delta_c={:.3e} delta_d={:.3e}",
               r[kOrigBlock].dim(), rhs.c.dim(), rhs.d.dim(), triplet_count(*system.w),
               triplet_count(*system.j_c), triplet_count(*system.j_d), system.delta_x,
               system.delta_c, system.delta_d);
  VELKIN_DEBUG(logging::kRestoration,
               "[resto-aug]   ||sigma_orig||={:.3e} ||sigma_n_c||={:.3e} ||sigma_p_c||={:.3e} "
               "||sigma_n_d||={:.3e} ||sigma_p_d||={:.3e}",
               sigma[0].amax(), sigma[1].amax(), sigma[2].amax(), sigma[3].amax(), sigma[4].amax());
  VELKIN_DEBUG(logging::kRestoration,
               "[resto-aug]   ||rhs_x_orig||={:.3e} ||rhs_n_c||={:.3e} ||rhs_p_c||={:.3e} "
               "||rhs_n_d||={:.3e} ||rhs_p_d||={:.3e} ||rhs_c||={:.3e} ||rhs_d||={:.3e}",
               r[0].amax(), r[1].amax(), r[2].amax(), r[3].amax(), r[4].amax(), rhs.c.amax(),
               rhs.d.amax());
}

void trace_reduced_solution(const AugSystem& system, const AugRhs& rhs, const AugSolution& sol) {
  VELKIN_DEBUG(logging::kRestoration,
               "[resto-aug]   ||rhs_cR||={:.3e} ||rhs_dR||={:.3e} ||D_cR||={:.3e} ||D_dR||={:.3e} "
               "||sol_x_orig||={:.3e} ||sol_y_c||={:.3e} ||sol_y_d||={:.3e}",
               rhs.c.amax(), rhs.d.amax(), system.d_c->amax(), system.d_d->amax(), sol.x.amax(),
               sol.c.amax(), sol.d.amax());
}

// Hands d, v and u to a matrix of dimension n that has no projection. This works only if d already
// has the size of the first block, hence the check.
SymMatrixPtr without_projection(const LowRankUpdateSymMatrix& w, int n) {
  require(w.space().reduced_diag && w.d() && w.d()->dim() == n,
          "AugRestoSystemSolver: a low-rank W must be projected from the first block");
  auto block = std::make_shared<LowRankUpdateSymMatrix>(LowRankUpdateSymMatrixSpace{.dim = n});
  block->set_d(w.d());
  block->set_v(w.v());
  block->set_u(w.u());
  return block;
}

}  // namespace

AugRestoSystemSolver::AugRestoSystemSolver(std::unique_ptr<AugSystemSolver> wrapped)
    : wrapped_(std::move(wrapped)) {}

SymMatrixPtr AugRestoSystemSolver::first_block_of(const SymMatrix& w, int n) {
  const auto* sparse = w.as<SymTMatrix>();
  if (sparse == nullptr) return without_projection(*w.as<LowRankUpdateSymMatrix>(), n);
  // The space is built once, from the first sparse W, and later calls only put new values into it.
  // So each later W must have the same pattern in the same order, and n must not change. The
  // indices need no shift, because the first block starts at the origin.
  if (!w_space_) {
    w_space_ = SymTMatrixSpace::create(n, {sparse->irows().begin(), sparse->irows().end()},
                                       {sparse->jcols().begin(), sparse->jcols().end()});
  }
  return std::make_shared<SymTMatrix>(w_space_, sparse->values());
}

AugSystem AugRestoSystemSolver::reduce(const AugSystem& system) {
  const CompoundVector& d_x = as_compound(*system.d_x);
  const int n = d_x.comp(kOrigBlock).dim();

  // The copy keeps what is not replaced below, such as `delta_x`, which still applies to the first
  // block.
  AugSystem reduced = system;
  // The tag alone decides whether the block is built again; n is not part of the key.
  reduced.w =
      w_.get_or_compute(system.w->tag(), [&] { return first_block_of(*system.w, n); }).get();
  reduced.d_x = &d_x.comp(kOrigBlock);
  reduced.j_c = &c_.reduced_jacobian(*system.j_c->as<GenTMatrix>(), n);
  reduced.j_d = &d_.reduced_jacobian(*system.j_d->as<GenTMatrix>(), n);
  // The eliminated blocks have `delta_x` on their diagonal too, so it must enter here together
  // with their part of `d_x`.
  reduced.d_c = &c_.reduced_diagonal(d_x, system.delta_x, system.d_c);
  reduced.d_d = &d_.reduced_diagonal(d_x, system.delta_x, system.d_d);
  return reduced;
}

SymSolverStatus AugRestoSystemSolver::solve(const AugSystem& system, const AugRhs& rhs,
                                            const AugSolution& sol, bool check_neg_evals,
                                            int number_of_neg_evals) {
  check_kinds(system, rhs, sol);
  const AugSystem reduced = reduce(system);
  const bool tracing = env_text("VELKIN_RESTO_DBG").has_value();
  if (tracing) trace_system(system, rhs);

  const CompoundVector& r_x = as_compound(rhs.x);
  CompoundVector& sol_x = as_compound(sol.x);
  // These calls get neither `d_x` nor `delta_x`, which `c_` and `d_` receive in `reduce`, so that
  // has to come first.
  const DenseVector r_c = c_.reduced_rhs(r_x, rhs.c);
  const DenseVector r_d = d_.reduced_rhs(r_x, rhs.d);
  const AugRhs reduced_rhs{r_x.comp(kOrigBlock), rhs.s, r_c, r_d};
  // The wrapped solver writes straight into the caller's vectors, which leaves only the relaxation
  // blocks of `sol_x` to fill.
  const AugSolution reduced_sol{sol_x.comp_mut(kOrigBlock), sol.s, sol.c, sol.d};
  // The expected count passes through unchanged, since eliminating a positive diagonal takes away
  // no negative eigenvalue.
  const SymSolverStatus status =
      wrapped_->solve(reduced, reduced_rhs, reduced_sol, check_neg_evals, number_of_neg_evals);
  // After a failure there are no usable multipliers to substitute, so the relaxation blocks are
  // not filled.
  if (status != SymSolverStatus::Success) return status;

  if (tracing) trace_reduced_solution(reduced, reduced_rhs, reduced_sol);
  // The relaxations follow from the multipliers just found, so this cannot move ahead of the
  // solve.
  c_.back_substitute(r_x, sol.c, sol_x);
  d_.back_substitute(r_x, sol.d, sol_x);
  return status;
}

}  // namespace velkin
