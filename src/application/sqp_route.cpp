#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "algorithm/infeasibility_verdict.hpp"
#include "application/nlp_setup.hpp"
#include "application/runel_application.hpp"
#include "common/environment.hpp"
#include "common/option_reader.hpp"
#include "linalg/dense_vector.hpp"
#include "observability/log.hpp"
#include "sqp/sqp_iteration.hpp"
#include "sqp/user_order.hpp"
#include "tivak-adapter/tivak_factory.hpp"

namespace velkin {
namespace {

/// One end of a solve, as the caller and as the problem are told it.
struct Ending {
  ApplicationReturnStatus for_caller;
  SolverReturn for_problem;
};

Ending ending_of(SqpStatus status) {
  using enum ApplicationReturnStatus;
  switch (status) {
    case SqpStatus::Converged:
      return {SolveSucceeded, SolverReturn::Success};
    case SqpStatus::MaxIterations:
      return {MaximumIterationsExceeded, SolverReturn::MaxiterExceeded};
    case SqpStatus::QpInfeasible:
      return {InfeasibleProblemDetected, SolverReturn::LocalInfeasibility};
    case SqpStatus::LineSearchFailed:
      return {SearchDirectionBecomesTooSmall, SolverReturn::ErrorInStepComputation};
    case SqpStatus::InvalidNumber:
      return {InvalidNumberDetected, SolverReturn::InvalidNumberDetected};
    case SqpStatus::HessianTooLarge:
      return {InsufficientMemory, SolverReturn::OutOfMemory};
    case SqpStatus::DivergingIterates:
      return {DivergingIterates, SolverReturn::DivergingIterates};
    case SqpStatus::StepFailed:
      return {ErrorInStepComputation, SolverReturn::ErrorInStepComputation};
  }
  return {InternalError, SolverReturn::InternalError};
}

SqpExpected<SqpIterate> cold_start(RunelNlpAdapter& adapter) {
  auto x = adapter.starting_x();
  if (!x) {
    return Unexpected{
        SqpError::dimension_mismatch(fmt::format("x_init length must be n = {}", adapter.n()))};
  }
  SqpIterate start = SqpIterate::zeros(adapter.n(), adapter.m());
  start.x = *std::move(x);
  return start;
}

/// Each change of the working set gives the QP's matrix a new pattern, which tivak orders afresh.
/// There an ordering that is quick to find does better than the nested dissection that tivak
/// would choose above order 10,000. An ordering named in the environment still holds.
LinearSolverFactory qp_solver_factory() {
  TivakConfig config = tivak_config_from_env();
  if (!parse_ordering_name(env_text("VELKIN_TIVAK_ORDERING").value_or(""))) {
    config.ordering = tivak::OrderingMethod::Amf;
  }
  return tivak_factory(config);
}

/// Of the entries of x0 that lie outside their bounds, the most that the warning names.
constexpr int kNamedEntries = 5;

/// How far outside a bound the interior-point method, with its default options, may leave its
/// solution: it relaxes each bound b by this much.
double interior_point_relaxation(double bound) {
  constexpr double kRelaxationCap = 1e-4;  // The default constr_viol_tol, which caps it.
  return std::fmin(OrigRunelNlp::kDefaultBoundRelaxation * std::fmax(1.0, std::abs(bound)),
                   kRelaxationCap);
}

/// The method evaluates the functions where it starts, and one defined only within the bounds may
/// fail there. The warning names the entries that lie outside, in the user's numbering. A start
/// taken from an interior-point solution may lie outside by that method's relaxation of the bounds,
/// as its solution may: that is no mistake to warn of.
void warn_of_start_outside_bounds(std::span<const double> x, const SqpBounds& bounds,
                                  const NlpIndexMaps& maps) {
  std::string named;
  int outside = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double lower = bounds.x_l[i];
    const double upper = bounds.x_u[i];
    const bool below = x[i] < lower - interior_point_relaxation(lower);
    if (!below && !(x[i] > upper + interior_point_relaxation(upper))) continue;
    if (++outside > kNamedEntries) continue;
    named += fmt::format("{}x0[{}] = {} ({} {})", named.empty() ? "" : ", ", maps.x_full_index[i],
                         x[i], below ? "below" : "above", below ? bounds.x_l[i] : bounds.x_u[i]);
  }
  if (outside == 0) return;
  const std::string more =
      outside > kNamedEntries ? fmt::format(" and {} more", outside - kNamedEntries) : "";
  VELKIN_WARN(logging::kSqp,
              "x0 lies outside the bounds at {}{}: the SQP method evaluates the problem there "
              "before its first step",
              named, more);
}

/// A quasi-Newton Hessian is dense; the user is told what it would take, and what avoids it.
void warn_of_dense_hessian(const OrigRunelNlp& nlp, SqpHessian hessian) {
  constexpr double kBytesPerValue = sizeof(double);
  const int n = nlp.n_x();
  const double entries = 0.5 * n * (n + 1.0);
  const char* exact = nlp.has_hessian()
                          ? "Set sqp_hessian = \"exact\", and the method uses the problem's "
                            "sparse Hessian"
                          : "Give the problem hessian() and hessianstructure(), and the method "
                            "uses their sparse exact Hessian (sqp_hessian = \"exact\")";
  VELKIN_WARN(logging::kSqp,
              "the SQP method's {} Hessian is a dense matrix, and at n = {} its lower triangle "
              "would hold {:.1e} entries, {:.1f} GB of values alone: more than fit here. {}; or "
              "solve by the interior-point method (leave algorithm at its default), whose "
              "limited-memory Hessian is never formed",
              hessian == SqpHessian::LBfgs ? "limited-memory BFGS" : "damped BFGS", n, entries,
              entries * kBytesPerValue / 1e9, exact);
}

SqpExpected<SqpOutcome> optimize(OrigRunelNlp& nlp, const SqpOptions& options,
                                 const std::optional<SqpWarmStart>& warm_start) {
  RunelNlpAdapter adapter(nlp);
  auto start = warm_start ? to_method_order(*warm_start, nlp.maps()) : cold_start(adapter);
  if (!start) return Unexpected{start.error()};
  warn_of_start_outside_bounds(start->x, adapter.bounds(), nlp.maps());
  SqpWorkspace workspace = make_qp_solver_settings(adapter, options, qp_solver_factory());
  workspace.qp_options.check_interrupt = [&nlp] { nlp.adapter().tnlp().check_interrupt(); };
  workspace.is_locally_infeasible_at = [&nlp, &options](std::span<const double> x,
                                                        std::span<const double> row_weights) {
    const DenseVector y_c = DenseVector::from_values(row_weights.first(nlp.n_c()));
    const DenseVector y_d = DenseVector::from_values(row_weights.subspan(nlp.n_c()));
    const RowWeights weights{.y_c = y_c, .y_d = y_d, .penalty = 1.0};
    return is_locally_infeasible_at(nlp, DenseVector::from_values(x),
                                    infeasibility_tolerances(options.constr_viol_tol), &weights);
  };
  return optimize_with_warm_start(adapter, workspace, *std::move(start));
}

/// The part of sign·z that is positive, at each position that has a bound on that side.
DenseVector one_sided(std::span<const double> z, double sign, std::span<const int> positions) {
  std::vector<double> packed;
  for (const int position : positions) packed.push_back(std::max(0.0, sign * z[position]));
  return DenseVector::from_values(packed);
}

/// The status that the problem was given, which is not a success unless the values at the point
/// could be had.
SolverReturn hand_back_iterate(const OrigRunelNlp& nlp, const SqpIterate& iterate,
                               SolverReturn status, FixedMultipliers fixed) {
  const std::span<const double> lambda = iterate.lambda;
  const auto solution = hand_back(nlp,
                                  {.x = DenseVector::from_values(iterate.x),
                                   .y_c = DenseVector::from_values(lambda.first(nlp.n_c())),
                                   .y_d = DenseVector::from_values(lambda.subspan(nlp.n_c())),
                                   .z_l = one_sided(iterate.z, 1.0, nlp.maps().x_l_index),
                                   .z_u = one_sided(iterate.z, -1.0, nlp.maps().x_u_index),
                                   .status = status},
                                  fixed);
  return solution ? solution->status : status;
}

}  // namespace

