/*
 * Draws random quadratic programs from numbered seeds and checks what the solver returns: KKT
 * conditions at the answer, an infeasible status, or agreement between solver variants. The
 * generator builds each solvable problem around a point that is known to be feasible, so a solver
 * that finds none is wrong. The tests hand a check to a loop over the seeds, and each seed starts
 * a fresh generator. All problems of one seed come from a single stream of numbers, so an added,
 * removed or reordered draw changes the problems after it.
 */
#include <gmock/gmock.h>

#include <functional>
#include <random>

#include "dense_qp.hpp"

namespace velkin::test {
namespace {

constexpr int kSeeds = 80;

// The kind of Hessian to build. None leaves it zero, which makes the problem linear. Kinds other
// than Definite also put both bounds on each variable, since their objective could otherwise fall
// for ever.
enum class Curvature { Definite, Semidefinite, None, Indefinite };

/// Feasible problems with every kind of row and bound.
class RandomQps {
 public:
  explicit RandomQps(int seed) : engine_(seed) {}

  // A number in 0 … count − 1; count must be positive.
  int below(int count) { return static_cast<int>(engine_() % count); }
  // The engine yields 0 … 2³² − 1, so the result lies in [−1, 1): 0 gives −1 and 2³¹ gives 0.
  double uniform() { return static_cast<double>(engine_()) / 0x1p31 - 1.0; }
  Values vector(int n) {
    Values v(n);
    for (double& entry : v) entry = uniform();
    return v;
  }

  /// Unless it is strictly convex, the problem is bounded by a box.
  DenseQp make(Curvature curvature) { return make(curvature, 1 + below(10)); }

  // Every bound and row is placed around the point `inside`, which therefore meets them all,
  // whatever is drawn. Keep that when adding a kind of row, since the tests expect these problems
  // to be solved.
  DenseQp make(Curvature curvature, int n) {
    const Values inside = vector(n);
    DenseQp qp{.h = hessian(n, curvature), .g = vector(n)};
    for (double& entry : qp.g) entry *= 3;
    for (int i = 0; i < n; ++i) {
      const bool boxed = curvature != Curvature::Definite;
      // A boxed problem skips the draw of below(2), so the same seed gives different numbers from
      // here on for different curvatures.
      if (boxed || below(2) == 0) qp.xl[i] = inside[i] - gap();
      if (boxed || below(2) == 0) qp.xu[i] = inside[i] + gap();
      // About one variable in twelve is fixed, which replaces the bounds set above.
      if (below(12) == 0) qp.xl[i] = qp.xu[i] = inside[i];
    }
    for (int rows = below(12); rows > 0; --rows) {
      // The row's value at the feasible point, from which its limits are measured.
      const double value = DenseQp::dot(qp.a.emplace_back(vector(n)), inside);
      const int kind = below(7);
      // Kind 0 is an equality, 1 and 4 have only an upper limit, 2 and 5 only a lower one, and 3
      // and 6 have both. With the value 0.4 and a gap of 1.5, kind 1 gives the row no lower limit
      // and the upper limit 1.9.
      qp.bl.push_back(kind == 0 ? value : kind % 3 == 1 ? -kAbsentBound : value - gap());
      qp.bu.push_back(kind == 0 ? value : kind % 3 == 2 ? kAbsentBound : value + gap());
    }
    return qp;
  }

  /// Many more constraints than variables meet at the origin, and some rows repeat.
  DenseQp make_degenerate(Curvature curvature) {
    // With 2 to 7 variables there are 3n rows, and each is zero at the origin, as are the n lower
    // bounds. So 4n constraints meet at a point that n of them could determine, and steps of
    // length zero are likely.
    const int n = 2 + below(6);
    DenseQp qp{.h = hessian(n, curvature), .g = vector(n), .xl = Values(n), .xu = Values(n, 1.0)};
    for (int row = 0; row < 3 * n; ++row) {
      Values coefficients(n);
      for (double& entry : coefficients) entry = below(4) - 1;
      // Coefficients are the integers −1 … 2, so rows can also be exactly dependent without being
      // copies. About a quarter of the rows after the first repeat an earlier one.
      qp.a.push_back(row > 0 && below(4) == 0 ? qp.a[below(row)] : coefficients);
      qp.bl.push_back(0.0);
      // On average one row of a problem is an equality; the others only ask for a value of at
      // least 0.
      qp.bu.push_back(below(3 * n) == 0 ? 0.0 : kAbsentBound);
    }
    return qp;
  }

 private:
  // In [0, 2), so limits never end up on the wrong side of the feasible point, but may touch it.
  double gap() { return 1.0 + uniform(); }

