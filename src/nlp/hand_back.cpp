#include "nlp/hand_back.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "common/numeric.hpp"
#include "nlp/derivative_structures.hpp"
#include "nlp/orig_runel_nlp.hpp"

namespace velkin {
namespace {

/// ∇f + Jᵀ·lambda at the solution, or nothing if an evaluation fails.
std::optional<std::vector<double>> lagrangian_gradient(const OrigRunelNlp& nlp,
                                                       const FinalSolution& solution) {
  TNLP& tnlp = nlp.adapter().tnlp();
  // Read again, rather than kept through the run for the few problems with fixed variables.
  const auto structure = DerivativeStructures::read_jacobian(tnlp, nlp.adapter().info());
  if (!structure) return std::nullopt;
  const TripletPlaces& places = *structure;
  std::vector<double> gradient(solution.x.size());
  std::vector<double> jacobian(places.size());
  if (!tnlp.eval_grad_f(solution.x, true, gradient)) return std::nullopt;
  if (!jacobian.empty() && !tnlp.eval_jac_g(solution.x, false, jacobian)) return std::nullopt;
  for (int t = 0; t < places.size(); ++t) {
    gradient[places.cols[t]] += jacobian[t] * solution.lambda[places.rows[t]];
  }
  return gradient;
}

/// False if they cannot be had: an evaluation failed or gave a value that is not finite.
bool add_multipliers_of_fixed_variables(const OrigRunelNlp& nlp, FinalSolution& solution) {
  if (nlp.maps().n_fixed() == 0) return true;
  const auto gradient = lagrangian_gradient(nlp, solution);
  if (!gradient || !all_finite(*gradient)) return false;
  for (const int i : nlp.maps().fixed_index) {
    // Like the other bound multipliers, these have the sign of the objective's factor.
    const double push = (*gradient)[i] * nlp.objective_scaling();
    if (push > 0) solution.z_l[i] = (*gradient)[i];
    if (push < 0) solution.z_u[i] = -(*gradient)[i];
  }
  return true;
}

bool is_success(SolverReturn status) {
  return status == SolverReturn::Success || status == SolverReturn::StopAtAcceptablePoint;
}

/// A solution is one only with values that were computed at its point.
void demote_unless_complete(FinalSolution& solution, bool complete) {
  complete = complete && std::isfinite(solution.obj_value) && all_finite(solution.g);
  if (!complete && is_success(solution.status))
    solution.status = SolverReturn::InvalidNumberDetected;
}

}  // namespace

std::optional<FinalSolution> hand_back(const OrigRunelNlp& nlp, const ReducedSolution& reduced,
                                       FixedMultipliers fixed) {
  TNLP& tnlp = nlp.adapter().tnlp();
  if (!tnlp.get_nlp_info()) return std::nullopt;

  FinalSolution solution;
  solution.status = reduced.status;
  solution.x = nlp.lift_x_to_full(reduced.x);
  solution.z_l = nlp.finalize_solution_z_l(reduced.z_l);
  solution.z_u = nlp.finalize_solution_z_u(reduced.z_u);
  solution.lambda = nlp.unscaled_lambda_to_full(reduced.y_c, reduced.y_d);
  const bool complete =
      fixed == FixedMultipliers::Zero || add_multipliers_of_fixed_variables(nlp, solution);
  return hand_back(tnlp, std::move(solution), complete);
}

FinalSolution hand_back(TNLP& tnlp, FinalSolution solution, bool complete) {
  solution.g.assign(solution.lambda.size(), 0.0);
  if (!solution.g.empty() && !tnlp.eval_g(solution.x, true, solution.g)) {
    std::fill(solution.g.begin(), solution.g.end(), kNaN);
  }
  solution.obj_value = tnlp.eval_f(solution.x, true).value_or(kNaN);
  demote_unless_complete(solution, complete);
  tnlp.finalize_solution(solution);
  return solution;
}

}  // namespace velkin
