/*
 * Compares the search directions of an interior-point step with a dense solution of the same
 * primal-dual system. DenseSystem writes the residual and the matrix straight from the problem's
 * functions, while the run computes its directions by its own route. The order matters: the run
 * moves to a point, the dense system then copies that point, and newton_step comes after the
 * direction, because it reads the regularisation left by the latest solve.
 */
#include <gmock/gmock.h>

#include <numeric>

#include "started_run.hpp"
#include "support/dense_algebra.hpp"

namespace velkin::test {
namespace {

constexpr double kDamping = 1e-5;

/// Hock-Schittkowski 71 with a variable of each kind: boxed, bounded above, bounded below, free.
ProblemDefinition problem_with_every_bound(double inequality_upper) {
  ProblemDefinition p = hs71();
  p.x_l = {1, -kInfinity, 1, -kInfinity};
  p.x_u = {5, 5, kInfinity, kInfinity};
  p.g_u[0] = inequality_upper;
  return p;
}

/// The full primal-dual system of that problem, written from the problem's own functions. The
/// unknowns are x (0 to 3), s, y_c, y_d and then one multiplier for each bound.
class DenseSystem {
 public:
  static constexpr int kS = 4, kYc = 5, kYd = 6, kFirstBound = 7;

  // `problem_` and `data_` refer into the run, which must outlive this object; `point_` is a copy
  // and does not follow later moves.
  explicit DenseSystem(StartedRun& run)
      : problem_(run.tnlp->problem), data_(run.data()), point_(stacked(*run.data().curr)) {
    // This order fixes the rows from kFirstBound on and must match that of the stacked bound
    // multipliers: lower bounds of x, upper bounds of x, then s. The upper bound of s gets a row
    // only if it is finite; without it the lower one counts as one-sided.
    bounds_ = {{0, 1, 1, false}, {2, 1, 1, true}, {0, -1, 5, false}, {1, -1, 5, true}};
    const double upper = problem_.g_u[0];
    bounds_.push_back({kS, 1, 25, upper == kInfinity});
    if (upper < kInfinity) bounds_.push_back({kS, -1, upper, false});
  }

  /// The optimality conditions of the barrier problem.
  [[nodiscard]] Values residual(double mu) const {
    Values r = problem_.grad_f(x());
    const Values g = problem_.g(x());
    const Values jac = problem_.jac_g(x());
    // Row 0 of the Jacobian is the inequality, paired with y_d, and row 1 the equality, paired
    // with y_c.
    for (int j = 0; j < 4; ++j) r[j] += jac[j] * point_[kYd] + jac[4 + j] * point_[kYc];
    r.insert(r.end(), {-point_[kYd], g[1] - 40, g[0] - point_[kS]});
    for (const Bound& bound : bounds_) {
      // The residual grows by one entry per bound, so its size, 7 at first, is also the index of
      // this bound's multiplier.
      const double z = point_[r.size()];
      // Damping touches just the variables with a single bound, and it scales with mu, so
      // residual(0) is free of it.
      r[bound.primal] += bound.sign * ((bound.one_sided ? kDamping * mu : 0.0) - z);
      r.push_back(slack(bound) * z - mu);
    }
    return r;
  }

  [[nodiscard]] Values with_corrector(Values r, const Values& affine) const {
    int row = kFirstBound;
    for (const Bound& bound : bounds_) {
      // A step dx changes the slack by sign·dx, so slack·z gains this second-order product, which
      // the linearised row leaves out.
      r[row] += bound.sign * affine[bound.primal] * affine[row];
      ++row;
    }
    return r;
  }

  /// −M⁻¹·r, with the regularisation that the solver chose.
  [[nodiscard]] Values newton_step(Values r) const {
    for (double& entry : r) entry = -entry;
    return solve_dense(matrix(), r);
  }

  [[nodiscard]] double average_complementarity() const {
    const Values r = residual(0.0);
    return std::accumulate(r.begin() + kFirstBound, r.end(), 0.0) / bounds_.size();
  }

 private:
  struct Bound {
    int primal;
    double sign;
    double value;
    bool one_sided;
  };

  [[nodiscard]] Point x() const { return Point(point_).first(4); }
  [[nodiscard]] double slack(const Bound& b) const { return b.sign * (point_[b.primal] - b.value); }

