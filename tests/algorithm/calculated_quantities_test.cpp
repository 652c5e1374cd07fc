/*
 * Checks the quantities that are calculated from the current and trial iterates: their values,
 * their caching and how they treat NaN. The fixture holds one small problem with every kind of
 * bound and an iterate whose slacks and products are small whole numbers. `cq` reads the iterates
 * through `data`, so the tests replace parts of `data` and ask `cq` again. The last test stands
 * apart and covers the clamping of multipliers against their slacks.
 */
#include "algorithm/calculated_quantities.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "algorithm/multiplier_safeguard.hpp"
#include "algorithm/runel_data.hpp"
#include "common/error.hpp"
#include "linalg/compound_vector.hpp"
#include "linalg/flat.hpp"
#include "nlp/orig_runel_nlp.hpp"
#include "support/nlp_problems.hpp"

namespace velkin::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Pointwise;

VectorPtr dense(const Values& values) {
  return std::make_shared<DenseVector>(DenseVector::from_values(values));
}

/// min a² + b·c subject to a + b + c = 1, a·b ≥ 0, −1 ≤ c ≤ 4 as a row; a ≥ 0, 0 ≤ b ≤ 5, c ≤ 7.
ProblemDefinition every_kind_of_bound() {
  ProblemDefinition p;
  p.x0 = {1, 2, 3};
  p.x_l = {0, 0, -kInfinity};
  p.x_u = {kInfinity, 5, 7};
  p.g_l = {1, 0, -1};
  p.g_u = {1, kInfinity, 4};
  p.f = [](Point x) { return x[0] * x[0] + x[1] * x[2]; };
  p.grad_f = [](Point x) { return Values{2 * x[0], x[2], x[1]}; };
  p.g = [](Point x) { return Values{x[0] + x[1] + x[2], x[0] * x[1], x[2]}; };
  p.jac_g = [](Point x) { return Values{1, 1, 1, x[1], x[0], 0, 0, 0, 1}; };
  // The lower triangle by rows. Only the row a·b is curved, so the other two multipliers do not
  // appear.
  p.hessian = [](Point, Point y, double s) { return Values{2 * s, y[1], 0, 0, s, 0}; };
  return p;
}

/// At x = (1, 2, 3), s = (1, 2) the slacks are (1, 2), (3, 4), (1, 3), (2), and their products with
/// the multipliers (1, 4), (9, 16), (5, 18), (14).
class CalculatedQuantities : public testing::Test {
 protected:
  // The parts are x, s, y_c, y_d and then the multipliers of the lower and upper bounds of x and
  // of s. `cq` exists before this body runs, so it must not rely on the iterate it was created
  // with.
  CalculatedQuantities() {
    data.curr = IteratesVector{{dense({1, 2, 3}), dense({1, 2}), dense({2}), dense({-1, 3}),
                                dense({1, 2}), dense({3, 4}), dense({5, 6}), dense({7})}};
  }

  void step_to_trial(double alpha) {
    data.trial = make_trial_iterate(*data.curr, delta, alpha, alpha, alpha);
  }

  std::shared_ptr<LambdaTnlp> tnlp = make_tnlp(every_kind_of_bound());
  std::shared_ptr<OrigRunelNlp> nlp = *OrigRunelNlp::create(*TNLPAdapter::create(tnlp));
  RunelData data;
  RunelCalculatedQuantities cq{data, *nlp};
  const IteratesVector delta{{dense({-2, 1, 0.5}), dense({1, 0.5}), dense({1}), dense({1, 1}),
                              dense({1, -8}), dense({0, 1}), dense({-1, 2}), dense({-7})}};
};

