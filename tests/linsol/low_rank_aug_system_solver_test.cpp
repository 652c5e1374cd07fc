/*
 * Checks a solver for systems whose W is a diagonal with low-rank terms, using dense solutions as
 * the reference. It wraps a standard solver, whose shared statistics reveal how often it
 * factorises. The tests switch W, shifts and Jacobian values between calls to see that an old
 * factor is not used for a new system, and that an indefinite W is refused.
 */
#include "linsol/low_rank_aug_system_solver.hpp"

#include "aug_problem.hpp"
#include "linalg/expansion_matrix.hpp"

namespace velkin::test {
namespace {

using enum SymSolverStatus;

MultiVectorMatrixPtr random_columns(std::mt19937& rng, int n_rows, int n_cols, double size) {
  // Rank 0 is expressed by a missing matrix, not by one without columns.
  if (n_cols == 0) return nullptr;
  std::vector<VectorPtr> cols(n_cols);
  for (VectorPtr& col : cols)
    col = DenseVector::from_values(random_values(rng, n_rows, -size, size)).make_new_copy();
  return std::make_shared<MultiVectorMatrix>(DenseVectorSpace::create(n_rows), cols);
}

/// With the default `u_size`, W is positive definite.
void set_low_rank_w(AugProblem& problem, const LowRankUpdateSymMatrixSpace& space, int rank_v,
                    int rank_u, double u_size = 0.1) {
  // V and U live in the projected space if there is a projection: with one from 3 to 8 entries
  // their columns have 3. The diagonal has 8 unless `reduced_diag` shortens it to 3 as well.
  const int small = space.p_lowrank ? space.p_lowrank->n_cols() : space.dim;
  const auto w = std::make_shared<LowRankUpdateSymMatrix>(space);
  w->set_d(DenseVector::from_values(
               random_values(problem.rng, space.reduced_diag ? small : space.dim, 1, 2))
               .make_new_copy());
  w->set_v(random_columns(problem.rng, small, rank_v, 2));
  // This term is subtracted. Two columns of 25 entries up to 0.1 take away at most 2 * 25 * 0.01 =
  // 0.5, less than the smallest diagonal entry 1.
  w->set_u(random_columns(problem.rng, small, rank_u, u_size));
  problem.w = w;
}

class LowRankAugSolver : public testing::Test {
 protected:
  // Declared before the solver, which is built with it.
  std::shared_ptr<SharedLinearSolveStats> stats_ = std::make_shared<SharedLinearSolveStats>();
  LowRankAugSystemSolver solver_{standard_solver(stats_)};
  AugProblem problem_{1, 8, 3, 2};
};

TEST_F(LowRankAugSolver, MatchesTheDenseSystemWithOneFactorisationEach) {
  constexpr int kSystems = 24;
  // The remainders mix ranks and block sizes: seed 7 has n_x = 9, n_c = 2, n_d = 1, rank 3 for V
  // and 1 for U. All twelve pairs of ranks occur, including none at all.
  for (int seed = 0; seed < kSystems; ++seed) {
    SCOPED_TRACE(seed);
    AugProblem problem(seed, 2 + seed, seed % 5, seed % 2);
    set_low_rank_w(problem, {problem.n_x}, seed % 4, seed % 3);
    problem.expect_solved_by(solver_);
    problem.expect_back_solved_by(solver_);
  }
  // Neither the low-rank terms nor the back solve may cost a factorisation of their own.
  EXPECT_EQ(stats_->snapshot().factorizations, std::uint64_t{kSystems});
}

TEST_F(LowRankAugSolver, FollowsEveryChangeOfTheSystem) {
  set_low_rank_w(problem_, {8}, 3, 2);
  const SymMatrixPtr low_rank = problem_.w;
  problem_.expect_solved_by(solver_);
  problem_.delta_x = 1;
  problem_.expect_solved_by(solver_);
  problem_.diagonals.s.scal(3);
  problem_.expect_solved_by(solver_);
  problem_.j_c->values_mut()[0] += 1;
  problem_.expect_solved_by(solver_);
  problem_.randomize_w();
  problem_.expect_solved_by(solver_);
  problem_.w = low_rank;
  // The latest factor belongs to the random W, so this back solve cannot simply reuse it.
  problem_.expect_back_solved_by(solver_);
  problem_.w_factor = 0;
  problem_.expect_solved_by(solver_);
}

TEST_F(LowRankAugSolver, SolvesManyAtOnceOnlyWithTheFactorOfTheirSystem) {
  const auto expect_solved_together = [&] {
    const Blocks first = problem_.random_blocks();
    const Blocks second = problem_.random_blocks();
    Values stacked = first.flat();
    std::ranges::copy(second.flat(), std::back_inserter(stacked));
    // Solutions replace the right-hand sides in place, one complete system vector after the other.
    ASSERT_EQ(solver_.back_solve_many(problem_.system(), stacked, 2), Success);
    const auto middle = stacked.begin() + std::ssize(first.flat());
    EXPECT_THAT(Values(stacked.begin(), middle), problem_.solves(first));
    EXPECT_THAT(Values(middle, stacked.end()), problem_.solves(second));
  };
  const auto refused = [&] {
    Values flat = problem_.random_blocks().flat();
    return solver_.back_solve_many(problem_.system(), flat, 1) == std::nullopt;
  };

  set_low_rank_w(problem_, {8}, 3, 2);
  const SymMatrixPtr low_rank = problem_.w;
  // Nothing has been factorised yet. Unlike back_solve, which prepares a missing factor itself,
  // the batched call answers with nullopt.
  EXPECT_TRUE(refused());
  problem_.expect_solved_by(solver_);
  expect_solved_together();

  problem_.randomize_w();
  problem_.expect_solved_by(solver_);
  problem_.w = low_rank;
  EXPECT_TRUE(refused());
  problem_.expect_back_solved_by(solver_);
  expect_solved_together();

  set_low_rank_w(problem_, {8}, 1, 1);
  problem_.expect_solved_by(solver_);
  expect_solved_together();
  problem_.w = low_rank;
  // The current factor comes from a W of the same kind and size but with other terms, which is not
  // good enough.
  EXPECT_TRUE(refused());
}

TEST_F(LowRankAugSolver, ExpandsProjectedTerms) {
  for (const bool reduced_diag : {false, true}) {
    // Places three projected entries at positions 6, 1 and 3 of 8, deliberately out of order.
    set_low_rank_w(problem_,
                   {8, std::make_shared<ExpansionMatrix>(8, std::vector{6, 1, 3}), reduced_diag}, 2,
                   2);
    problem_.expect_solved_by(solver_);
  }
}

TEST_F(LowRankAugSolver, RefusesAnIndefiniteWAndThenStartsAfresh) {
  set_low_rank_w(problem_, {8}, 2, 2);
  const SymMatrixPtr definite = problem_.w;
  problem_.expect_solved_by(solver_);

  set_low_rank_w(problem_, {8}, 2, 2, 20);
  // A positive definite W gives exactly n_c + n_d = 5 negative eigenvalues; more are needed here
  // for the refusal below to mean anything.
  ASSERT_GT(count_negative_eigenvalues(problem_.full()), 5);
  // The second attempt shows that a refused system is not taken for a solved one when it comes
  // again unchanged.
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(problem_.status_of(solver_, 5), WrongInertia);

  problem_.w = definite;
  problem_.expect_solved_by(solver_);
}

}  // namespace
}  // namespace velkin::test