  [[nodiscard]] FullMatrix matrix() const {
    FullMatrix m(point_.size(), point_.size());
    const Values hessian = problem_.hessian(x(), Values{point_[kYd], point_[kYc]}, 1.0);
    const Values jac = problem_.jac_g(x());
    for (int i = 0, next = 0; i < 4; ++i) {
      // The Hessian arrives as a packed lower triangle, row by row, so entry (2, 1) is number 4.
      // δx may be added only after this loop has assigned the diagonal; later rows do not write to
      // it again.
      for (int j = 0; j <= i; ++j) m(i, j) = m(j, i) = hessian[next++];
      m(i, i) += data_.pd_delta_x;
      m(kYd, i) = m(i, kYd) = jac[i];
      m(kYc, i) = m(i, kYc) = jac[4 + i];
    }
    m(kS, kS) = data_.pd_delta_s;
    m(kS, kYd) = m(kYd, kS) = -1;
    m(kYc, kYc) = -data_.pd_delta_c;
    m(kYd, kYd) = -data_.pd_delta_d;
    int row = kFirstBound;
    for (const Bound& bound : bounds_) {
      m(bound.primal, row) = -bound.sign;
      // This row is slack·z = mu made linear: z·sign·dx + slack·dz.
      m(row, bound.primal) = bound.sign * point_[row];
      m(row, row) = slack(bound);
      ++row;
    }
    return m;
  }

