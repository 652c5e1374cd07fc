/*
 * Sets up a restoration problem from a problem definition for the tests to evaluate. It scales the
 * outer problem, takes its starting point as reference, ties the objective to mu in its own data,
 * and picks a random point.
 */
#pragma once

#include "algorithm/runel_data.hpp"
#include "restoration/resto_nlp.hpp"
#include "support/dense_algebra.hpp"
#include "support/nlp_checks.hpp"
#include "support/nlp_problems.hpp"

namespace velkin::test {

/// The restoration problem of a scaled problem at its starting point, and a point near that.
struct RestoProblem {
  explicit RestoProblem(ProblemDefinition problem) : orig(reduce(make_tnlp(std::move(problem)))) {
    orig->compute_scaling({});
    DenseVector x_ref(orig->n_x());
    EXPECT_TRUE(orig->starting_x(x_ref));
    nlp = std::make_shared<RestoRunelNlp>(*orig, x_ref, RestoWeights{.rho = 10, .eta = 3});
    data.mu = 0.25;
    nlp->follow_mu_of(data);

    // Draws from 0.1 to 1 keep the relaxations positive; only the original variables are then
    // moved by the reference point.
    x = random_like(CompoundVector(nlp->x_space()), 0.1, 1);
    as_compound(*x).comp_mut(kOrigBlock).axpy(1, x_ref);
  }

  std::unique_ptr<Vector> random_like(const Vector& shape, double low = -1, double high = 1) {
    auto v = shape.make_new();
    write_flat(*v, random_values(rng, shape.dim(), low, high));
    return v;
  }

  std::mt19937 rng{7};
  std::shared_ptr<OrigRunelNlp> orig;
  // nlp follows mu in here, so this object must stay in place while nlp is in use.
  RunelData data;
  std::shared_ptr<RestoRunelNlp> nlp;
  std::unique_ptr<Vector> x;
};

}  // namespace velkin::test
