/*
 * Checks the restoration problem, which adds relaxations n and p to the constraints of an outer
 * problem, and the closed form for n and p. Values, derivatives and bounds are taken from a
 * RestoProblem; the closed form is tested alone against its optimality conditions.
 */
#include "resto_problem.hpp"
#include "restoration/relaxation.hpp"

namespace velkin::test {
namespace {

using testing::ElementsAre;

TEST(RestoNlp, DerivativesMatchCentralDifferences) {
  for (const ProblemDefinition& problem : {mixed_problem(), jamming_problem(), rosenbrock()}) {
    RestoProblem resto(problem);
    DerivativeCheck(*resto.nlp).expect_match_at(*resto.x);
  }
}

TEST(RestoNlp, ChargesTheRelaxationsAndTheRelativeDistance) {
  RestoProblem resto(jamming_problem());  // The reference point is (−3, 1, 1).
  write_flat(*resto.x, Values{3, 1, 2, /* n_c */ 1, 2, /* p_c */ 4, 8});
  DenseVector c(2);
  resto.nlp->eval_c(*resto.x, c);
  // Each residual is c(x) + n − p.
  EXPECT_THAT(c.values_copy(), ElementsAre(9 + 1 - 4, 0 + 2 - 8));
  // This is rho 10 times the sum of n and p, plus ½ · eta 3 · √mu 0.5 times the squared distance,
  // where x₁ counts relative to |−3|: (6/3)² = 4.
  EXPECT_DOUBLE_EQ(resto.nlp->eval_f(*resto.x), 10 * 15 + 0.5 * 3 * 0.5 * (4 + 1));
  resto.data.mu = 0;
  EXPECT_DOUBLE_EQ(resto.nlp->eval_f(*resto.x), 10 * 15);
}

TEST(RestoNlp, KeepsTheOuterBoundsAndHoldsTheRelaxationsAboveZero) {
  RestoProblem resto(mixed_problem());
  const auto expanded = [&](const Matrix& expansion, const Vector& bounds) {
    const auto shifted = bounds.make_new_copy();
    // The shift tells a bound of zero, which becomes 100, from a missing bound, which stays 0.
    shifted->add_scalar(100);
    expansion.mult_vector(1, *shifted, 0, *resto.x);
    return read_flat(*resto.x);
  };
  EXPECT_THAT(expanded(*resto.nlp->px_l(), *resto.nlp->x_l()),
              ElementsAre(100.1, 0, 97, 0, 100, 100, 100, 100, 100, 100, 100, 100));
  EXPECT_THAT(expanded(*resto.nlp->px_u(), *resto.nlp->x_u()),
              ElementsAre(104, 106, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(Relaxation, IsOnTheCentralPathForResidualsOfAnySize) {
  constexpr double kRho = 1000;
  for (const double mu : {1e-9, 1.0, 1e12}) {
    // 1e200 overflows when squared, so a plain quadratic formula would fail here.
    for (const double residual : {0.0, 1e-12, -1.0, 1e5, -1e5, 1e200}) {
      SCOPED_TRACE(testing::Message() << "mu " << mu << ", residual " << residual);
      const auto [n, p] = resto_relaxation_closed_form(residual, mu, kRho);
      EXPECT_GT(std::min(n, p), 0);
      // The tolerance follows n + p because a small difference of two large numbers loses digits.
      EXPECT_NEAR(p - n, residual, 4 * kEpsilon * (n + p));
      EXPECT_NEAR(mu / n + mu / p, 2 * kRho, 1e-11);
    }
  }
  // At mu = 0 the closed form reduces to n = max(−residual, 0). The loop can't cover this, because
  // mu / n could be 0 / 0.
  EXPECT_EQ(resto_relaxation_closed_form(0, 0, kRho).n, 0);
  EXPECT_EQ(resto_relaxation_closed_form(-2, 0, kRho).n, 2);
}

}  // namespace
}  // namespace velkin::test