TEST_F(CalculatedQuantities, MeasuresMatchValuesWorkedOutByHand) {
  // ∇f = (2, 3, 2), Jᵀy = (0, 1, 5), z_u − z_l = (−1, 1, 4).
  EXPECT_THAT(read_flat(*cq.curr_grad_lag_x()), ElementsAre(1, 5, 11));
  // These are −y_d − v_l + v_u: 1 − 5 = −4 and −3 − 6 + 7 = −2.
  EXPECT_THAT(read_flat(*cq.curr_grad_lag_s()), ElementsAre(-4, -2));
  // Each entry sums multiplier over slack for the bounds of that variable. For b that is 2/2 + 3/3
  // = 2.
  EXPECT_THAT(read_flat(*cq.curr_sigma_x()), ElementsAre(1, 2, 1));
  EXPECT_THAT(read_flat(*cq.curr_sigma_s()), ElementsAre(5, 5.5));
  EXPECT_EQ(cq.curr_primal_infeasibility(), 5);  // c = 5, d − s = (1, 1).
  EXPECT_EQ(cq.curr_constraint_violation(), 7);
  EXPECT_EQ(cq.curr_dual_infeasibility(), 11);
  EXPECT_EQ(cq.curr_min_compl(), 1);
  EXPECT_DOUBLE_EQ(cq.curr_avrg_compl(), 67.0 / 7);
  EXPECT_EQ(cq.curr_nlp_error(), 18);
  EXPECT_DOUBLE_EQ(cq.curr_infeasibility_stationarity(), 7.0 / 5);
  // Mean magnitudes of the three residuals: 23 over the 5 entries of x and s, 7 over the 3
  // constraints, and 42 over the 7 products less 5.
  EXPECT_DOUBLE_EQ(cq.curr_primal_dual_system_error(5), 23.0 / 5 + 7.0 / 3 + 42.0 / 7);

  // The bounds without an opposite one have the slacks 1, 4 and 1.
  for (const double mu : {0.5, 30.0}) {
    // At 0.5 the largest product, 18, decides the barrier error. At 30 it is the smallest, 1, with
    // 30 − 1 = 29. The changed mu must also reach values that are cached already.
    data.mu = mu;
    // 144 is the product of all seven slacks, and 6 the sum of the three one-sided ones.
    EXPECT_DOUBLE_EQ(cq.curr_barrier_obj(), 7 - mu * std::log(144.0) + mu * 1e-5 * 6);
    EXPECT_EQ(cq.curr_barrier_error(), std::max(18 - mu, mu - 1));
    EXPECT_THAT(read_flat(*cq.curr_grad_lag_with_damping_x()),
                Pointwise(DoubleNear(1e-14), Values{1 + mu * 1e-5, 5, 11 - mu * 1e-5}));
  }
  EXPECT_THAT(read_flat(*cq.grad_kappa_times_damping_s()), ElementsAre(1e-5, 0));
}

TEST_F(CalculatedQuantities, LargeMultipliersScaleTheErrorDown) {
  data.curr->y_c = dense({9968});  // The ten multipliers now have the mean magnitude 1000.
  // The dual infeasibility is now 2 + 9971 + 4 = 9977, far above the products, so it decides the
  // error. A mean of 1000 gives the divisor 10.
  EXPECT_DOUBLE_EQ(cq.curr_nlp_error(), cq.curr_dual_infeasibility() / 10);
}

TEST_F(CalculatedQuantities, StepMeasuresAgreeWithTheTrialPoints) {
  // The component a limits the primal step: 0.99·1/2. On the dual side it is the second multiplier
  // of the lower bounds: 0.99·2/8.
  EXPECT_DOUBLE_EQ(cq.curr_primal_frac_to_the_bound(0.99, delta), 0.495);
  EXPECT_DOUBLE_EQ(cq.curr_dual_frac_to_the_bound(0.99, delta), 0.2475);

  const auto barrier_at = [&](double alpha) {
    step_to_trial(alpha);
    return cq.trial_barrier_obj();
  };
  // A central difference of the barrier function along the step stands in for a value worked out
  // by hand.
  EXPECT_NEAR(cq.curr_grad_barr_t_delta(*delta.x, *delta.s),
              (barrier_at(1e-6) - barrier_at(-1e-6)) / 2e-6, 1e-8);

  // W gives 8 + 4 + 1, Σ gives 6.25 + 6.375, and the regularisation 2·5.25.
  data.w = cq.curr_exact_hessian();
  data.pd_delta_x = 2;
  EXPECT_NEAR(cq.curr_curvature_term(*delta.x, *delta.s), 13 + 12.625 + 10.5, 1e-13);

  // Predicted before `curr` is replaced, then compared with the average at the point actually
  // reached.
  const double predicted = cq.avrg_compl_after_step(delta, 0.3, 0.1);
  data.curr = make_trial_iterate(*data.curr, delta, 0.3, 0.3, 0.1);
  EXPECT_NEAR(predicted, cq.curr_avrg_compl(), 1e-13);
}