  const ProblemDefinition& problem_;
  const RunelData& data_;
  Values point_;
  std::vector<Bound> bounds_;
};

// The point lies strictly inside its bounds and the bound multipliers are positive, as an interior
// point needs. `y_c` sets the curvature: in the test below 5 needs no regularisation and -9 does.
// The Hessian depends on the values set here, so it is refreshed last.
void move_to_generic_point(StartedRun& run, double y_c) {
  std::mt19937 rng(7);
  run.set(Part::X, {1.5, 4, 3, 2});
  run.set(Part::S, {30});
  run.set(Part::Yc, {y_c});
  run.set(Part::Yd, {-0.1});
  for (const BoundFamily& family : kBoundFamilies) {
    run.set(family.multiplier, random_values(rng, run.get(family.multiplier).size(), 0.5, 2));
  }
  run.update_hessian();
}

auto is_step(const Values& expected) { return all_near(expected, 1e-9); }

TEST(PdSearchDirCalc, AllFourDirectionsSolveTheFullSystem) {
  struct Case {
    double inequality_upper;
    double y_c;
    bool regularized;
  };
  for (const Case& c : {Case{100, 5, false}, Case{kInfinity, 5, false}, Case{100, -9, true}}) {
    SCOPED_TRACE(testing::Message() << c.inequality_upper << " " << c.y_c);
    StartedRun run(problem_with_every_bound(c.inequality_upper));
    RunelData& data = run.data();
    // So that the direction under test starts from that of another system.
    ASSERT_TRUE(run.directions().compute_search_direction(data, run.cq()));
    move_to_generic_point(run, c.y_c);
    const DenseSystem dense(run);

    ASSERT_TRUE(run.directions().compute_search_direction(data, run.cq()));
    EXPECT_EQ(data.pd_delta_x > 0, c.regularized);
    EXPECT_THAT(stacked(*data.delta), is_step(dense.newton_step(dense.residual(data.mu))));

    Values corrected = dense.residual(data.mu);
    // The second-order correction replaces the two constraint residuals and keeps the other rows.
    corrected[DenseSystem::kYc] = 0.3;
    corrected[DenseSystem::kYd] = -0.7;
    const auto soc = run.directions().compute_soc_step(data, run.cq(), DenseVector::filled(1, 0.3),
                                                       DenseVector::filled(1, -0.7));
    EXPECT_THAT(stacked(soc.value()), is_step(dense.newton_step(corrected)));

    ASSERT_TRUE(run.directions().compute_affine_direction(data, run.cq()));
    EXPECT_THAT(stacked(*data.delta_aff), is_step(dense.newton_step(dense.residual(0))));

    ASSERT_TRUE(run.directions().compute_centering_direction(data, run.cq()));
    // The right-hand side is linear in mu, so the affine step, with mu = 0, plus the centering
    // step must equal one Newton step towards the average complementarity.
    IteratesVectorMut both = data.delta_aff->make_new_copy();
    both.axpy(1.0, *data.delta_cen);
    EXPECT_THAT(stacked(both),
                is_step(dense.newton_step(dense.residual(dense.average_complementarity()))));
  }
}

TEST(PdSearchDirCalc, AStepFromThePreviousOneSolvesTheRegularisedSystemOfItsOwnIterate) {
  // W = diag(1, h), with h chosen for each iterate.
  double h = -1e-3;
  ProblemDefinition saddle;
  // The start is off zero along x₂, so the first step has a component there that could leak into
  // the next solve.
  saddle.x0 = {0, 9e-3};
  saddle.f = [&h](Point x) { return 0.5 * (x[0] * x[0] + h * x[1] * x[1]); };
  saddle.grad_f = [&h](Point x) { return Values{x[0], h * x[1]}; };
  saddle.hessian = [&h](Point, Point, double factor) { return Values{factor, 0, factor * h}; };
  StartedRun run(saddle);
  RunelData& data = run.data();
  ASSERT_TRUE(run.directions().compute_search_direction(data, run.cq()));
  const double first_delta = data.pd_delta_x;
  ASSERT_GT(first_delta, 0);

  // The next matrix needs less regularisation, and is as good as singular along x₂ with it.
  h = 1e-12 - first_delta / 3;
  // With a third of the last δ, h + δ is about 1e-12, so an error along x₂ is magnified by about
  // 1e12 and a remnant of the first step would show. The gradient here is (1, 0), so the right
  // step has no x₂ part.
  run.set(Part::X, {1, 0});
  run.update_hessian();
  ASSERT_TRUE(run.directions().compute_search_direction(data, run.cq()));
  ASSERT_NE(data.pd_delta_x, first_delta);
  const double delta = data.pd_delta_x;
  const FullMatrix regularised = diagonal_matrix({1 + delta, h + delta});
  EXPECT_THAT(stacked(*data.delta), is_step(solve_dense(regularised, {-1, 0})));
}

TEST(PdSearchDirCalc, TheCorrectorNeedsTheAffineDirectionOfThisIterate) {
  StartedRun run(problem_with_every_bound(100), {.mehrotra_algorithm = true});
  RunelData& data = run.data();
  ASSERT_TRUE(run.directions().compute_search_direction(data, run.cq()));
  ASSERT_TRUE(run.directions().compute_affine_direction(data, run.cq()));
  // After this move the stored affine direction belongs to the old iterate, so the next step must
  // ignore it and match the uncorrected system.
  move_to_generic_point(run, 5);
  const DenseSystem dense(run);

  ASSERT_TRUE(run.directions().compute_search_direction(data, run.cq()));
  EXPECT_THAT(stacked(*data.delta), is_step(dense.newton_step(dense.residual(data.mu))));

  ASSERT_TRUE(run.directions().compute_affine_direction(data, run.cq()));
  ASSERT_TRUE(run.directions().compute_search_direction(data, run.cq()));
  const Values rhs = dense.with_corrector(dense.residual(data.mu), stacked(*data.delta_aff));
  EXPECT_THAT(stacked(*data.delta), is_step(dense.newton_step(rhs)));
}

TEST(PdSearchDirCalc, ADirectionThatIsNotFiniteIsAFailureAndIsNotStored) {
  StartedRun run(parabola(1));
  ASSERT_TRUE(run.directions().compute_search_direction(run.data(), run.cq()));
  run.tnlp->problem.grad_f = [](Point) { return Values{kNaN}; };
  // A new x calls for a fresh gradient, which is now NaN; the failed calls must leave the first
  // step of -1 in place.
  run.set(Part::X, {2});

  EXPECT_FALSE(run.directions().compute_search_direction(run.data(), run.cq()));
  EXPECT_FALSE(run.directions().compute_affine_direction(run.data(), run.cq()));
  EXPECT_THAT(stacked(*run.data().delta), is_step({-1}));
  EXPECT_FALSE(run.data().delta_aff);
}

}  // namespace
}  // namespace velkin::test
