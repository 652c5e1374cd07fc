#pragma once

#include <cmath>

#include "support/lambda_tnlp.hpp"

namespace velkin::test {

/// The same problem, for a quasi-Newton method.
[[nodiscard]] inline ProblemDefinition without_hessian(ProblemDefinition problem) {
  problem.hessian = nullptr;
  return problem;
}

/// Unconstrained, from (−1.2, 1). The minimum is 0 at (1, 1).
[[nodiscard]] inline ProblemDefinition rosenbrock() {
  ProblemDefinition p;
  p.x0 = {-1.2, 1};
  p.f = [](Point x) { return 100 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1 - x[0], 2); };
  p.grad_f = [](Point x) {
    const double valley = x[1] - x[0] * x[0];
    return Values{-400 * x[0] * valley - 2 * (1 - x[0]), 200 * valley};
  };
  p.hessian = [](Point x, Point, double s) {
    return Values{s * (1200 * x[0] * x[0] - 400 * x[1] + 2), s * -400 * x[0], s * 200};
  };
  return p;
}

inline constexpr double kHs71Objective = 17.0140172892;
inline const Values kHs71Solution = {1.0, 4.7429996373, 3.8211499842, 1.3794082932};

/// Hock-Schittkowski 71: bounds, one inequality (listed first) and one equality.
[[nodiscard]] inline ProblemDefinition hs71() {
  ProblemDefinition p;
  p.x0 = {1, 5, 5, 1};
  p.x_l = {1, 1, 1, 1};
  p.x_u = {5, 5, 5, 5};
  p.g_l = {25, 40};
  p.g_u = {kInfinity, 40};
  p.f = [](Point x) { return x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2]; };
  p.grad_f = [](Point x) {
    const double sum = x[0] + x[1] + x[2];
    return Values{x[3] * (x[0] + sum), x[0] * x[3], x[0] * x[3] + 1, x[0] * sum};
  };
  p.g = [](Point x) {
    return Values{x[0] * x[1] * x[2] * x[3], x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3]};
  };
  p.jac_g = [](Point x) {
    return Values{x[1] * x[2] * x[3], x[0] * x[2] * x[3], x[0] * x[1] * x[3], x[0] * x[1] * x[2],
                  2 * x[0],           2 * x[1],           2 * x[2],           2 * x[3]};
  };
  p.hessian = [](Point x, Point y, double s) {
    return Values{s * 2 * x[3] + 2 * y[1],
                  s * x[3] + y[0] * x[2] * x[3],
                  2 * y[1],
                  s * x[3] + y[0] * x[1] * x[3],
                  y[0] * x[0] * x[3],
                  2 * y[1],
                  s * (2 * x[0] + x[1] + x[2]) + y[0] * x[1] * x[2],
                  s * x[0] + y[0] * x[0] * x[2],
                  s * x[0] + y[0] * x[0] * x[1],
                  2 * y[1]};
  };
  return p;
}

/// min x₁ subject to x₁² − x₂ + 1 = 0, x₁ − x₃ − 1 = 0, x₂, x₃ ≥ 0, from (−3, 1, 1). Newton steps
/// jam against the bounds, so only restoration leads to the minimum at (1, 2, 0).
[[nodiscard]] inline ProblemDefinition jamming_problem() {
  ProblemDefinition p;
  p.x0 = {-3, 1, 1};
  p.x_l = {-kInfinity, 0, 0};
  p.g_l = p.g_u = {-1, 1};
  p.f = [](Point x) { return x[0]; };
  p.grad_f = [](Point) { return Values{1, 0, 0}; };
  p.g = [](Point x) { return Values{x[0] * x[0] - x[1], x[0] - x[2]}; };
  p.jac_structure = Triplets{{0, 0}, {0, 1}, {1, 0}, {1, 2}};
  p.jac_g = [](Point x) { return Values{2 * x[0], -1, 1, -1}; };
  p.hessian_structure = Triplets{{0, 0}};
  p.hessian = [](Point, Point y, double) { return Values{2 * y[0]}; };
  return p;
}

/// min x₁² + x₂² subject to x₁² + x₂² ≤ 1 and x₁ + x₂ = 3. The line misses the disc.
[[nodiscard]] inline ProblemDefinition infeasible_problem() {
  ProblemDefinition p;
  p.x0 = {0.5, -0.25};
  p.g_l = {-kInfinity, 3};
  p.g_u = {1, 3};
  p.f = [](Point x) { return x[0] * x[0] + x[1] * x[1]; };
  p.grad_f = [](Point x) { return Values{2 * x[0], 2 * x[1]}; };
  p.g = [](Point x) { return Values{x[0] * x[0] + x[1] * x[1], x[0] + x[1]}; };
  p.jac_g = [](Point x) { return Values{2 * x[0], 2 * x[1], 1, 1}; };
  p.hessian = [](Point, Point y, double s) { return Values{2 * (s + y[0]), 0, 2 * (s + y[0])}; };
  return p;
}

/// Feasible and bounded, with everything that the reduction to the method's form must handle: a
/// fixed variable (x₂) that enters every function, each kind of bound, inequalities and equalities
/// in turn, a repeated Jacobian triplet, and derivatives large enough to be scaled.
[[nodiscard]] inline ProblemDefinition mixed_problem() {
  ProblemDefinition p;
  p.x0 = {0.7, 9, 1.3, -0.4, 0.9};
  p.x_l = {0.1, 2, -kInfinity, -3, -kInfinity};
  p.x_u = {4, 2, 6, kInfinity, kInfinity};
  p.g_l = {-kInfinity, 900, 100, 1};
  p.g_u = {5, 900, 2000, 1};
  p.f = [](Point x) {
    return 400 * x[0] * x[0] * x[1] + x[2] * x[2] + std::cosh(x[3]) + x[1] * x[4] * x[4];
  };
  p.grad_f = [](Point x) {
    return Values{800 * x[0] * x[1], 400 * x[0] * x[0] + x[4] * x[4], 2 * x[2], std::sinh(x[3]),
                  2 * x[1] * x[4]};
  };
  p.g = [](Point x) {
    return Values{x[0] * x[1] + x[3] * x[3], 500 * x[0] * x[2] + x[1], 250 * x[1] * x[4] * x[4],
                  std::sin(x[3]) + x[4]};
  };
  p.jac_structure = Triplets{{3, 3}, {0, 0}, {1, 2}, {0, 1}, {2, 4}, {1, 0},
                             {0, 3}, {1, 1}, {2, 1}, {3, 4}, {0, 3}};
  p.jac_g = [](Point x) {
    return Values{std::cos(x[3]),    x[1], 500 * x[0], x[0], 500 * x[1] * x[4], 500 * x[2], x[3], 1,
                  250 * x[4] * x[4], 1,    x[3]};
  };
  p.hessian_structure = Triplets{{0, 0}, {1, 0}, {2, 0}, {2, 2}, {3, 3}, {4, 1}, {4, 4}};
  p.hessian = [](Point x, Point y, double s) {
    return Values{s * 800 * x[1],
                  s * 800 * x[0] + y[0],
                  500 * y[1],
                  2 * s,
                  s * std::cosh(x[3]) + 2 * y[0] - y[3] * std::sin(x[3]),
                  (2 * s + 500 * y[2]) * x[4],
                  (2 * s + 500 * y[2]) * x[1]};
  };
  return p;
}

}  // namespace velkin::test
