/*
 * Compares KKT solvers that update an existing factorization with ones that refactorize, and with
 * dense eigenvalue counts. A seeded random walk turns constraints and bounds on and off; at each
 * step both solvers get the same working set and right-hand side and must agree on success, shift
 * and solution. Counters then show that the agreement was reached with far fewer factorizations. A
 * small dense factorization is checked first against reference matrices.
 */
#include "qp/bordered_kkt.hpp"

#include <gmock/gmock.h>

#include <random>
#include <set>

#include "dense_qp.hpp"
#include "qp/dense_ldlt.hpp"
#include "support/dense_algebra.hpp"

namespace velkin::test {
namespace {

using enum WorkingSetStatus;

FullMatrix full(const Rows& rows) {
  FullMatrix matrix(static_cast<int>(rows.size()), static_cast<int>(rows.size()));
  matrix.rows = rows;
  return matrix;
}

TEST(DenseLdlt, InertiaAndSolutionsMatchADenseReference) {
  std::mt19937 rng(7);
  Rows random(9, Values(9));
  for (int i = 0; i < 9; ++i) {
    // Filling both triangles from one draw keeps the matrix symmetric, which the eigenvalue count
    // and the factorization both rely on.
    for (int j = 0; j <= i; ++j) random[i][j] = random[j][i] = random_values(rng, 1)[0];
  }
  const std::pair<const char*, Rows> cases[] = {
      {"definite", {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}}},
      {"a 2x2 pivot with nothing on the diagonal", {{0, 1}, {1, 0}}},
      {"a saddle point", {{2, 0, 1}, {0, 1, 1}, {1, 1, 0}}},
      {"negative definite", {{-3, 1}, {1, -2}}},
      {"random", random},
  };
  for (const auto& [name, rows] : cases) {
    SCOPED_TRACE(name);
    // The factorization has to report the number of negative eigenvalues as well as solve. For
    // {{0, 1}, {1, 0}} the eigenvalues are 1 and -1, so the count is 1, and no single diagonal
    // entry could serve as a pivot.
    const auto factor = DenseLdlt::factor(rows, Values(rows.size(), 1.0), 1e-9);
    ASSERT_TRUE(factor);
    EXPECT_EQ(factor->negative(), count_negative_eigenvalues(full(rows)));
    const Values b = random_values(rng, static_cast<int>(rows.size()));
    Values x = b;
    factor->solve(x);
    EXPECT_THAT(x, all_near(solve_dense(full(rows), b), 1e-10));
  }

  // Rounding alone stands between these and a zero eigenvalue.
  EXPECT_FALSE(DenseLdlt::factor({{1, 1}, {1, 1 + 1e-14}}, Values{1, 1}, 1e-9));
  // The eigenvalues are 1e-12 and -1e-12, far below the 1e-9 passed as tolerance, so a sign count
  // would mean nothing and no factor is returned.
  EXPECT_FALSE(DenseLdlt::factor({{0, 1e-12}, {1e-12, 0}}, Values{1, 1}, 1e-9));
}

/// A QP whose rows and bounds are generically independent, and a random walk through its working
/// sets, which keeps fewer active slots than variables.
class WorkingSetWalk {
 public:
  // H is built from 24 terms v·vᵀ. With `definite` they are added to the identity, so H is
  // positive definite and needs no shift. Otherwise every third term, 8 in all, is subtracted and
  // there is no identity beneath, so some working sets leave negative curvature.
  WorkingSetWalk(int seed, bool definite) : rng_(seed) {
    constexpr int kN = 24, kM = 16;
    qp_.g = Values(kN);
    qp_.h = diagonal(kN, definite ? 1.0 : 0.0);
    for (int term = 0; term < kN; ++term) {
      const Values v = sparse(kN, 0.3);
      const double sign = !definite && term % 3 == 0 ? -1.0 : 1.0;
      for (int i = 0; i < kN; ++i) {
        for (int k = 0; k < kN; ++k) qp_.h[i][k] += sign * v[i] * v[k];
      }
    }
    for (int row = 0; row < kM; ++row) {
      qp_.a.push_back(sparse(kN, 0.4));
      qp_.bl.push_back(-1.0);
      qp_.bu.push_back(1.0);
    }
    qp_.xl.assign(kN, -1.0);
    qp_.xu.assign(kN, 1.0);
    // Slots hold the 16 rows first and the 24 variables after them, so variable i is slot 16 + i.
    statuses_.assign(kN + kM, Inactive);
  }

  [[nodiscard]] const DenseQp& qp() const { return qp_; }
  [[nodiscard]] const SlotStatuses& statuses() const { return statuses_; }

