/*
 * Compares the limited-memory Hessian with a dense BFGS matrix that is rebuilt from the same pairs
 * of steps and gradient changes. Both sides see the same random points and multipliers, and since
 * the solver's matrix is only available through products, a random probe vector is multiplied by
 * each. A separate test checks which pairs the history accepts under the BFGS and SR1 rules.
 */
#include <gmock/gmock.h>

#include <numeric>

#include "algorithm/hess/curvature_history.hpp"
#include "started_run.hpp"
#include "support/dense_algebra.hpp"

namespace velkin::test {
namespace {

double dot(const Values& a, const Values& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
}

Values combination(double a, Values u, double b, const Values& v) {
  for (std::size_t i = 0; i < u.size(); ++i) u[i] = a * u[i] + b * v[i];
  return u;
}

/// The textbook recursion with Powell's damping, on a dense matrix.
struct DenseBfgs {
  // A pair without positive curvature is dropped and does not push an old one out; otherwise the
  // newest six remain.
  void offer(const Values& s, const Values& y) {
    if (dot(s, y) <= 0) {
      ++dropped;
      return;
    }
    pairs.emplace_back(s, y);
    if (pairs.size() > 6) pairs.erase(pairs.begin());
  }

  FullMatrix matrix(int n) {
    if (pairs.empty()) return diagonal_matrix(Values(n, 1));
    const auto& [last_s, last_y] = pairs.back();
    // The newest pair sets the scale of the starting matrix, so a new pair changes the whole
    // product and the updates must be replayed from the oldest.
    FullMatrix b = diagonal_matrix(Values(n, dot(last_y, last_y) / dot(last_s, last_y)));
    for (const auto& [s, y] : pairs) {
      const Values bs = b * s;
      // Damping keeps s·r at 0.2 s·Bs or more, so the matrix stays positive definite. For s·y =
      // 0.1 s·Bs, theta is 0.8/0.9 ≈ 0.889, and s·r = 0.889·0.1 + 0.111·1 = 0.2 times s·Bs.
      const double theta = dot(s, y) < 0.2 * dot(s, bs) ? 0.8 / (1 - dot(s, y) / dot(s, bs)) : 1;
      damped += theta < 1;
      const Values r = combination(theta, y, 1 - theta, bs);
      for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) b(i, j) += r[i] * r[j] / dot(s, r) - bs[i] * bs[j] / dot(s, bs);
      }
    }
    return b;
  }

  std::vector<std::pair<Values, Values>> pairs;
  int dropped = 0;
  int damped = 0;
};

TEST(LimMemQuasiNewtonUpdater, EqualsDenseBfgsOnTheNewestPairs) {
  const ProblemDefinition problem = without_hessian(hs71());
  StartedRun run(problem, {.hessian_limited_memory = true});
  DenseBfgs reference;
  std::mt19937 rng(5);
  for (int iter = 0; iter < 30; ++iter) {
    const Values last_x = run.x();
    const Values x = random_values(rng, 4, 1.5, 4.5);
    const Values y = random_values(rng, 2, 0, 1);
    // The Jacobian holds its two rows one after the other, four entries each. Both gradients of a
    // pair use the new multipliers, so their difference shows only the change in x.
    const auto grad_lag = [&](const Values& at) {
      const Values jac = problem.jac_g(at);
      return combination(
          1, problem.grad_f(at), 1,
          combination(y[0], {jac.begin(), jac.begin() + 4}, y[1], {jac.begin() + 4, jac.end()}));
    };
    reference.offer(combination(1, x, -1, last_x),
                    combination(1, grad_lag(x), -1, grad_lag(last_x)));
    run.set(Part::X, x);
    run.set(Part::Yd, {y[0]});
    run.set(Part::Yc, {y[1]});
    run.update_hessian();
    // A repeated update at the same iterate must add no pair; the reference was offered only one.
    run.update_hessian();

    const Values probe = random_values(rng, 4);
    DenseVector product(4);
    run.data().w->mult_vector(1, DenseVector::from_values(probe), 0, product);
    EXPECT_THAT(read_flat(product), all_near(reference.matrix(4) * probe, 1e-8)) << iter;
  }
  // These counts prove that the random points reached the dropping and damping branches and filled
  // the history.
  EXPECT_GT(reference.dropped, 0);
  EXPECT_GT(reference.damped, 0);
  EXPECT_EQ(reference.pairs.size(), 6U);
}

TEST(CurvatureHistory, TestsTheAngleAndNotTheSize) {
  const auto vector = [](const Values& values) {
    return std::make_shared<DenseVector>(DenseVector::from_values(values));
  };
  struct Case {
    Values y;
    bool bfgs;
    bool sr1;
  };
  // With s = (1, 0), a tiny parallel y is kept, and one almost at right angles is refused by both
  // rules. Only SR1 takes negative curvature.
  for (const Case& c : {Case{{1e-9, 0}, true, true}, Case{{-1, 0}, false, true},
                        Case{{1e-9, 1}, false, false}, Case{{kNaN, 0}, false, false}}) {
    EXPECT_EQ(CurvatureHistory(2, QuasiNewtonRule::Bfgs).try_push(vector({1, 0}), vector(c.y)),
              c.bfgs);
    EXPECT_EQ(CurvatureHistory(2, QuasiNewtonRule::Sr1).try_push(vector({1, 0}), vector(c.y)),
              c.sr1);
  }
}

}  // namespace
}  // namespace velkin::test
