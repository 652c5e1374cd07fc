/*
 * Checks full and limited-memory quasi-Newton Hessians through products with chosen vectors, so
 * that the tests do not depend on how the matrices are built up.
 */
#include "sqp/quasi_newton.hpp"

#include <gmock/gmock.h>

#include "qp/qp_problem.hpp"

namespace velkin {
namespace {

using Values = std::vector<double>;

void expect_product(const QuasiNewtonHessian& b, const Values& s, const Values& expected) {
  EXPECT_THAT(sym_mat_vec(*b.hessian_triplets(), s),
              testing::Pointwise(testing::DoubleNear(1e-12), expected));
}

TEST(QuasiNewton, StartsAsTheIdentityAndMatchesTheLastPair) {
  BFGS full(3);
  LBFGS limited(3, 2);
  for (QuasiNewtonHessian* b : std::initializer_list<QuasiNewtonHessian*>{&full, &limited}) {
    expect_product(*b, {1, 2, 3}, {1, 2, 3});
    // B · s = y must hold for the newest pair; three pairs overrun the limited memory of 2.
    for (const SecantPair& pair :
         {SecantPair{{1, 0, 1}, {3, 1, 2}}, SecantPair{{0, 2, 1}, {2, 7, 4}},
          SecantPair{{1, -1, 0}, {2, -2, 1}}}) {
      b->update(pair);
      b->update({{0, 0, 0}, {1, 1, 1}});  // No step, and so no news.
      expect_product(*b, pair.s, pair.y);
    }
  }
}

TEST(QuasiNewton, DampingKeepsAFifthOfTheCurvature) {
  BFGS b(2);
  // Here sᵀBs = 1 and sᵀy = −3, so y is blended to 0.2 · (−3) + 0.8 · 1 = 0.2.
  b.update({{1, 0}, {-3, 0}});
  expect_product(b, {1, 1}, {0.2, 1});
}

TEST(QuasiNewton, LimitedMemoryForgetsOldPairsAndScalesByTheNewest) {
  LBFGS b(2, 1);
  b.update({{1, 0}, {9, 0}});
  // Only this pair is left: the scale is 4 for both axes, and the earlier 9 is gone.
  b.update({{0, 1}, {0, 4}});
  expect_product(b, {1, 1}, {4, 4});
}

TEST(QuasiNewton, KnowsWhatIsTooLarge) {
  EXPECT_TRUE(QuasiNewtonHessian::fits(1000));
  // A lower triangle of this order has 2,147,516,416 entries, more than a 32-bit int can count.
  EXPECT_FALSE(QuasiNewtonHessian::fits(65536));
  EXPECT_FALSE(QuasiNewtonHessian::fits(std::numeric_limits<int>::max()));
}

}  // namespace
}  // namespace velkin