  void step() {
    const int slot = static_cast<int>(rng_() % statuses_.size());
    // Saved before any change, and only for the latest step, so undo() must come before the next
    // step().
    undo_ = {slot, statuses_[slot]};
    const auto active = std::ranges::count_if(statuses_, is_active);
    if (is_active(statuses_[slot])) {
      // Only the four-slot margin stops an activation: with 24 variables a slot is added while at
      // most 19 are active, so 20 is the most there can be. Above that a step on an inactive slot
      // changes nothing and the same working set is solved again.
      statuses_[slot] = Inactive;
    } else if (active + 4 < qp_.n()) {
      statuses_[slot] = rng_() % 2 == 0 ? AtLower : AtUpper;
    }
  }

  /// Of a step whose working set is dependent.
  void undo() { statuses_[undo_.first] = undo_.second; }

  /// Random on the variables and the active slots, 0 on the rest.
  [[nodiscard]] Values rhs() {
    Values rhs = random_values(rng_, qp_.n() + static_cast<int>(statuses_.size()));
    for (std::size_t slot = 0; slot < statuses_.size(); ++slot) {
      // An inactive slot has no equation to satisfy, so its entry must be 0 for the solutions to
      // be comparable.
      if (!is_active(statuses_[slot])) rhs[qp_.n() + slot] = 0.0;
    }
    return rhs;
  }

  /// The negative eigenvalues of [H + δ·I, Aᵀ; A, 0] over the free variables and active rows.
  [[nodiscard]] int negative_eigenvalues(double shift) const {
    std::vector<int> free;
    std::vector<int> rows;
    for (int i = 0; i < qp_.n(); ++i) {
      // A variable held at a bound is removed from the matrix instead of getting a row of its own.
      if (!is_active(statuses_[qp_.m() + i])) free.push_back(i);
    }
    for (int j = 0; j < qp_.m(); ++j) {
      if (is_active(statuses_[j])) rows.push_back(j);
    }
    const int nf = static_cast<int>(free.size());
    FullMatrix k(nf + static_cast<int>(rows.size()), nf + static_cast<int>(rows.size()));
    for (int p = 0; p < nf; ++p) {
      for (int q = 0; q < nf; ++q) k(p, q) = qp_.h[free[p]][free[q]] + (p == q ? shift : 0.0);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        // Writes the row and its transpose together; the lower right block stays zero.
        k(nf + r, p) = k(p, nf + r) = qp_.a[rows[r]][free[p]];
      }
    }
    return count_negative_eigenvalues(k);
  }

 private:
  Values sparse(int n, double density) {
    Values v = random_values(rng_, n);
    for (double& entry : v) {
      // Draws a second number for each entry and keeps the entry with probability `density`.
      if (random_values(rng_, 1, 0.0, 1.0)[0] > density) entry = 0.0;
    }
    return v;
  }

  std::mt19937 rng_;
  DenseQp qp_;
  SlotStatuses statuses_;
  std::pair<int, WorkingSetStatus> undo_{0, Inactive};
};

QpFactor factor_with_companion() { return tivak_qp_factor(); }
QpFactor factor_alone() { return QpFactor(tivak_factory()(true)); }

TEST(BorderedKkt, FollowsAWalkOfWorkingSetsAsFreshFactorsDo) {
  for (int seed = 0; seed < 4; ++seed) {
    SCOPED_TRACE(seed);
    WorkingSetWalk walk(seed, true);
    // The walk changes only the statuses, so one problem serves all the steps of a seed.
    const QpProblem problem = walk.qp().view();
    const QpOptions options;
    const QpConstraints constraints(problem, options.feasibility_tol);
    QpFactor fresh_factor = factor_alone();
    QpFactor bordered_factor = factor_with_companion();
    RefactoringKkt fresh({problem, constraints, options, fresh_factor});
    BorderedKkt bordered({problem, constraints, options, bordered_factor});

    constexpr int kSteps = 200;
    for (int step = 0; step < kSteps; ++step) {
      walk.step();
      const Values rhs = walk.rhs();
      // Both solvers overwrite their right-hand side with the solution, so each gets its own copy.
      Values expected = rhs;
      Values y = rhs;
      const auto fresh_shift = fresh.solve(walk.statuses(), expected);
      const auto shift = bordered.solve(walk.statuses(), y);
      ASSERT_EQ(fresh_shift.has_value(), shift.has_value());
      if (!shift) {
        // A row whose every variable is fixed, say.
        EXPECT_TRUE(shift.error().inertia_failure);
        // Going back to the last solvable working set keeps one dependent row from making all the
        // later steps fail as well.
        walk.undo();
        continue;
      }
      ASSERT_EQ(*shift, 0.0);
      ASSERT_THAT(y, all_near(expected, 1e-8));
    }
    // Guards against a bordered solver that agrees merely because it refactorizes each time.
    EXPECT_GT(bordered.border_updates(), kSteps / 2);
    EXPECT_LT(bordered_factor.factorizations(), fresh_factor.factorizations() / 4);
  }
}