  // Sums terms ±v·vᵀ. Definite adds 0.1 on the diagonal, which keeps the eigenvalues at 0.1 or
  // more. Semidefinite has n / 2 terms and is therefore singular: 5 variables get rank 2 at most,
  // and a single variable gets a zero Hessian. Indefinite starts with a negative term and
  // alternates, so a single variable gets a concave objective.
  Rows hessian(int n, Curvature curvature) {
    Rows h = diagonal(n, curvature == Curvature::Definite ? 0.1 : 0.0);
    const int rank = curvature == Curvature::None           ? 0
                     : curvature == Curvature::Semidefinite ? n / 2
                                                            : n;
    for (int term = 0; term < rank; ++term) {
      const Values v = vector(n);
      const double sign = curvature == Curvature::Indefinite && term % 2 == 0 ? -1.0 : 1.0;
      for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) h[i][k] += sign * v[i] * v[k];
      }
    }
    return h;
  }

  std::mt19937 engine_;
};

// The trace names the seed of a failure, which is enough to rebuild its problems, since no
// generator state passes from one seed to the next.
void for_each_seed(const std::function<void(RandomQps&)>& check) {
  for (int seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    RandomQps random(seed);
    check(random);
  }
}

// For convex problems: the Hessian has to be used as given, so the shift must be exactly zero.
void expect_solved_unshifted(const DenseQp& qp, double scale = 1.0) {
  const QpResult result = qp.solve();
  qp.expect_kkt_point(result, scale);
  EXPECT_EQ(result.hessian_shift, 0.0);
}

TEST(RandomQp, StrictlyConvex) {
  for_each_seed(
      [](RandomQps& random) { expect_solved_unshifted(random.make(Curvature::Definite)); });
}

// The shift is left unchecked here, because rounding can turn a zero eigenvalue slightly negative.
TEST(RandomQp, Semidefinite) {
  for_each_seed([](RandomQps& random) {
    const DenseQp qp = random.make(Curvature::Semidefinite);
    qp.expect_kkt_point(qp.solve());
  });
}

TEST(RandomQp, Linear) {
  for_each_seed([](RandomQps& random) { expect_solved_unshifted(random.make(Curvature::None)); });
}

TEST(RandomQp, Indefinite) {
  for_each_seed([](RandomQps& random) {
    const DenseQp qp = random.make(Curvature::Indefinite);
    qp.expect_kkt_point(qp.solve());
  });
}

TEST(RandomQp, DegenerateAtTheOrigin) {
  for_each_seed([](RandomQps& random) {
    expect_solved_unshifted(random.make_degenerate(Curvature::Definite));
    expect_solved_unshifted(random.make_degenerate(Curvature::None));
  });
}

// Measures the variables in units 10⁷ times smaller. With bounds times k, H divided by k and g
// kept, the objective at k·x is k times the old one at x, while the gradient and so the
// multipliers stay the same size. That is why the objective is divided by the scale before it is
// compared.
TEST(RandomQp, WithVariablesOfTenMillion) {
  constexpr double kScale = 1e7;
  for_each_seed([&](RandomQps& random) {
    for (const Curvature curvature : {Curvature::Definite, Curvature::None}) {
      DenseQp qp = random.make(curvature);
      const double objective = qp.solve().objective;
      for (Values* values : {&qp.bl, &qp.bu, &qp.xl, &qp.xu}) {
        for (double& value : *values) value *= kScale;
      }
      for (Values& row : qp.h) {
        for (double& value : row) value /= kScale;
      }
      const QpResult result = qp.solve();
      qp.expect_kkt_point(result, kScale);
      EXPECT_NEAR(result.objective / kScale, objective, 1e-7);
    }
  });
}

// Only g changes, so the old working set still belongs to a feasible point, though perhaps no
// longer to the optimal one.
TEST(RandomQp, WarmAfterAPerturbation) {
  for_each_seed([](RandomQps& random) {
    DenseQp qp = random.make(Curvature::Definite);
    const WorkingSet before = qp.solve().working_set;
    for (double& entry : qp.g) entry += random.uniform();
    qp.expect_kkt_point(qp.solve_from(before));
  });
}

TEST(RandomQp, WarmFromArbitraryBytes) {
  for_each_seed([](RandomQps& random) {
    const DenseQp qp = random.make(Curvature::Definite);
    WorkingSet guess(qp.n(), qp.m());
    for (auto* statuses : {&guess.bounds, &guess.constraints}) {
      for (auto& status : *statuses) {
        // Draws 0 to 4 all become status 0, and 5, 6 and 7 become 1, 2 and 3. Nothing looks at the
        // problem, so a guess may name a limit that a row or variable does not have.
        status = static_cast<WorkingSetStatus>(std::max(0, random.below(8) - 4));
      }
    }
    qp.expect_kkt_point(qp.solve_from(guess));
  });
}

// One row is added twice, once with the value 0.1 and once with a value of at most 0, so no x can
// meet both.
TEST(RandomQp, ContradictoryRowsAreInfeasible) {
  for_each_seed([](RandomQps& random) {
    DenseQp qp = random.make(random.below(2) == 0 ? Curvature::Definite : Curvature::None);
    const Values row = random.vector(qp.n());
    qp.a.insert(qp.a.end(), {row, row});
    qp.bl.insert(qp.bl.end(), {0.1, random.below(2) == 0 ? 0.0 : -kAbsentBound});
    qp.bu.insert(qp.bu.end(), {0.1, 0.0});
    EXPECT_EQ(to_string(qp.solve().status), "infeasible");
  });
}

