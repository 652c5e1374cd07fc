/*
 * Checks the derivatives that a `RunelNlp` reports by differencing the functions they belong to.
 * `DerivativeCheck` moves one coordinate of the point at a time, evaluates on both sides and
 * compares the slope with the matching column of each derivative. The objective, `c` and `d` are
 * differenced directly, while the Hessian is compared with differences of a Lagrangian gradient
 * built from the first derivatives. An error in a Jacobian can therefore show up in the Lagrangian
 * comparison too.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "linalg/dense_vector.hpp"
#include "linalg/flat.hpp"
#include "nlp/orig_runel_nlp.hpp"
#include "support/lambda_tnlp.hpp"

namespace velkin::test {

/// The problem in the methods' form, neither relaxed nor scaled. Throws if it is refused.
[[nodiscard]] inline std::shared_ptr<OrigRunelNlp> reduce(std::shared_ptr<TNLP> tnlp,
                                                          const BoundRules& rules = {}) {
  return *OrigRunelNlp::create(*TNLPAdapter::create(std::move(tnlp), rules));
}

[[nodiscard]] inline DenseVector dense(const Values& values) {
  return DenseVector::from_values(values);
}

/// The first and second derivatives of a `RunelNlp` against central differences of its values.
class DerivativeCheck {
 public:
  explicit DerivativeCheck(RunelNlp& nlp) : nlp_(nlp), y_c_(nlp.n_c()), y_d_(nlp.n_d()) {
    double next = 0.3;
    for (DenseVector* y : {&y_c_, &y_d_}) {
      // Gives −0.42, 0.588, −0.8232 and so on, carrying on from `y_c_` into `y_d_`. No two
      // multipliers are equal, so constraints that trade places in the Hessian change the result.
      for (double& multiplier : y->values_mut()) multiplier = next *= -1.4;
    }
  }

  void expect_match_at(const Vector& x) {
    const Values gradient = grad_f(x);
    for (int j = 0; j < x.dim(); ++j) {
      SCOPED_TRACE(testing::Message() << "column " << j);
      expect_slope("f", {gradient[j]}, x, j, [&](const Vector& p) { return f(p); });
      // `y_c_` serves only as a shape here, for a result with one entry per row of `c`; its values
      // matter only in the Lagrangian.
      expect_slope("c", column(*nlp_.eval_jac_c(x), x, j, y_c_), x, j,
                   [&](const Vector& p) { return evaluate(&RunelNlp::eval_c, p, y_c_); });
      expect_slope("d", column(*nlp_.eval_jac_d(x), x, j, y_d_), x, j,
                   [&](const Vector& p) { return evaluate(&RunelNlp::eval_d, p, y_d_); });
      expect_slope("Lagrangian", column(*nlp_.eval_h(x, y_c_, y_d_, kObjFactor), x, j, x), x, j,
                   [&](const Vector& p) { return grad_lagrangian(p); });
    }
  }

 private:
  static constexpr double kObjFactor = 0.7;
  static constexpr double kStep = 1e-5;

  static std::unique_ptr<Vector> shaped_like(const Vector& shape, const Values& values) {
    auto v = shape.make_new();
    write_flat(*v, values);
    return v;
  }

  // Reads column j through the product with the j-th unit vector, which needs no knowledge of how
  // the matrix is stored.
  static Values column(const Matrix& matrix, const Vector& x, int j, const Vector& result_shape) {
    Values unit(x.dim());
    unit[j] = 1;
    const auto product = result_shape.make_new();
    matrix.mult_vector(1, *shaped_like(x, unit), 0, *product);
    return read_flat(*product);
  }

  template <class Function>
  static void expect_slope(const char* name, const Values& derivative, const Vector& x, int j,
                           Function function) {
    const auto moved_by = [&](double step) {
      Values point = read_flat(x);
      point[j] += step;
      return function(*shaped_like(x, point));
    };
    const Values ahead = moved_by(kStep);
    const Values behind = moved_by(-kStep);
    // A failed assertion leaves only this function, so the remaining comparisons still run. It
    // also keeps the loop below within `derivative`.
    ASSERT_EQ(derivative.size(), ahead.size()) << name;
    for (std::size_t i = 0; i < ahead.size(); ++i) {
      const double slope = (ahead[i] - behind[i]) / (2 * kStep);
      // The tolerance is absolute near zero and relative for large slopes: 1e-6 at slope 0, about
      // 0.008 at slope 8000. A NaN fails.
      EXPECT_NEAR(derivative[i], slope, 1e-6 * (1 + std::abs(slope))) << name << " row " << i;
    }
  }

  Values evaluate(void (RunelNlp::*function)(const Vector&, Vector&), const Vector& x,
                  const Vector& result_shape) {
    const auto result = result_shape.make_new();
    (nlp_.*function)(x, *result);
    return read_flat(*result);
  }

  Values f(const Vector& x) { return {nlp_.eval_f(x)}; }
  Values grad_f(const Vector& x) { return evaluate(&RunelNlp::eval_grad_f, x, x); }

  Values grad_lagrangian(const Vector& x) {
    const auto gradient = shaped_like(x, grad_f(x));
    // The factor on the old content scales ∇f by `kObjFactor`, so this product must come first and
    // the next one must keep the sum with factor 1. An entry 2 of ∇f and −1.26 from the product
    // give 0.7·2 − 1.26 = 0.14.
    nlp_.eval_jac_c(x)->trans_mult_vector(1, y_c_, kObjFactor, *gradient);
    nlp_.eval_jac_d(x)->trans_mult_vector(1, y_d_, 1, *gradient);
    return read_flat(*gradient);
  }

  // Held by reference, so the problem must outlive the check.
  RunelNlp& nlp_;
  DenseVector y_c_;
  DenseVector y_d_;
};

}  // namespace velkin::test