ApplicationReturnStatus RunelApplication::solve_active_set_sqp(const std::shared_ptr<TNLP>& tnlp) {
  // The options on fixed variables, infinite bounds, relaxation and scaling do not apply here.
  const auto created = create_nlp(tnlp, {.lower_inf = -kAbsentBound, .upper_inf = kAbsentBound});
  if (!created) return created.error();
  OrigRunelNlp& nlp = **created;

  const SqpOptions options = SqpOptions::from_options(options_);
  if (options.hessian == SqpHessian::Exact) {
    const bool chosen = OptionReader(options_).text("sqp_hessian").has_value();
    if (!can_give_exact_hessian(nlp, chosen ? "sqp_hessian" : "hessian_approximation",
                                logging::kSqp)) {
      return ApplicationReturnStatus::InvalidOption;
    }
  }
  const auto outcome = optimize(nlp, options, std::exchange(sqp_warm_start_, std::nullopt));
  const SqpError* failure = nullptr;
  if (!outcome) {
    failure = &outcome.error();
  } else if (outcome->failure) {
    failure = &*outcome->failure;
  }
  if (failure != nullptr && env_is_set("VELKIN_DBG_SQP")) {
    VELKIN_WARN(logging::kSqp, "[SQP] optimize_with_warm_start error: {}", failure->description());
  }
  if (!outcome) return ApplicationReturnStatus::InternalError;
  if (outcome->status == SqpStatus::HessianTooLarge) {
    warn_of_dense_hessian(nlp, options.hessian);
  }

  // A QP without an answer, as on a working set whose rows are dependent, is no broken invariant:
  // the step could not be computed, and the user is given the point where that happened.
  const SqpIterate& iterate = outcome->iterate;
  if (!failure) {
    last_working_set_.reset();
    if (iterate.working_set) last_working_set_ = to_user_order(*iterate.working_set, nlp.maps());
  }
  statistics_.iteration_count = outcome->iteration_count;
  statistics_.final_objective = outcome->objective;
  statistics_.dual_infeasibility = outcome->measures.dual;
  statistics_.primal_infeasibility = outcome->measures.primal;
  statistics_.complementarity = 0.0;

  const Ending ending = ending_of(outcome->status);
  const SolverReturn handed_back =
      hand_back_iterate(nlp, iterate, ending.for_problem, fixed_multipliers_from_options(options_));
  return handed_back == ending.for_problem ? ending.for_caller : to_application_status(handed_back);
}

}  // namespace velkin