// A strictly convex problem has one minimiser, so the variants must find the same x however they
// pivot.
TEST(RandomQp, VariantsAgreeWithTheDefault) {
  const QpOptions variants[] = {{.textbook_ratio_test = true},
                                {.use_schur_updates = true},
                                {.use_schur_updates = true, .schur_refactor_dim = 4}};
  int schur_updates = 0;
  for_each_seed([&](RandomQps& random) {
    DenseQp qp = random.make(Curvature::Definite);
    const QpResult before = qp.solve();
    for (double& entry : qp.g) entry = -entry;
    const Values expected = qp.solve().x;
    for (const QpOptions& options : variants) {
      // A feasible point is given, because the elastic mode has no Schur variant.
      QpFactor factor = tivak_qp_factor();
      // Negating g leaves the feasible set alone, so the earlier answer is still a valid start for
      // the new objective.
      const auto warm = solve_qp(factor, qp.view(), {before.x, before.working_set}, options);
      for (const QpResult& result : {*warm, qp.solve(options)}) {
        qp.expect_kkt_point(result);
        EXPECT_THAT(result.x, testing::Pointwise(testing::DoubleNear(1e-7), expected));
        schur_updates += result.schur_updates;
      }
    }

    // Where there are several minima, the same pivots lead to the same one. The cap is SQP's.
    for (const DenseQp& nonconvex :
         {random.make(Curvature::Indefinite), random.make(Curvature::Indefinite, 16)}) {
      const QpOptions factored{.max_iter = 160};
      const QpResult reference = nonconvex.solve(factored);
      nonconvex.expect_kkt_point(reference);
      const Values& optimum = reference.x;
      // The first variant is left out: its other ratio test may pivot differently and end in
      // another local minimum.
      for (const QpOptions& options : std::span(variants).subspan(1)) {
        QpOptions updated = options;
        updated.max_iter = factored.max_iter;
        const QpResult result = nonconvex.solve(updated);
        nonconvex.expect_kkt_point(result);
        EXPECT_THAT(result.x, testing::Pointwise(testing::DoubleNear(1e-7), optimum));
        schur_updates += result.schur_updates;
      }
    }
  });
  // Without this the test could pass with the Schur path never taken.
  EXPECT_GT(schur_updates, kSeeds);
}

TEST(RandomQp, NoObjectiveIsSteepEnoughToMakeAFeasibleProblemInfeasible) {
  // Beside such curvature, meeting a row can take a multiplier far above the elastic penalty.
  constexpr double kSteep = 1e7;
  constexpr double kFar = 1e4;
  // Takes a copy, so the caller's problem stays as it was. Scaling H and g together keeps the
  // minimisers and multiplies the multipliers by the same factor, which is divided out again
  // below.
  const auto steep = [&](DenseQp qp) {
    for (Values& row : qp.h) {
      for (double& entry : row) entry *= kSteep;
    }
    for (double& entry : qp.g) entry *= kSteep;
    return qp;
  };
  for_each_seed([&](RandomQps& random) {
    for (const Curvature curvature :
         {Curvature::Definite, Curvature::Semidefinite, Curvature::None, Curvature::Indefinite}) {
      const DenseQp qp = random.make(curvature);
      QpResult result = steep(qp).solve();
      // The multipliers of the problem as it was made.
      for (double& entry : result.lambda) entry /= kSteep;
      for (double& entry : result.z) entry /= kSteep;
      qp.expect_kkt_point(result);
    }

    // Far from the origin, the curvature that convexifies an objective outweighs the penalty too.
    DenseQp far = random.make(Curvature::Indefinite);
    // Scaling the row limits keeps the problem feasible, since the scaled feasible point meets
    // them. The variable bounds are then removed, so the indefinite objective may be unbounded and
    // the answer is checked against the shifted problem.
    for (Values* values : {&far.bl, &far.bu}) {
      for (double& value : *values) value *= kFar;
    }
    std::ranges::fill(far.xl, -kAbsentBound);
    std::ranges::fill(far.xu, kAbsentBound);
    const QpResult convexified = far.solve();
    EXPECT_NE(to_string(convexified.status), "infeasible");
    far.shifted(convexified.hessian_shift).expect_kkt_conditions(convexified, kFar);

    // The converse: a steep objective must not hide a real contradiction, here a row that should
    // be at least 0.1 and at most 0.
    DenseQp contradictory = steep(random.make(Curvature::Definite));
    const Values row = random.vector(contradictory.n());
    contradictory.a.insert(contradictory.a.end(), {row, row});
    contradictory.bl.insert(contradictory.bl.end(), {0.1, -kAbsentBound});
    contradictory.bu.insert(contradictory.bu.end(), {kAbsentBound, 0.0});
    EXPECT_EQ(to_string(contradictory.solve().status), "infeasible");
  });
}

}  // namespace
}  // namespace velkin::test
