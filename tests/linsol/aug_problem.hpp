/*
 * Supplies random augmented systems together with a dense reference for checking solvers.
 * AugProblem owns the matrices and diagonals; one method presents them to a solver, another
 * assembles the same system as a full matrix, and the two must stay in step. Tests change the
 * public members between solves, and the expectations recompute the reference from the current
 * state.
 */
#pragma once

#include <memory>

#include "linalg/dense_vector.hpp"
#include "linalg/flat.hpp"
#include "linsol/std_aug_system_solver.hpp"
#include "support/dense_algebra.hpp"
#include "tivak-adapter/tivak_factory.hpp"

namespace velkin::test {

/// The four blocks of an augmented vector, owned.
struct Blocks {
  [[nodiscard]] AugRhs as_rhs() const { return {x, s, c, d}; }
  [[nodiscard]] AugSolution as_solution() { return {x, s, c, d}; }

  // Joins the blocks as x, s, c, d, the row order of the full matrix, so the result can be
  // compared with a dense solution directly.
  [[nodiscard]] Values flat() const {
    Values all;
    for (const DenseVector* block : {&x, &s, &c, &d})
      all.insert(all.end(), block->values().begin(), block->values().end());
    return all;
  }

  DenseVector x, s, c, d;
};

/// A random, non-singular augmented system whose W the test may replace.
struct AugProblem {
  // Diagonals start at 0.5, which keeps them positive; the Jacobians and W are drawn afterwards
  // from the same generator.
  AugProblem(unsigned seed, int n_x, int n_c, int n_d)
      : rng(seed), n_x(n_x), n_c(n_c), n_d(n_d), diagonals(random_blocks(0.5)) {
    randomize_w();
    j_c = random_jacobian(n_c);
    j_d = random_jacobian(n_d);
  }

  Blocks random_blocks(double low = -1.0) {
    const auto block = [&](int dim) {
      return DenseVector::from_values(random_values(rng, dim, low));
    };
    // The slacks s and the block d both have n_d entries. A braced list is evaluated from left to
    // right, so a seed gives each block the same values.
    return {block(n_x), block(n_d), block(n_c), block(n_d)};
  }

  [[nodiscard]] Blocks blank_blocks() const {
    return {DenseVector(n_x), DenseVector(n_d), DenseVector(n_c), DenseVector(n_d)};
  }

  std::unique_ptr<GenTMatrix> random_jacobian(int n_rows) {
    // Three triplets per row at random positions, which may coincide. A second call gives another
    // pattern with the same number of entries.
    const int count = 3 * n_rows;
    const auto space = GenTMatrixSpace::create(n_rows, n_x, random_indices(rng, count, n_rows),
                                               random_indices(rng, count, n_x));
    return std::make_unique<GenTMatrix>(space, random_values(rng, count));
  }

  /// An indefinite W with as many entries as a diagonal one.
  void randomize_w() {
    const auto space =
        SymTMatrixSpace::create(n_x, random_indices(rng, n_x, n_x), random_indices(rng, n_x, n_x));
    w = std::make_shared<SymTMatrix>(space, random_values(rng, n_x, -4, 4));
  }

  // Points into this object, so the result must be used before a matrix or diagonal is replaced.
  // The fixed shifts 0.25, 0.125 and 0.0625 recur in full() and have to be changed there too.
  [[nodiscard]] AugSystem system() const {
    return {.w = w.get(),
            .w_factor = w_factor,
            .d_x = &diagonals.x,
            .delta_x = delta_x,
            .d_s = &diagonals.s,
            .delta_s = 0.25,
            .j_c = j_c.get(),
            .delta_c = 0.125,
            .j_d = j_d.get(),
            .d_d = &diagonals.d,
            .delta_d = 0.0625};
  }

