#include "sqp/sqp_iteration.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "common/numeric.hpp"
#include "common/timing.hpp"
#include "linalg/blas1.hpp"
#include "qp/qp_solver.hpp"
#include "sqp/iteration_row.hpp"
#include "sqp/line_search.hpp"
#include "sqp/qp_assembly.hpp"
#include "sqp/quasi_newton.hpp"

namespace velkin {
namespace {

/// A QP may change each constraint's status about this often.
constexpr std::int64_t kQpIterationsPerConstraint = 10;
/// Factors of working-set matrices that the QP keeps at once: enough for the unshifted one and the
/// shifts on either side of one that serves a run of working sets.
constexpr int kQpKeptFactors = 4;
/// A step counts as progress towards feasibility if it removes this fraction of the violation.
constexpr double kLeastViolationDecrease = 1e-4;
/// So small that the elastic penalty outweighs the length of any step worth taking.
constexpr double kLeastNormWeight = 1e-8;

/// v ← (1 − alpha)·v + alpha·goal.
void move_towards(std::vector<double>& v, std::span<const double> goal, double alpha) {
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = (1.0 - alpha) * v[i] + alpha * goal[i];
}

/// Whether the QP gives a step with its multipliers. A convexified QP adds curvature to the model,
/// as a trust region would: its step is not the model's minimiser but a step all the same, and
/// convergence is judged on the problem itself, never on the QP.
bool gives_step(QpStatus status) {
  return status == QpStatus::Optimal || status == QpStatus::Convexified;
}

/// A QP that has ended with neither a step nor infeasibility has failed.
SqpExpected<QpResult> require_conclusive(QpExpected<QpResult> result) {
  if (!result) return Unexpected{SqpError::qp_failure(result.error())};
  if (gives_step(result->status) || result->status == QpStatus::Infeasible) {
    return *std::move(result);
  }
  return Unexpected{SqpError::qp_failure(
      {QpError::Kind::LinearSolverFailure,
       fmt::format("QP subproblem returned status {}", to_string(result->status))})};
}

class SqpIteration {
 public:
  SqpIteration(RunelNlpAdapter& nlp, SqpWorkspace& workspace, SqpIterate start)
      : nlp_(nlp),
        options_(workspace.options),
        qp_options_(workspace.qp_options),
        qp_factor_(workspace.qp_factor),
        is_locally_infeasible_at_(workspace.is_locally_infeasible_at),
        line_search_(nlp, options_),
        iterate_(std::move(start)),
        point_(nlp.eval_functions(iterate_.x)) {}

  SqpExpected<SqpOutcome> run() && {
    for (; count_ < options_.max_iter; ++count_) {
      const Verdict verdict = perform_iteration();
      if (!verdict) return finish(SqpStatus::StepFailed, verdict.error());
      if (*verdict) return finish(**verdict);
    }
    return finish(SqpStatus::MaxIterations);
  }

 private:
  /// The status that ends the solve, or nothing if a step has been taken.
  using Verdict = SqpExpected<std::optional<SqpStatus>>;
  static Verdict stop(SqpStatus status) { return std::optional(status); }
  static Verdict go_on() { return std::optional<SqpStatus>(); }

  /// The point that the last step started from.
  struct Previous {
    std::vector<double> x;
    SqpDerivatives derivatives;
  };

  Verdict perform_iteration();
  bool evaluate_derivatives();
  bool has_converged();
  std::shared_ptr<const SymTMatrix> hessian();
  SecantPair secant_pair() const;
  Verdict solve_and_step(const SqpQpData& qp);
  Verdict step_towards_feasibility(const SqpQpData& qp, const QpResult& elastic);
  std::optional<AcceptedStep> lessen_violation(std::span<const double> nearest,
                                               std::span<const double> elastic);
  Verdict step_along(const QpResult& result);
  void accept(AcceptedStep step, const QpResult& result);
  bool promises_feasibility(const QpResult& nearest) const;
  bool is_locally_infeasible(const QpResult& nearest) const;
  bool is_outside_bounds() const;
  double violation_goal() const;
  double seconds_elapsed() const { return process_elapsed_seconds() - start_seconds_; }
  SqpPoint linearized_point(std::span<const double> d) const;

  SqpOutcome finish(SqpStatus status, std::optional<SqpError> failure = std::nullopt) {
    return {status, std::move(iterate_), count_, point_.f, measures_, std::move(failure)};
  }

  RunelNlpAdapter& nlp_;
  const SqpOptions& options_;
  const QpOptions& qp_options_;
  QpFactor& qp_factor_;
  const InfeasibilityJudge& is_locally_infeasible_at_;
  SqpLineSearch line_search_;
  std::unique_ptr<QuasiNewtonHessian> quasi_newton_;

