#include "algorithm/infeasibility_verdict.hpp"

#include <gtest/gtest.h>

#include "support/nlp_checks.hpp"

namespace velkin::test {
namespace {

/// min 0 subject to the rows `g` of one variable, each with bounds [lower, upper].
ProblemDefinition rows_of_one(std::function<Values(Point)> g, std::function<Values(Point)> jac,
                              Values lower, Values upper, Values x_l = {}) {
  ProblemDefinition p;
  p.x0 = {0};
  p.x_l = std::move(x_l);
  p.g_l = std::move(lower);
  p.g_u = std::move(upper);
  p.f = [](Point) { return 0.0; };
  p.grad_f = [](Point) { return Values{0}; };
  p.g = std::move(g);
  p.jac_g = std::move(jac);
  return p;
}

/// 1 + x² = 0: the violation is least at 0.
ProblemDefinition bowl() {
  return rows_of_one([](Point x) { return Values{1 + x[0] * x[0]}; },
                     [](Point x) { return Values{2 * x[0]}; }, {0}, {0});
}

/// x + 1 = 0 with x ≥ 0: the bound stops every step that would lessen the violation.
ProblemDefinition row_against_bound() {
  return rows_of_one([](Point x) { return Values{x[0] + 1}; }, [](Point) { return Values{1}; }, {0},
                     {0}, {0});
}

/// x² ≤ 1.
ProblemDefinition disc() {
  return rows_of_one([](Point x) { return Values{x[0] * x[0]}; },
                     [](Point x) { return Values{2 * x[0]}; }, {-kInfinity}, {1});
}

/// x = 0 and (x − 1)/2 = 0: |x| + |x − 1|/2 is least at 0, where the first row is met, and the sum
/// of the squared distances to the two rows, x² + (x − 1)², at ½, where neither is.
ProblemDefinition kink() {
  return rows_of_one(
      [](Point x) {
        return Values{x[0], 0.5 * (x[0] - 1)};
      },
      [](Point) {
        return Values{1, 0.5};
      },
      {0, 0}, {0, 0});
}

/// x ≤ 0 and x ≥ 1: one row given twice, with bounds that miss each other. The violation is 1 on
/// [0, 1] and falls towards it from either side.
ProblemDefinition row_twice() {
  return rows_of_one(
      [](Point x) {
        return Values{x[0], x[0]};
      },
      [](Point) {
        return Values{1, 1};
      },
      {-kInfinity, 1}, {0, kInfinity});
}

/// 2e-7·(x − 1) = 0, with x ≥ lower: a linear row of tiny slope, met at 1.
ProblemDefinition gentle_line(Values lower = {}) {
  return rows_of_one([](Point x) { return Values{2e-7 * (x[0] - 1)}; },
                     [](Point) { return Values{2e-7}; }, {0}, {0}, std::move(lower));
}

/// 1 + 0·x = 0: no step changes the row.
ProblemDefinition flat_row() {
  return rows_of_one([](Point) { return Values{1}; }, [](Point) { return Values{0}; }, {0}, {0});
}

/// 1 − x = 0 with a derivative that is no number.
ProblemDefinition broken_derivative() {
  return rows_of_one([](Point x) { return Values{1 - x[0]}; }, [](Point) { return Values{kNaN}; },
                     {0}, {0});
}

/// The problem with its row `row` multiplied by `factor`, bounds and derivative with it.
ProblemDefinition with_row_times(ProblemDefinition p, int row, double factor) {
  p.g = [g = p.g, row, factor](Point x) {
    Values values = g(x);
    values[row] *= factor;
    return values;
  };
  p.jac_g = [jac = p.jac_g, row, factor](Point x) {
    Values values = jac(x);
    values[row] *= factor;
    return values;
  };
  p.g_l[row] *= factor;
  p.g_u[row] *= factor;
  if (factor < 0) std::swap(p.g_l[row], p.g_u[row]);
  return p;
}

constexpr InfeasibilityTolerances kTolerances{.violation = 1e-10, .stationarity = 1e-6};

TEST(InfeasibilityVerdict, OnlyAStationaryClearViolationIsInfeasibleWhateverTheFactorsOfTheRows) {
  const struct {
    const char* name;
    ProblemDefinition problem;
    double x;
    bool infeasible;
  } cases[] = {
      {"bottom of the bowl", bowl(), 0, true},
      {"near the bottom of the bowl", bowl(), 1e-8, true},
      {"side of the bowl", bowl(), 0.5, false},
      {"against the bound", row_against_bound(), 0, true},
      {"away from the bound", row_against_bound(), 0.5, false},
      {"inside the disc", disc(), 0.5, false},
      {"outside the disc", disc(), 2, false},
      {"least squared distances to the kink", kink(), 0.5, true},
      {"beside the least squared distances to the kink", kink(), 0.6, false},
      {"least absolute values of the kink, without weights", kink(), 0, false},
      {"a gentle line far from where it is met", gentle_line(), 1.5e6, false},
      {"a gentle line held from where it is met by a bound", gentle_line({1.5e6}), 1.5e6, true},
      {"a flat row", flat_row(), 0, true},
      {"a row given twice, where neither copy holds", row_twice(), 0.5, true},
      {"a row given twice, where one copy holds by a little", row_twice(), -1e-5, false},
      {"a derivative that is no number", broken_derivative(), 0, false},
  };
  for (const auto& c : cases) {
    for (int row = 0; row < c.problem.m(); ++row) {
      for (const double factor : {1e-8, 1.0, -1.0, 1e8}) {
        SCOPED_TRACE(testing::Message() << c.name << ", row " << row << " times " << factor);
        const auto nlp = reduce(make_tnlp(with_row_times(c.problem, row, factor)));
        EXPECT_EQ(is_locally_infeasible_at(*nlp, dense({c.x}), kTolerances), c.infeasible);
      }
    }
  }
}

TEST(InfeasibilityVerdict, RowWeightsShowAStationaryAbsoluteViolation) {
  constexpr double kPenalty = 1000;
  const auto nlp = reduce(make_tnlp(kink()));
  const DenseVector none(0);
  // At 0, the subgradient 1·w + ½·(−1) of |x| + |x − 1|/2 vanishes for w = ½ in [−1, 1]. A run
  // that minimised the violation plus other terms hands over weights that those terms have
  // pulled away from ½, by a little or by much; the judge still finds the one that shows it.
  for (const double w : {0.5, 0.5 - 1e-6, 0.0, -0.5, 1.0}) {
    SCOPED_TRACE(w);
    const DenseVector y_c = dense({kPenalty * w, -kPenalty});
    const RowWeights weights{.y_c = y_c, .y_d = none, .penalty = kPenalty};
    const ViolationReport report = violation_report(*nlp, dense({0}), &weights);
    EXPECT_DOUBLE_EQ(report.violation, 0.5);
    EXPECT_LE(report.stationarity, 1e-12);
  }
  // At 0.3 both rows are violated, so their weights are fixed: the ℓ1 rate (1 − ½) / 1 is smaller
  // than that of ½(x² + (x − 1)²), the half sum of the squared distances 0.3 and 0.7, whose slope
  // 0.4 is measured against the larger distance 0.7.
  const DenseVector y_c = dense({0.0, 0.0});
  const RowWeights weights{.y_c = y_c, .y_d = none, .penalty = kPenalty};
  EXPECT_DOUBLE_EQ(violation_report(*nlp, dense({0.3}), &weights).stationarity, 0.5);
  EXPECT_NEAR(violation_report(*nlp, dense({0.3})).stationarity, 0.4 / 0.7, 1e-12);
}

TEST(InfeasibilityVerdict, ACopyThatHoldsByALittleStillLetsTheViolationFall) {
  // The weights of a run that met the first copy: 1 on it cancels the slope of the second, so the
  // method's own measure is stationary wherever the first copy holds. A step of up to -x still
  // lessens the violation 1 - x, by -x, before the first copy stops it.
  constexpr double kPenalty = 1000;
  const auto nlp = reduce(make_tnlp(row_twice()));
  const DenseVector none(0);
  const DenseVector y_d = dense({kPenalty, -kPenalty});
  const RowWeights weights{.y_c = none, .y_d = y_d, .penalty = kPenalty};
  for (const auto& [x, infeasible] : {std::pair{-1e-5, false}, {-1e-9, true}, {0.0, true}}) {
    SCOPED_TRACE(x);
    const ViolationReport report = violation_report(*nlp, dense({x}), &weights);
    EXPECT_LE(report.stationarity, 1e-12);
    // Any bound on the fall is at least the fall itself.
    EXPECT_GE(report.fall, -x / (1 - x) * (1 - 1e-12));
    EXPECT_EQ(is_locally_infeasible_at(*nlp, dense({x}), kTolerances, &weights), infeasible);
  }
}

}  // namespace
}  // namespace velkin::test