TEST(BorderedKkt, ShiftsExactlyWhereTheWorkingSetNeedsOne) {
  for (const bool companion : {true, false}) {
    SCOPED_TRACE(companion ? "with a companion factor" : "with one factor");
    WorkingSetWalk walk(11, false);
    const QpProblem problem = walk.qp().view();
    const QpOptions options;
    const QpConstraints constraints(problem, options.feasibility_tol);
    QpFactor fresh_factor = factor_alone();
    QpFactor bordered_factor = companion ? factor_with_companion() : factor_alone();
    const QpContext context{problem, constraints, options, bordered_factor};
    RefactoringKkt fresh({problem, constraints, options, fresh_factor});
    BorderedKkt bordered(context);

    int shifted = 0;
    std::set<double> distinct_shifts;
    for (int step = 0; step < 200; ++step) {
      walk.step();
      const Values rhs = walk.rhs();
      Values expected = rhs;
      Values y = rhs;
      const auto fresh_shift = fresh.solve(walk.statuses(), expected);
      const auto shift = bordered.solve(walk.statuses(), y);
      ASSERT_EQ(fresh_shift.has_value(), shift.has_value());
      if (!shift) {
        EXPECT_TRUE(shift.error().inertia_failure);
        walk.undo();
        continue;
      }
      // Each working set gets the first shift of the sequence that serves it, whatever the last
      // one needed, and the same solution.
      ASSERT_EQ(*shift, *fresh_shift);
      ASSERT_THAT(y, all_near(expected, 1e-8));
      if (*shift == 0.0) continue;
      ++shifted;
      // With independent rows and positive curvature on their null space, the KKT matrix has
      // exactly one negative eigenvalue per active row; any more come from negative curvature.
      const int rows = static_cast<int>(
          std::count_if(walk.statuses().begin(), walk.statuses().begin() + problem.m, is_active));
      EXPECT_EQ(walk.negative_eigenvalues(*shift), rows);
      // Steps back to the previous shift of the sequence, or to none at all if the first one was
      // used. That one must still leave too many negative eigenvalues, which proves the chosen
      // shift is the smallest in the sequence that works.
      const double smaller =
          *shift == options.initial_shift ? 0.0 : *shift / options.inertia_shift_factor;
      EXPECT_GT(walk.negative_eigenvalues(smaller), rows);
      distinct_shifts.insert(*shift);
    }
    // Without enough shifted steps and at least two different shifts the loop could pass on easy
    // working sets alone.
    EXPECT_GT(shifted, 10);
    EXPECT_GE(distinct_shifts.size(), 2U);
    // With a few factors kept, most working sets are told by one of them, bordered.
    if (companion) {
      EXPECT_LT(bordered_factor.factorizations(), fresh_factor.factorizations() / 2);
    }
  }
}

TEST(BorderedKkt, ADependentRowFailsAsInAFreshFactor) {
  WorkingSetWalk walk(3, true);
  DenseQp qp = walk.qp();
  // The new row is twice row 0, and its bounds are doubled as well, so the constraints do not
  // contradict each other.
  qp.a.push_back(qp.a[0]);
  for (double& entry : qp.a.back()) entry *= 2;
  qp.bl.push_back(-2.0);
  qp.bu.push_back(2.0);
  const QpProblem problem = qp.view();
  const QpOptions options;
  const QpConstraints constraints(problem, options.feasibility_tol);
  QpFactor factor = factor_with_companion();
  BorderedKkt bordered({problem, constraints, options, factor});

  SlotStatuses statuses(problem.m + problem.n, Inactive);
  statuses[0] = AtLower;
  statuses[3] = AtUpper;
  Values rhs(problem.n + statuses.size());
  // This solve must succeed first, so that the dependent row arrives as a change to a working set
  // already solved.
  ASSERT_TRUE(bordered.solve(statuses, rhs));
  statuses[problem.m - 1] = AtLower;
  // The first solve left its solution in here. Zero is a consistent right-hand side, so the
  // failure can only come from the matrix.
  std::ranges::fill(rhs, 0.0);
  const auto dependent = bordered.solve(statuses, rhs);
  ASSERT_FALSE(dependent);
  EXPECT_TRUE(dependent.error().inertia_failure);
}

}  // namespace
}  // namespace velkin::test
