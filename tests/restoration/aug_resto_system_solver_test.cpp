/*
 * Checks the solver that reduces the restoration system to a smaller one against a dense copy of
 * the whole. For a random system the test assembles the full matrix, counts its negative
 * eigenvalues to learn which status is due, and compares the solutions where the inertia is right.
 * One solver object serves all rounds of a problem, so state left over from an earlier system
 * would show up as well.
 */
#include "restoration/aug_resto_system_solver.hpp"

#include "algorithm/alg_builder.hpp"
#include "linalg/compound_matrix.hpp"
#include "linalg/identity_matrix.hpp"
#include "linalg/low_rank_update_sym_matrix.hpp"
#include "resto_problem.hpp"
#include "tivak-adapter/tivak_factory.hpp"

namespace velkin::test {
namespace {

using enum SymSolverStatus;

/// Random systems of a restoration problem, solved reduced and, as a reference, whole and dense.
class ReducedSystem {
 public:
  // The problem is moved into resto_, and the shapes c_ and d_ are then sized from it.
  ReducedSystem(ProblemDefinition problem, bool low_rank)
      : resto_(std::move(problem)),
        c_(resto_.nlp->n_c()),
        d_(resto_.nlp->n_d()),
        low_rank_(low_rank),
        solver_(
            AlgBuilder::build_aug_solver({.hessian_limited_memory = low_rank}, tivak_factory())) {}

  /// Solves one new system with growing δ_x. Returns how often the inertia was wrong.
  int check_next_system() {
    RunelNlp& nlp = *resto_.nlp;
    const auto x = resto_.random_like(*resto_.x);
    const auto y_c = resto_.random_like(c_, -30, 30);
    const auto y_d = resto_.random_like(d_, -30, 30);
    // The exact Hessian depends on the random multipliers and may be indefinite; the low-rank one
    // is positive semidefinite by construction.
    const SymMatrixPtr w = low_rank_ ? random_low_rank_w() : nlp.eval_h(*x, *y_c, *y_d, 1);
    const MatrixPtr j_c = nlp.eval_jac_c(*x);
    const MatrixPtr j_d = nlp.eval_jac_d(*x);
    const auto d_x = resto_.random_like(*x, 0.01, 2);
    const auto d_s = resto_.random_like(d_, 0.01, 2);
    const auto d_c = resto_.random_like(c_, 0, 1);

    int refusals = 0;
    // No shift, a moderate one, and one meant to outweigh any negative curvature.
    for (const double delta : {0.0, 0.5, 1e4}) {
      // Holds plain pointers, so the vectors and matrices above must outlive it. The last
      // constraint block has no diagonal of its own and gets only the shift 0.01.
      const AugSystem system{w.get(),   1,         d_x.get(),   delta,     d_s.get(), delta,
                             j_c.get(), d_c.get(), 0.1 * delta, j_d.get(), nullptr,   0.01};
      if (!check(system)) ++refusals;
    }
    return refusals;
  }

 private:
  // Returns whether the system had the right inertia, which means exactly one negative eigenvalue
  // for each constraint.
  bool check(const AugSystem& system) {
    const FullMatrix whole = assemble(system);
    const int negatives = count_negative_eigenvalues(whole);
    const int constraints = c_.dim() + d_.dim();
    // The second pass solves for a new right-hand side through back_solve, without asking for a
    // factorisation. It is reached only if the first pass succeeded.
    for (const bool again : {false, true}) {
      const auto rhs = random_blocks();
      // Starts as noise, so a block that the solver fails to write does not pass for a solution.
      const auto sol = random_blocks();
      const AugRhs rhs_view{*rhs[0], *rhs[1], *rhs[2], *rhs[3]};
      const AugSolution sol_view{*sol[0], *sol[1], *sol[2], *sol[3]};
      const SymSolverStatus status =
          again ? solver_.back_solve(system, rhs_view, sol_view)
                : solver_.solve(system, rhs_view, sol_view, true, constraints);
      EXPECT_EQ(solver_.number_of_neg_evals(), negatives);
      EXPECT_EQ(status, negatives == constraints ? Success : WrongInertia);
      if (status != Success) return false;
      EXPECT_THAT(flat(sol), all_near(solve_dense(whole, flat(rhs)), 1e-8));
    }
    return true;
  }

  using Blocks = std::array<std::unique_ptr<Vector>, 4>;

  // The blocks are in the order x, s, c, d, the same as in the assembled matrix, so that flat
  // vectors line up with its rows.
  Blocks random_blocks() {
    return {resto_.random_like(*resto_.x), resto_.random_like(d_), resto_.random_like(c_),
            resto_.random_like(d_)};
  }

  static Values flat(const Blocks& blocks) {
    Values all;
    for (const auto& block : blocks) std::ranges::copy(read_flat(*block), std::back_inserter(all));
    return all;
  }

