#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "linsol/linear_solver_factory.hpp"
#include "nlp/solver_return.hpp"
#include "qp/qp_factor.hpp"
#include "sqp/measures.hpp"
#include "sqp/runel_adapter.hpp"
#include "sqp/sqp_error.hpp"
#include "sqp/sqp_options.hpp"

namespace velkin {

enum class SqpStatus : std::uint8_t {
  Converged,
  MaxIterations,
  /// No iterate has met the constraints, no step was found that helps, and the problem's judge
  /// finds it locally infeasible at the iterate.
  QpInfeasible,
  LineSearchFailed,
  InvalidNumber,      ///< A function, a derivative or a multiplier is not finite at the iterate.
  HessianTooLarge,    ///< There is no room for a dense quasi-Newton matrix.
  DivergingIterates,  ///< An entry of x has passed `kDivergingIterates`.
  StepFailed,         ///< The QP of the iteration had no answer, so that there is no step.
};

/// So far out, rounding alone decides the constraints' values: the problem is unbounded, or as
/// good as unbounded, along the way the iterates have gone.
inline constexpr double kDivergingIterates = 1e20;

struct SqpOutcome {
  SqpStatus status;
  SqpIterate iterate;
  int iteration_count;
  double objective;
  /// Of the last point that was tested, which at the iteration limit is the last but one.
  KktMeasures measures;
  /// Why the QP had no answer, with `StepFailed`.
  std::optional<SqpError> failure;
};

/// Whether the problem is locally infeasible at x: its violation is clear and stationary there.
/// `row_weights`, one for each row of g, are a first guess of the weights of a subgradient of the
/// ℓ1 violation that vanishes.
using InfeasibilityJudge =
    std::function<bool(std::span<const double> x, std::span<const double> row_weights)>;

/// The settings and the QP solver's state for one solve.
struct SqpWorkspace {
  SqpOptions options;
  QpOptions qp_options;
  QpFactor qp_factor;
  /// Asked where no step lessens the violation. Without one, no problem is called infeasible.
  InfeasibilityJudge is_locally_infeasible_at = [](std::span<const double>,
                                                   std::span<const double>) { return false; };
};

[[nodiscard]] SqpWorkspace make_qp_solver_settings(const RunelNlpAdapter& nlp,
                                                   const SqpOptions& options,
                                                   const LinearSolverFactory& factory);

/// The SQP method: from `start` on, test for convergence, solve a QP for a step, and search along
/// it. Exceptions of the problem's functions pass through.
SqpExpected<SqpOutcome> optimize_with_warm_start(RunelNlpAdapter& nlp, SqpWorkspace& workspace,
                                                 SqpIterate start);

}  // namespace velkin
