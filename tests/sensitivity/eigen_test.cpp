/*
 * Checks a Jacobi eigenvalue solver by its defining properties: ascending values, orthonormal
 * vectors, and a product of the two that gives back the matrix.
 */
#include "sensitivity/eigen.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <random>

#include "common/numeric.hpp"

namespace velkin {
namespace {

TEST(JacobiEigen, ReproducesTheSymmetricPartFromOrthonormalVectors) {
  std::mt19937 random(1);
  for (const std::size_t n : {0, 1, 2, 25}) {
    std::vector<double> a(n * n);
    for (double& entry : a) entry = std::uniform_real_distribution(-1.0, 1.0)(random);

    const auto [values, v] = jacobi_eigen(a, n);

    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        double identity = 0.0;
        double product = 0.0;
        for (std::size_t h = 0; h < n; ++h) {
          // Vector h fills v from h · n on.
          identity += v[h * n + i] * v[h * n + j];
          product += v[h * n + i] * values[h] * v[h * n + j];
        }
        EXPECT_NEAR(identity, i == j, 1e-13);
        // The random input is not symmetric; the solver answers for the mean of it and its
        // transpose.
        EXPECT_NEAR(product, (a[j * n + i] + a[i * n + j]) / 2, 1e-12);
      }
    }
  }
}

TEST(JacobiEigen, SortsNaNLast) {
  // NaN compares false with everything, so a plain sort would have no valid order.
  const std::vector<double> diagonal = {3, 0, 0, 0, kNaN, 0, 0, 0, 1};
  EXPECT_THAT(jacobi_eigen(diagonal, 3).values, testing::ElementsAre(1, 3, testing::IsNan()));
}

}  // namespace
}  // namespace velkin