TEST_F(CalculatedQuantities, NoFunctionIsCalledTwiceAtOnePoint) {
  const auto ask_about_both = [&] {
    cq.curr_nlp_error();
    cq.curr_barrier_obj();
    cq.curr_d();
    cq.trial_primal_dual_system_error(data.mu);
    cq.trial_barrier_obj();
  };
  for (const double alpha : {0.2, 0.1, 0.05}) {
    step_to_trial(alpha);
    ask_about_both();
    // A new mu changes the barrier terms but not the point, so no function may be called for it.
    data.mu /= 2;
    ask_about_both();
  }
  const VectorPtr slack = cq.trial_slack(kXUpper);
  data.accept_trial_point();
  // Compares pointers: on acceptance the trial values are handed over, not computed again.
  EXPECT_EQ(cq.curr_slack(kXUpper), slack);
  EXPECT_THROW(cq.trial_f(), InternalError);
  cq.curr_nlp_error();
  cq.curr_barrier_obj();

  const LambdaTnlp::Calls calls = tnlp->calls;
  // Four points were seen, the first iterate and three trials. The accepted one is the last trial
  // and adds no call.
  EXPECT_THAT((std::array{calls.f, calls.grad_f, calls.g, calls.jac_g}), testing::Each(4));
}

TEST_F(CalculatedQuantities, ReplacingAnyOnePartIsNoticed) {
  const auto everything = [](RunelCalculatedQuantities& q) {
    return Values{q.curr_barrier_obj(),
                  q.curr_primal_dual_system_error(0),
                  q.curr_unscaled_primal_infeasibility(),
                  q.curr_sigma_x()->sum(),
                  q.curr_sigma_s()->sum(),
                  q.curr_grad_barrier_obj_x()->sum(),
                  q.curr_grad_barrier_obj_s()->sum(),
                  q.curr_grad_lag_with_damping_x()->sum(),
                  q.curr_grad_lag_with_damping_s()->sum()};
  };
  step_to_trial(0.1);
  for (const Part part : kParts) {
    // Fills the caches with the old part. Without this there would be nothing stale to find.
    everything(cq);
    (*data.curr)[part] = (*data.trial)[part];
    // Starts with empty caches on the same data, so its results are the reference. Exact equality
    // is fair because both do the same arithmetic.
    RunelCalculatedQuantities fresh(data, *nlp);
    EXPECT_EQ(everything(cq), everything(fresh)) << static_cast<int>(part);
  }
}

TEST_F(CalculatedQuantities, ANaNAnywhereMakesTheErrorsNaN) {
  const IteratesVector sound = *data.curr;
  for (const Part part : kParts) {
    Values values = read_flat(*sound[part]);
    values.back() = kNaN;
    // Restores the other parts, so that each round has exactly one NaN. A maximum can lose it, as
    // comparisons with NaN are false.
    data.curr = sound;
    (*data.curr)[part] = dense(values);
    EXPECT_TRUE(std::isnan(cq.curr_nlp_error())) << static_cast<int>(part);
    EXPECT_TRUE(std::isnan(cq.curr_barrier_error())) << static_cast<int>(part);
  }
}

TEST(MultiplierSafeguard, ClampsIntoTheBandAcrossBlocks) {
  const auto compound = [](const Values& values) {
    // The empty block in the middle checks that the blocks stay aligned.
    auto v = std::make_shared<CompoundVector>(CompoundVectorSpace::create({1, 0, 3}));
    write_flat(*v, values);
    return v;
  };
  const VectorPtr z = compound({0, 1e12, 3, 1});
  const VectorPtr slack = compound({1, 1, 2, kNaN});
  const Values clamped = read_flat(*clamp_against_slack(z, *slack, 0.1, 1e10));
  // The band runs from mu / (1e10·slack) to 1e10·mu / slack, which is 1e-11 to 1e9 at slack 1.
  // Zero is raised, 1e12 is lowered and 3 stays.
  EXPECT_DOUBLE_EQ(clamped[0], 1e-11);
  EXPECT_DOUBLE_EQ(clamped[1], 1e9);
  EXPECT_EQ(clamped[2], 3);
  // The result for the NaN slack is the lower end of the band at the smallest normal double: 1e-11
  // / 2.225e-308.
  EXPECT_NEAR(clamped[3], 4.494e296, 1e293);

  // With such a mu there is no band, and the very same vector comes back, not a copy.
  for (const double mu : {-1.0, kNaN}) EXPECT_EQ(clamp_against_slack(z, *slack, mu, 1e10), z);
}

}  // namespace
}  // namespace velkin::test
