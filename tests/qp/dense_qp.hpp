/*
 * Lets tests write a quadratic program as plain dense arrays, solve it and check the answer. The
 * dense data is turned into sparse triplets for the solver, while the checks work on the dense
 * arrays directly, so a mistake in the conversion shows up as a violated condition. Every solve
 * makes its own linear solver, so no factorization carries over from one call to the next.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "common/numeric.hpp"
#include "qp/qp_solver.hpp"
#include "tivak-adapter/tivak_factory.hpp"

namespace velkin::test {

using Values = std::vector<double>;
using Rows = std::vector<Values>;

/// With companions, as the SQP method makes it.
inline QpFactor tivak_qp_factor() {
  // Three spare backends besides the main one; ownership of them all moves into the returned
  // factor.
  std::vector<std::unique_ptr<SparseSymLinearSolverInterface>> spares;
  for (int k = 0; k < 3; ++k) spares.push_back(tivak_factory()(true));
  return QpFactor(tivak_factory()(true), std::move(spares));
}

/// A QP in dense arrays. Bounds that are left out are absent.
struct DenseQp {
  // Both triangles must be filled in symmetrically: view() passes on only the upper one, while the
  // optimality checks multiply by whole rows.
  Rows h{};
  Values g{};
  Rows a{};
  // One entry of bl and bu is needed for each row of a, since the checks index them by row.
  Values bl{};
  Values bu{};
  // Sized from g when the object is built, so g has to be declared above. Code that sets g later,
  // as a default-constructed problem needs, must assign xl and xu itself.
  Values xl = Values(g.size(), -kAbsentBound);
  Values xu = Values(g.size(), kAbsentBound);

  [[nodiscard]] int n() const { return static_cast<int>(g.size()); }
  [[nodiscard]] int m() const { return static_cast<int>(a.size()); }

  [[nodiscard]] QpProblem view() const {
    const Nonzeros upper = nonzeros(h, true);
    const Nonzeros rows = nonzeros(a, false);
    return {n(),
            m(),
            std::make_shared<SymTMatrix>(SymTMatrixSpace::create(n(), upper.rows, upper.cols),
                                         upper.values),
            g,
            std::make_shared<GenTMatrix>(GenTMatrixSpace::create(m(), n(), rows.rows, rows.cols),
                                         rows.values),
            bl,
            bu,
            xl,
            xu};
  }

  /// Throws, as `Expected` does, if the solve fails.
  [[nodiscard]] QpResult solve(const QpOptions& options = {}) const {
    QpFactor factor = tivak_qp_factor();
    return value_of(solve_qp(factor, view(), options));
  }

  [[nodiscard]] QpResult solve_from(const WorkingSet& guess, const QpOptions& options = {}) const {
    QpFactor factor = tivak_qp_factor();
    return value_of(solve_qp_from_working_set(factor, view(), guess, options));
  }

  /// An optimal status, and feasibility, stationarity, signs and complementarity for this very
  /// problem, with x of the order of `scale`.
  void expect_kkt_point(const QpResult& result, double scale = 1.0) const {
    // A failed ASSERT leaves this function, so the conditions are not examined for a result with
    // another status.
    ASSERT_EQ(to_string(result.status), "optimal");
    expect_kkt_conditions(result, scale);
  }

  /// The conditions alone, whatever the status says.
  void expect_kkt_conditions(const QpResult& result, double scale = 1.0) const {
    const double tolerance = 1e-7 * scale;
    // `pull` is positive at a lower bound.
    const auto expect_within = [&](double lower, double value, double upper, double pull) {
      EXPECT_LE(std::max(lower - value, value - upper), tolerance);
      // Either the multiplier or the gap to the bound its sign points to must vanish. With bounds
      // 0 and 1, value 0.5 and pull 2 the smaller is 0.5, which fails; at value 0 it passes. A
      // multiplier of the wrong sign fails because it is measured against the far bound.
      EXPECT_LE(std::min(std::abs(pull), pull > 0 ? value - lower : upper - value), tolerance);
    };

    Values residual = g;
    for (int j = 0; j < m(); ++j) {
      // Stationarity reads g + Hx + Aᵀλ - z = 0, so λ is negative at a lower bound where z is
      // positive, and is negated here.
      expect_within(bl[j], dot(a[j], result.x), bu[j], -result.lambda[j]);
      for (int i = 0; i < n(); ++i) residual[i] += a[j][i] * result.lambda[j];
    }
    for (int i = 0; i < n(); ++i) {
      expect_within(xl[i], result.x[i], xu[i], result.z[i]);
      // The row terms were all added by the loop above, so the residual is complete only at this
      // point.
      residual[i] += dot(h[i], result.x) - result.z[i];
      EXPECT_NEAR(residual[i], 0.0, tolerance);
    }
  }

  /// The problem with H + delta·I in place of H.
  [[nodiscard]] DenseQp shifted(double delta) const {
    DenseQp copy = *this;
    for (int i = 0; i < n(); ++i) copy.h[i][i] += delta;
    return copy;
  }

  static double dot(const Values& u, const Values& v) {
    double sum = 0.0;
    // The first argument sets the length, and the second must be at least as long.
    for (std::size_t i = 0; i < u.size(); ++i) sum += u[i] * v[i];
    return sum;
  }

 private:
  struct Nonzeros {
    std::vector<int> rows;
    std::vector<int> cols;
    Values values;
  };

  static Nonzeros nonzeros(const Rows& matrix, bool upper_only) {
    Nonzeros found;
    for (int i = 0; i < std::ssize(matrix); ++i) {
      // Starting at the diagonal drops the lower triangle: {{4, 1}, {1, 3}} gives the entries
      // (1,1), (1,2) and (2,2).
      for (int k = upper_only ? i : 0; k < std::ssize(matrix[i]); ++k) {
        if (matrix[i][k] == 0.0) continue;
        // The triplet matrices count rows and columns from 1.
        found.rows.push_back(i + 1);
        found.cols.push_back(k + 1);
        found.values.push_back(matrix[i][k]);
      }
    }
    return found;
  }

  static QpResult value_of(QpExpected<QpResult> result) {
    if (!result) fail("{}", to_string(result.error()));
    return *std::move(result);
  }
};

inline Rows diagonal(int n, double value) {
  Rows matrix(n, Values(n));
  // Every row has full length even when `value` is 0, so callers can add to any entry afterwards.
  for (int i = 0; i < n; ++i) matrix[i][i] = value;
  return matrix;
}

}  // namespace velkin::test
