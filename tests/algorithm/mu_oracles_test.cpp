/*
 * Checks the rules that choose the barrier parameter mu, from the one-dimensional search up to the
 * complete oracle. The simple rules are compared with closed formulas. The quality function is
 * compared with a slower reference that builds the trial point and measures it, and the oracle's
 * choice is then tested against its neighbours with that same reference. The reference needs the
 * affine and centring directions in the run's data, so these must be computed first.
 */
#include "algorithm/mu/mu_oracles.hpp"

#include <gmock/gmock.h>

#include "algorithm/mu/quality_function_oracle.hpp"
#include "started_run.hpp"
#include "support/log_recorder.hpp"
#include "support/scoped_environment.hpp"

namespace velkin::test {
namespace {

// The range is so wide that its limits show only where a rule proposes practically zero.
const MuRange kWideRange(1e-11, 1e5);

TEST(GoldenSection, FindsTheMinimumWithinItsBudget) {
  struct Case {
    double minimizer;
    SectionLimits limits;
    double expected;
    double tolerance;
    int max_evaluations;
  };
  // Eight steps shrink [1, 5] to about 4·0.618⁸ ≈ 0.085, hence the loose tolerance of 0.05. A
  // minimizer outside the interval must give the end point exactly. In the last case nearly equal
  // function values stop the search early, at the price of accuracy in x.
  const Case cases[] = {
      {2.5, {40, 1e-6, 0}, 2.5, 1e-5, 35}, {2.5, {8, 1e-6, 0}, 2.5, 0.05, 11},
      {0, {8, 0.01, 0}, 1, 0, 11},         {9, {8, 0.01, 0}, 5, 0, 11},
      {9, {0, 0.01, 0}, 5, 0, 3},          {2.5, {40, 1e-9, 0.01}, 2.5, 0.1, 12},
  };
  for (const Case& c : cases) {
    int evaluations = 0;
    const auto function = [&](double x) {
      ++evaluations;
      return 1 + (x - c.minimizer) * (x - c.minimizer);
    };
    EXPECT_NEAR(minimize_by_golden_section(function, {1, {}}, {5, {}}, c.limits), c.expected,
                c.tolerance);
    EXPECT_LE(evaluations, c.max_evaluations);
  }
}

TEST(LoqoOracle, CentresTheMoreTheLessCentralThePointIs) {
  EXPECT_EQ(loqo_mu_oracle(kWideRange, 2, 2), 1e-11);
  // The ratio of least to average complementarity is 0.2/2 = 0.1, and 0.05·(1 − 0.1)/0.1 = 0.45.
  // That factor is capped at 2, so a ratio of 0 gives 0.1·2³ = 0.8.
  EXPECT_DOUBLE_EQ(loqo_mu_oracle(kWideRange, 2, 0.2), 2 * 0.1 * std::pow(0.45, 3));
  EXPECT_DOUBLE_EQ(loqo_mu_oracle(kWideRange, 2, 0), 2 * 0.8);
  // Here the ratio would be 0/0, which must not turn into a NaN.
  EXPECT_EQ(loqo_mu_oracle(kWideRange, 0, 0), 1e-11);
}

TEST(ProbingOracle, CubesWhatTheAffineStepLeaves) {
  // min ½(x + 1)², x ≥ 0, at x = 1, z = 2: the affine step is Δx = Δz = −2/3.
  StartedRun run(parabola(1, -1, 0));
  run.set(Part::Zl, {2});
  // The full step leads to x = 1/3 and z = 4/3, so of the complementarity 2 there remains 4/9, and
  // mu is (2/9)³·2 ≈ 0.0219.
  const double left = (1.0 / 3) * (4.0 / 3);
  EXPECT_NEAR(probing_calculate_mu(kWideRange, run.data(), run.cq(), run.directions()).value(),
              std::pow(left / 2, 3) * 2, 1e-14);
}

/// The quality of a step, with the complementarity of the trial point that it really leads to.
double reference_quality(StartedRun& run, const AlgorithmOptions& options, double sigma) {
  RunelData& data = run.data();
  RunelCalculatedQuantities& cq = run.cq();
  IteratesVectorMut sum = data.delta_aff->make_new_copy();
  sum.axpy(sigma, *data.delta_cen);
  const IteratesVector delta = std::move(sum).freeze();
  const double alpha_primal = cq.curr_primal_frac_to_the_bound(data.tau, delta);
  const double alpha_dual = cq.curr_dual_frac_to_the_bound(data.tau, delta);
  // This overwrites the run's trial iterate, from which the complementarity products below are
  // computed.
  data.trial = make_trial_iterate(*data.curr, delta, alpha_primal, 0, alpha_dual);

  const auto mean_norm = [&](double factor, const std::vector<VectorPtr>& parts) {
    // The parts are pooled before the norm is taken, so a long part weighs more than a short one.
    Values all;
    for (const VectorPtr& part : parts) {
      for (const double value : read_flat(*part)) all.push_back(factor * value);
    }
    const DenseVector v = DenseVector::from_values(all);
    const double root_mean_square = v.nrm2() / std::sqrt(v.dim());
    // The entries must stay in the order of the QualityNormType values, which index them.
    const double by_type[] = {v.asum() / v.dim(), root_mean_square * root_mean_square,
                              root_mean_square, v.amax()};
    return by_type[static_cast<int>(options.quality_function_norm_type)];
  };
  const std::vector<VectorPtr> products = {cq.trial_compl(kXLower), cq.trial_compl(kXUpper),
                                           cq.trial_compl(kSLower)};
  // The infeasibilities are not evaluated at the trial point: a step of length alpha is taken to
  // leave the share 1 − alpha of them.
  const double dual = mean_norm(1 - alpha_dual, {cq.curr_grad_lag_x(), cq.curr_grad_lag_s()});
  const double primal = mean_norm(1 - alpha_primal, {cq.curr_c(), cq.curr_d_minus_s()});
  const double complementarity = mean_norm(1, products);
  // xi is 1 when the products are equal and falls towards 0 as one of them lags behind. At xi =
  // 0.5 the penalties are 0, 0.69, 2 and 8.
  const double xi = std::min({products[0]->min(), products[1]->min(), products[2]->min()}) /
                    cq.avrg_compl_after_step(delta, alpha_primal, alpha_dual);
  const double penalties[] = {0, -std::log(xi), 1 / xi, std::pow(xi, -3)};
  // The cubic term acts only when the larger infeasibility exceeds the complementarity.
  const double imbalance = std::max(0.0, std::max(dual, primal) - complementarity);
  return dual + primal +
         complementarity * (1 + penalties[static_cast<int>(options.quality_function_centrality)]) +
         (options.quality_function_balancing_cubic ? std::pow(imbalance, 3) : 0);
}

TEST(QualityFunction, MeasuresThePointThatTheStepLeadsTo) {
  using enum QualityNormType;
  StartedRun run(hs71());
  ASSERT_TRUE(run.directions().compute_affine_direction(run.data(), run.cq()));
  ASSERT_TRUE(run.directions().compute_centering_direction(run.data(), run.cq()));
  for (const QualityNormType norm : {OneNorm, TwoNormSquared, TwoNorm, MaxNorm}) {
    for (const Centrality centrality :
         {Centrality::None, Centrality::Log, Centrality::Reciprocal, Centrality::CubedReciprocal}) {
      const AlgorithmOptions options{
          .quality_function_norm_type = norm,
          .quality_function_centrality = centrality,
          .quality_function_balancing_cubic = centrality == Centrality::Log};
      // One prepare() serves several values of sigma, so quality_at_sigma() must not depend on the
      // value tried before.
      QualityFunction quality(options);
      quality.prepare(run.data(), run.cq());
      for (const double sigma : {1e-3, 0.5, 20.0}) {
        const double expected = reference_quality(run, options, sigma);
        EXPECT_NEAR(quality.quality_at_sigma(sigma), expected, 1e-9 * expected);
      }
    }
  }
}

TEST(QualityFunctionOracle, ProposesAMuThatNoNeighbourBeats) {
  const AlgorithmOptions options{.quality_function_max_section_steps = 50,
                                 .quality_function_section_sigma_tol = 1e-6};
  for (const double multiplier : {1.0, 1e-2}) {
    StartedRun run(hs71(), {.bound_mult_init_val = multiplier});
    QualityFunctionOracle oracle(options);
    // The oracle returns mu, and dividing by the average complementarity recovers the sigma it
    // chose.
    const double sigma =
        oracle.calculate_mu(kWideRange, run.data(), run.cq(), run.directions()).value() /
        run.cq().curr_avrg_compl();
    for (const double factor : {0.99, 1.01}) {
      // At a limit of the sigma range the clamped neighbour is the choice itself, and the
      // comparison still holds.
      const double neighbour = std::clamp(sigma * factor, options.sigma_min, options.sigma_max);
      EXPECT_LE(reference_quality(run, options, sigma),
                reference_quality(run, options, neighbour) * (1 + 1e-12))
          << sigma;
    }
    // A range of a single value leaves the oracle no choice, whatever sigma it finds.
    EXPECT_EQ(oracle.calculate_mu({0.5, 0.5}, run.data(), run.cq(), run.directions()), 0.5);
  }
}

TEST(QualityFunctionOracle, SweepsOnlyInTheIterationAskedFor) {
  const ScopedEnvironment sweep("VELKIN_DBG_QF_SWEEP", "+3");
  StartedRun run(hs71());
  QualityFunctionOracle oracle({});
  for (const int iter : {2, 3}) {
    // A new recorder in each pass keeps the messages of the two iterations apart.
    const LogRecorder log;
    run.data().iter_count = iter;
    ASSERT_TRUE(oracle.calculate_mu(kWideRange, run.data(), run.cq(), run.directions()));
    EXPECT_THAT(log.messages(),
                testing::Contains(testing::StartsWith("[QF_SWEEP]")).Times(iter == 3 ? 23 : 0));
  }
}

}  // namespace
}  // namespace velkin::test
