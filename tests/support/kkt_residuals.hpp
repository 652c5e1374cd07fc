#pragma once

#include <cmath>

#include "support/lambda_tnlp.hpp"

namespace velkin::test {

/// ∇f(x) + J(x)ᵀ·lambda, straight from the problem's own functions.
[[nodiscard]] inline Values lagrangian_gradient(const ProblemDefinition& problem, Point x,
                                                Point lambda) {
  Values gradient = problem.grad_f(x);
  const Triplets triplets = problem.jac_triplets();
  const Values jacobian = triplets.empty() ? Values{} : problem.jac_g(x);
  for (std::size_t t = 0; t < triplets.size(); ++t) {
    gradient[triplets[t].second] += jacobian[t] * lambda[triplets[t].first];
  }
  return gradient;
}

/// How far a point is from a first-order minimum, in max-norms and the problem's own units.
struct KktResiduals {
  double stationarity = 0;
  double violation = 0;
  /// The largest min(|multiplier|, distance to the bound that its sign selects).
  double complementarity = 0;

  [[nodiscard]] double largest() const {
    return max_or_nan(max_or_nan(stationarity, violation), complementarity);
  }
};

[[nodiscard]] inline KktResiduals kkt_residuals(const ProblemDefinition& problem,
                                                const FinalSolution& solution) {
  KktResiduals residuals;
  // A positive multiplier belongs to the upper bound, a negative one to the lower.
  const auto add_range = [&](double lower, double value, double upper, double multiplier) {
    const double distance = std::abs(multiplier > 0 ? upper - value : value - lower);
    residuals.violation = max_or_nan(residuals.violation, max_or_nan(lower - value, value - upper));
    residuals.complementarity =
        max_or_nan(residuals.complementarity, min_or_nan(std::abs(multiplier), distance));
  };

  const Values gradient = lagrangian_gradient(problem, solution.x, solution.lambda);
  for (int i = 0; i < problem.n(); ++i) {
    const double z = solution.z_u[i] - solution.z_l[i];
    residuals.stationarity = max_or_nan(residuals.stationarity, std::abs(gradient[i] + z));
    add_range(problem.lower(i), solution.x[i], problem.upper(i), z);
  }
  const Values g = problem.m() > 0 ? problem.g(solution.x) : Values{};
  for (int row = 0; row < problem.m(); ++row) {
    add_range(problem.g_l[row], g[row], problem.g_u[row], solution.lambda[row]);
  }
  return residuals;
}

}  // namespace velkin::test