  SqpIterate iterate_;
  SqpPoint point_;  ///< At `iterate_.x`.
  SqpDerivatives derivatives_;
  Previous previous_;
  KktMeasures measures_;
  bool has_been_feasible_ = false;  ///< Whether any iterate so far has met the constraints.
  int count_ = 0;
  double start_seconds_ = process_elapsed_seconds();
};

SqpIteration::Verdict SqpIteration::perform_iteration() {
  if (!evaluate_derivatives()) return stop(SqpStatus::InvalidNumber);
  if (blas1::amax(iterate_.x) > kDivergingIterates) return stop(SqpStatus::DivergingIterates);
  const bool converged = has_converged();
  if (options_.print_level > 0) print_sqp_row(count_, point_.f, measures_, seconds_elapsed());
  if (converged) return stop(SqpStatus::Converged);

  const bool exact = options_.hessian == SqpHessian::Exact;
  if (!exact && !QuasiNewtonHessian::fits(nlp_.n())) return stop(SqpStatus::HessianTooLarge);
  std::shared_ptr<const SymTMatrix> h = hessian();
  if (!all_finite(h->values())) return stop(SqpStatus::InvalidNumber);
  return solve_and_step(
      assemble_qp(point_, derivatives_, nlp_.bounds(), std::move(h),
                  exact ? HessianInertia::Indefinite : HessianInertia::PositiveDefinite));
}

/// False unless everything about the iterate is finite.
bool SqpIteration::evaluate_derivatives() {
  if (!is_finite(point_) || !all_finite(iterate_.lambda) || !all_finite(iterate_.z)) return false;
  derivatives_ = nlp_.eval_derivatives(iterate_.x);
  return all_finite(derivatives_.grad_f) && all_finite(derivatives_.jacobian->values());
}

bool SqpIteration::has_converged() {
  measures_ = sqp_kkt_measures(iterate_, point_, derivatives_, nlp_.bounds());
  const bool feasible = measures_.primal <= options_.constr_viol_tol;
  has_been_feasible_ |= feasible;
  // A residual that rounding could hide proves nothing, however small it comes out.
  return feasible && measures_.dual + measures_.dual_rounding <= options_.dual_inf_tol &&
         measures_.complementarity <= options_.dual_inf_tol;
}

std::shared_ptr<const SymTMatrix> SqpIteration::hessian() {
  if (options_.hessian == SqpHessian::Exact) return nlp_.eval_h(iterate_.x, iterate_.lambda);
  if (quasi_newton_) {
    quasi_newton_->update(secant_pair());
  } else if (options_.hessian == SqpHessian::DampedBfgs) {
    quasi_newton_ = std::make_unique<BFGS>(nlp_.n());
  } else {
    quasi_newton_ = std::make_unique<LBFGS>(nlp_.n(), options_.lbfgs_max_history);
  }
  return quasi_newton_->hessian_triplets();
}

SecantPair SqpIteration::secant_pair() const {
  SecantPair pair{iterate_.x, lagrangian_gradient(derivatives_, iterate_.lambda)};
  blas1::axpy(-1.0, previous_.x, pair.s);
  blas1::axpy(-1.0, lagrangian_gradient(previous_.derivatives, iterate_.lambda), pair.y);
  return pair;
}

SqpIteration::Verdict SqpIteration::solve_and_step(const SqpQpData& qp) {
  auto result = require_conclusive(
      iterate_.working_set
          ? solve_qp_from_working_set(qp_factor_, qp.view(), *iterate_.working_set, qp_options_)
          : solve_qp(qp_factor_, qp.view(), qp_options_));
  if (!result) return Unexpected{result.error()};
  if (gives_step(result->status)) return step_along(*result);

  const SqpPoint model = linearized_point(result->x);
  if (largest_violation(model, nlp_.bounds()) <= options_.constr_viol_tol) {
    // Dependent rows hardly ever agree to the last digit. Within the tolerance they are consistent.
    result->status = QpStatus::Optimal;
    return step_along(*result);
  }
  if (sqp_l1_violation(model, nlp_.bounds()) <= violation_goal()) return step_along(*result);
  return step_towards_feasibility(qp, *result);
}

/// The elastic step does nothing for the linearised constraints. That proves no infeasibility yet,
/// since a steep objective can outweigh the elastic penalty: ask again without the objective.
SqpIteration::Verdict SqpIteration::step_towards_feasibility(const SqpQpData& qp,
                                                             const QpResult& elastic) {
  const SqpQpData least_norm = least_norm_qp(qp, kLeastNormWeight);
  const auto nearest = require_conclusive(solve_qp(qp_factor_, least_norm.view(), qp_options_));
  if (!nearest) return Unexpected{nearest.error()};

  std::optional<AcceptedStep> progress;
  if (measures_.primal > options_.constr_viol_tol) {
    progress = lessen_violation(nearest->x, elastic.x);
    if (!progress && !promises_feasibility(*nearest)) {
      // After a feasible iterate, or where the violation could still be lessened, a dead end is
      // the method's failure and not the problem's.
      const bool infeasible = !has_been_feasible_ && is_locally_infeasible(*nearest);
      return stop(infeasible ? SqpStatus::QpInfeasible : SqpStatus::LineSearchFailed);
    }
  }
  if (gives_step(nearest->status)) {
    const QpWarmStart feasible{nearest->x, nearest->working_set};
    const auto result = require_conclusive(solve_qp(qp_factor_, qp.view(), feasible, qp_options_));
    if (result && gives_step(result->status)) return step_along(*result);
  }
  if (!progress) return stop(SqpStatus::LineSearchFailed);
  accept(*std::move(progress), *nearest);
  return go_on();
}

std::optional<AcceptedStep> SqpIteration::lessen_violation(std::span<const double> nearest,
                                                           std::span<const double> elastic) {
  // A QP keeps to the bounds at any cost to the rows, so θ tells nothing until x is within them.
  if (is_outside_bounds()) return line_search_.search_for_violation(point_, nearest, kInfinity);
  if (auto step = line_search_.search_for_violation(point_, nearest, violation_goal())) return step;
  // Where the Jacobian vanishes, the violation may be at a maximum, and any step may help.
  return line_search_.search_for_violation(point_, elastic, violation_goal());
}

SqpIteration::Verdict SqpIteration::step_along(const QpResult& result) {
  // The merit function must outweigh the multiplier of everything that is violated.
  const double bound_multiplier = is_outside_bounds() ? blas1::amax(result.z) : 0.0;
  const double largest_multiplier = std::max(blas1::amax(result.lambda), bound_multiplier);
  auto step = line_search_.search(point_, {.d = result.x,
                                           .slope = blas1::dot(derivatives_.grad_f, result.x),
                                           .largest_multiplier = largest_multiplier,
                                           .elastic = result.status == QpStatus::Infeasible});
  if (!step) return stop(SqpStatus::LineSearchFailed);
  // The multipliers of an inconsistent QP reflect the elastic penalty, and not the problem.
  if (gives_step(result.status)) {
    move_towards(iterate_.lambda, result.lambda, step->alpha);
    move_towards(iterate_.z, result.z, step->alpha);
  }
  accept(*std::move(step), result);
  return go_on();
}

void SqpIteration::accept(AcceptedStep step, const QpResult& result) {
  previous_ = {std::move(point_.x), std::move(derivatives_)};
  point_ = std::move(step.point);
  iterate_.x = point_.x;
  iterate_.working_set = result.working_set;
}

/// Whether the linearised constraints can be met, and by a step so short that the violation falls
/// at a fair rate. Near a minimum of the violation, that step grows without bound.
bool SqpIteration::promises_feasibility(const QpResult& nearest) const {
  return largest_violation(linearized_point(nearest.x), nlp_.bounds()) <=
             options_.constr_viol_tol &&
         kLeastViolationDecrease * blas1::amax(nearest.x) <= std::max(1.0, blas1::amax(point_.x));
}

/// The least violation's elastic QP weighs the rows by its multipliers, divided by its penalty.
bool SqpIteration::is_locally_infeasible(const QpResult& nearest) const {
  std::vector<double> weights = nearest.lambda;
  for (double& w : weights) w /= qp_options_.elastic_penalty;
  return is_locally_infeasible_at_(iterate_.x, weights);
}

bool SqpIteration::is_outside_bounds() const {
  return bound_violation(point_.x, nlp_.bounds()) > options_.constr_viol_tol;
}

double SqpIteration::violation_goal() const {
  return (1.0 - kLeastViolationDecrease) * sqp_l1_violation(point_, nlp_.bounds());
}

/// x + d, with the constraint values that the Jacobian predicts there.
SqpPoint SqpIteration::linearized_point(std::span<const double> d) const {
  SqpPoint model = point_;
  blas1::axpy(1.0, d, model.x);
  blas1::axpy(1.0, gen_mat_vec(*derivatives_.jacobian, d), model.g);
  return model;
}

}  // namespace

SqpWorkspace make_qp_solver_settings(const RunelNlpAdapter& nlp, const SqpOptions& options,
                                     const LinearSolverFactory& factory) {
  QpOptions qp_options;
  const std::int64_t constraints = std::int64_t{nlp.n()} + nlp.m();
  qp_options.max_iter = static_cast<int>(
      std::clamp<std::int64_t>(kQpIterationsPerConstraint * constraints, qp_options.max_iter,
                               std::numeric_limits<int>::max()));
  std::vector<std::unique_ptr<SparseSymLinearSolverInterface>> spares;
  spares.reserve(kQpKeptFactors - 1);
  for (int k = 0; k < kQpKeptFactors - 1; ++k) spares.push_back(factory(true));
  return {options, qp_options, QpFactor(factory(true), std::move(spares))};
}

SqpExpected<SqpOutcome> optimize_with_warm_start(RunelNlpAdapter& nlp, SqpWorkspace& workspace,
                                                 SqpIterate start) {
  return SqpIteration(nlp, workspace, std::move(start)).run();
}

}  // namespace velkin