  /// Positive definite on the first block and zero on the others.
  SymMatrixPtr random_low_rank_w() {
    const DenseVector& first = orig_block(*resto_.x);
    // Maps the original variables into x, whose other four blocks are relaxations, two for each
    // kind of constraint. The low-rank matrix is zero on those.
    auto projection = std::make_shared<CompoundMatrix>(
        CompoundMatrixSpace{{first.dim(), c_.dim(), c_.dim(), d_.dim(), d_.dim()}, {first.dim()}});
    projection->set_comp(0, 0, std::make_shared<IdentityMatrix>(first.dim()));
    const auto two_columns = [&](double size) {
      return std::make_shared<MultiVectorMatrix>(
          first.space(), std::vector<VectorPtr>{resto_.random_like(first, -size, size),
                                                resto_.random_like(first, -size, size)});
    };
    auto w = std::make_shared<LowRankUpdateSymMatrix>(
        LowRankUpdateSymMatrixSpace{resto_.x->dim(), projection, true});
    w->set_d(resto_.random_like(first, 1, 2));
    w->set_v(two_columns(2));
    // Kept small so that the matrix stays positive definite even where this term is subtracted:
    // with four variables the two columns contribute at most 2 · 4 · 0.3² = 0.72, less than the
    // smallest diagonal entry, 1.
    w->set_u(two_columns(0.3));
    return w;
  }

  /// The entries of a matrix whose columns count like x, found by multiplying.
  FullMatrix entries(const Matrix& matrix, const Vector& row_shape) const {
    // Each product with a unit vector is a column of the matrix but is stored as a row, hence the
    // transposition at the end.
    FullMatrix columns(matrix.n_cols(), matrix.n_rows());
    const auto unit = resto_.x->make_new();
    const auto product = row_shape.make_new();
    const FullMatrix identity = diagonal_matrix(Values(matrix.n_cols(), 1.0));
    for (int j = 0; j < matrix.n_cols(); ++j) {
      write_flat(*unit, identity.rows[j]);
      matrix.mult_vector(1, *unit, 0, *product);
      columns.rows[j] = read_flat(*product);
    }
    return columns.transposed();
  }

  FullMatrix assemble(const AugSystem& system) const {
    // The offsets at which the blocks for s, c and d begin; x begins at 0.
    const int s = resto_.x->dim();
    const int c = s + d_.dim();
    const int d = c + c_.dim();
    FullMatrix whole(d + d_.dim(), d + d_.dim());
    // A missing vector counts as zero, but the shift is added all the same.
    const auto add_diagonal = [&](int at, double sign, const Vector* v, double delta, int dim) {
      if (v != nullptr) whole.add_block(at, at, sign, diagonal_matrix(read_flat(*v)));
      whole.add_block(at, at, sign, diagonal_matrix(Values(dim, delta)));
    };
    const auto add_mirrored = [&](int row, int col, const FullMatrix& block) {
      whole.add_block(row, col, 1, block);
      whole.add_block(col, row, 1, block.transposed());
    };
    whole.add_block(0, 0, 1, entries(*system.w, *resto_.x));
    add_diagonal(0, 1, system.d_x, system.delta_x, s);
    add_diagonal(s, 1, system.d_s, system.delta_s, d_.dim());
    // The constraint blocks enter with a minus sign. Together with a positive definite upper
    // block, this gives one negative eigenvalue per constraint.
    add_diagonal(c, -1, system.d_c, system.delta_c, c_.dim());
    add_diagonal(d, -1, system.d_d, system.delta_d, d_.dim());
    add_mirrored(c, 0, entries(*system.j_c, c_));
    add_mirrored(d, 0, entries(*system.j_d, d_));
    // The slack s enters the inequality rows as d(x) − s.
    add_mirrored(d, s, diagonal_matrix(Values(d_.dim(), -1.0)));
    return whole;
  }

  // Must be declared before c_ and d_, because members are initialised in this order and those two
  // read their sizes from it.
  RestoProblem resto_;
  DenseVector c_;
  DenseVector d_;
  bool low_rank_;
  AugRestoSystemSolver solver_;
};

TEST(AugRestoSystemSolver, MatchesADenseSolveOfTheWholeSystemAndItsInertia) {
  ProblemDefinition inequalities_only = hs71();
  // Turns the equality of this problem into a range, which leaves no equality rows and tests empty
  // c blocks.
  inequalities_only.g_l[1] = 0;
  for (const ProblemDefinition& problem : {mixed_problem(), jamming_problem(), inequalities_only}) {
    for (const bool low_rank : {false, true}) {
      SCOPED_TRACE(testing::Message() << "n " << problem.n() << ", low rank " << low_rank);
      ReducedSystem systems(problem, low_rank);
      int refusals = 0;
      for (int round = 0; round < 6; ++round) refusals += systems.check_next_system();
      // The exact Hessians must be refused at least once, so that both outcomes are tested. A
      // semidefinite W plus the positive d_x always has the right inertia.
      EXPECT_EQ(refusals > 0, !low_rank);
      // Of the 18 systems in six rounds, at least six must be accepted, one per round on average.
      EXPECT_LE(refusals, 12);
    }
  }
}

}  // namespace
}  // namespace velkin::test
