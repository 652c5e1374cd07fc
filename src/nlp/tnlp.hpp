#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "nlp/solver_return.hpp"

namespace velkin {

/// The number of the first row and column in a problem's sparsity structures.
enum class IndexStyle : std::uint8_t { ZeroBased = 0, OneBased = 1 };

[[nodiscard]] constexpr int index_base(IndexStyle style) { return static_cast<int>(style); }

struct NlpInfo {
  int n = 0;          ///< Variables; at least 1.
  int m = 0;          ///< Constraints.
  int nnz_jac_g = 0;  ///< Triplets of the constraint Jacobian.
  int nnz_h_lag = 0;  ///< Triplets of one triangle of the Hessian; 0 or less if there is none.
  IndexStyle index_style = IndexStyle::ZeroBased;
};

/// Where a problem writes its starting point. Only the flagged arrays are asked for; a problem
/// without values for one leaves it as it is.
struct StartingPoint {
  std::span<double> x;       ///< n values.
  std::span<double> z_l;     ///< n multipliers of the lower bounds.
  std::span<double> z_u;     ///< n multipliers of the upper bounds.
  std::span<double> lambda;  ///< m multipliers of the constraints.
  bool init_x = false;
  bool init_z = false;
  bool init_lambda = false;
};

/// Where a problem writes a sparsity structure: one row and one column for each triplet.
struct Structure {
  std::span<int> rows;
  std::span<int> cols;
};

/// The factors by which a problem asks to be scaled.
struct ScalingParameters {
  double obj_scaling = 1.0;       ///< Negative to maximise.
  std::vector<double> x_scaling;  ///< n factors, or none. Not used: variables are never scaled.
  std::vector<double> g_scaling;  ///< m factors, or none.
};

/// The end of a run in the problem's own numbering and units. At a solution,
/// ∇f(x) + J(x)ᵀ·lambda − z_l + z_u = 0.
struct FinalSolution {
  /// What stands for the point of a solve that ended before it had one.
  [[nodiscard]] static FinalSolution zeros(const NlpInfo& info) {
    FinalSolution solution;
    solution.x = solution.z_l = solution.z_u = std::vector<double>(info.n);
    solution.g = solution.lambda = std::vector<double>(info.m);
    return solution;
  }

  std::vector<double> x;
  std::vector<double> z_l;
  std::vector<double> z_u;
  std::vector<double> g;  ///< NaN if the constraints cannot be evaluated at x.
  std::vector<double> lambda;
  double obj_value = 0.0;  ///< NaN if the objective cannot be evaluated at x.
  SolverReturn status = SolverReturn::Unassigned;
};

/// What the interior-point method tells a problem before each iteration.
struct IntermediateData {
  int alg_mod = 0;
  int iter_count = 0;
  double obj_value = 0.0;  ///< Scaled, as the method sees it.
  double inf_pr = 0.0;
  double inf_du = 0.0;
  double mu = 0.0;
  double d_norm = 0.0;  ///< Largest entry of the last step in x and the slacks.
  double regularization_size = 0.0;
  double alpha_du = 0.0;
  double alpha_pr = 0.0;
  int ls_trials = 0;
};

/// A problem as its author states it, with sparse derivatives in triplet form:
///
///     minimise f(x)  subject to  g_l ≤ g(x) ≤ g_u,  x_l ≤ x ≤ x_u.
///
/// An operation that cannot deliver returns false or nothing, and the solver copes. An exception
/// abandons the solve and reaches its caller unchanged. `new_x` and `new_lambda` are false only if
/// that argument is the same as in the previous call.
class TNLP {
 public:
  virtual ~TNLP() = default;

  [[nodiscard]] virtual std::optional<NlpInfo> get_nlp_info() = 0;
  [[nodiscard]] virtual bool get_bounds_info(std::span<double> x_l, std::span<double> x_u,
                                             std::span<double> g_l, std::span<double> g_u) = 0;
  [[nodiscard]] virtual bool get_starting_point(const StartingPoint& start) = 0;

  [[nodiscard]] virtual std::optional<double> eval_f(std::span<const double> x, bool new_x) = 0;
  [[nodiscard]] virtual bool eval_grad_f(std::span<const double> x, bool new_x,
                                         std::span<double> gradient) = 0;
  [[nodiscard]] virtual bool eval_g(std::span<const double> x, bool new_x, std::span<double> g) = 0;

  /// The structure of the Jacobian of g. Triplets at the same place add up.
  [[nodiscard]] virtual bool eval_jac_g(Structure structure) = 0;
  /// The values of the Jacobian of g, in the order of its structure.
  [[nodiscard]] virtual bool eval_jac_g(std::span<const double> x, bool new_x,
                                        std::span<double> values) = 0;

  /// The structure of the Hessian of the Lagrangian, with each off-diagonal pair listed once.
  [[nodiscard]] virtual bool eval_h(Structure structure) = 0;
  /// The values of obj_factor·∇²f(x) + Σ lambda_i·∇²g_i(x), in the order of the structure.
  [[nodiscard]] virtual bool eval_h(std::span<const double> x, bool new_x,
                                    std::span<const double> lambda, bool new_lambda,
                                    std::span<double> values, double obj_factor) = 0;

  virtual void finalize_solution(const FinalSolution& solution) = 0;

  [[nodiscard]] virtual std::optional<ScalingParameters> get_scaling_parameters() {
    return std::nullopt;
  }

  /// Called often during long work that evaluates nothing, so that an exception can abandon it.
  virtual void check_interrupt() {}

  /// Returns false to stop the run.
  [[nodiscard]] virtual bool intermediate_callback(const IntermediateData& /*data*/) {
    return true;
  }
};

}  // namespace velkin