  [[nodiscard]] FullMatrix full() const {
    // First row of each block: sizes n_x = 8, n_c = 3, n_d = 2 give s = 8, c = 10, d = 13 and n =
    // 15.
    const int s = n_x, c = s + n_d, d = c + n_c, n = d + n_d;
    FullMatrix lower(n, n);
    lower.add_block(c, 0, 1, full_of(*j_c));
    lower.add_block(d, 0, 1, full_of(*j_d));
    lower.add_block(d, s, -1, diagonal_matrix(Values(n_d, 1.0)));
    // The coupling blocks lie strictly below the diagonal, so adding the transpose mirrors them
    // without doubling anything.
    FullMatrix k = lower.transposed();
    k.add_block(0, 0, 1, lower);
    if (w) k.add_block(0, 0, w_factor, full_of(*w));
    for (int i = 0; i < n_x; ++i) k(i, i) += diagonals.x.values()[i] + delta_x;
    for (int i = 0; i < n_c; ++i) k(c + i, c + i) = -0.125;
    for (int i = 0; i < n_d; ++i) {
      k(s + i, s + i) = diagonals.s.values()[i] + 0.25;
      k(d + i, d + i) = -diagonals.d.values()[i] - 0.0625;
    }
    return k;
  }

  // Computes the dense solution at the time of the call, so later changes to the problem do not
  // reach the matcher.
  [[nodiscard]] auto solves(const Blocks& rhs) const {
    return all_near(solve_dense(full(), rhs.flat()), 1e-8);
  }

  /// A checked solve for a new right-hand side agrees with the dense one, and so does the inertia.
  void expect_solved_by(AugSystemSolver& solver) {
    const Blocks rhs = random_blocks();
    Blocks sol = blank_blocks();
    const int negative = count_negative_eigenvalues(full());
    ASSERT_EQ(solver.solve(system(), rhs.as_rhs(), sol.as_solution(), true, negative),
              SymSolverStatus::Success);
    EXPECT_THAT(sol.flat(), solves(rhs));
    EXPECT_EQ(solver.number_of_neg_evals(), negative);
  }

  void expect_back_solved_by(AugSystemSolver& solver) {
    const Blocks rhs = random_blocks();
    Blocks sol = blank_blocks();
    ASSERT_EQ(solver.back_solve(system(), rhs.as_rhs(), sol.as_solution()),
              SymSolverStatus::Success);
    EXPECT_THAT(sol.flat(), solves(rhs));
  }

  SymSolverStatus status_of(AugSystemSolver& solver, int expected_negative) {
    // The temporary blocks live until the call returns, as long as the views of them are needed.
    return solver.solve(system(), random_blocks().as_rhs(), blank_blocks().as_solution(), true,
                        expected_negative);
  }

  static FullMatrix full_of(const Matrix& matrix) {
    FullMatrix transposed(matrix.n_cols(), matrix.n_rows());
    for (int j = 0; j < matrix.n_cols(); ++j) {
      DenseVector unit(matrix.n_cols());
      DenseVector column(matrix.n_rows());
      unit.values_mut()[j] = 1;
      // Multiplying by a unit vector yields column j, stored as a row and turned back at the end.
      // The factor 0 lets the column start uninitialised.
      matrix.mult_vector(1, unit, 0, column);
      transposed.rows[j] = read_flat(column);
    }
    return transposed.transposed();
  }

  // Declared before `diagonals`, because members are initialised in this order and the diagonals
  // are drawn from the generator and the sizes.
  std::mt19937 rng;
  int n_x, n_c, n_d;
  Blocks diagonals;
  SymMatrixPtr w;
  std::unique_ptr<GenTMatrix> j_c, j_d;
  double w_factor = 1.0;
  double delta_x = 0.0;
};

/// The standard solver over tivak, with scaling on demand.
inline std::unique_ptr<StdAugSystemSolver> standard_solver(
    std::shared_ptr<SharedLinearSolveStats> stats = nullptr) {
  return std::make_unique<StdAugSystemSolver>(TSymLinearSolver(
      tivak_factory({}, std::move(stats))(false), std::make_unique<RuizScaling>(), true));
}

}  // namespace velkin::test
