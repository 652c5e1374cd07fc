/*
 * Runs the iterations of a solve until a judgement turns into a verdict. An iteration reports and
 * tests the current iterate, renews the Hessian and the barrier parameter, computes a direction
 * and finds a trial point, which then becomes the current one. The steps communicate through data_
 * and cq_, so their order matters: each relies on what earlier ones left there. Judgements become
 * verdicts in conclude, which can also put back the last acceptable iterate. Control can pass to
 * restoration when the barrier update asks for it or when no direction or trial point is found.
 */
#include "algorithm/runel_algorithm.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "algorithm/intermediate_context.hpp"
#include "algorithm/line_search/trial_step.hpp"
#include "algorithm/multiplier_safeguard.hpp"
#include "algorithm/output/direction_trace.hpp"
#include "algorithm/output/iterate_row.hpp"
#include "algorithm/output/iteration_dump.hpp"
#include "algorithm/output/iteration_report.hpp"
#include "common/diagnostics.hpp"
#include "common/error.hpp"
#include "common/numeric.hpp"
#include "common/timing.hpp"
#include "linalg/fused.hpp"
#include "nlp/tnlp.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

constexpr std::string_view kLoopTarget = "velkin_algorithm::runel_alg";

/// A primal step of at most this relative size is lost in rounding, so no line search can judge it.
constexpr double kTinyStepTol = 10.0 * kEpsilon;
/// At a larger constraint violation no step counts as tiny.
constexpr double kTinyStepMaxViolation = 1e-4;
/// A tiny step that moves the constraint multipliers by this much still makes progress.
constexpr double kTinyStepYTol = 0.01;

// Compares entry by entry, relative to |v| + 1: an entry at 99 may move by 100 times kTinyStepTol.
// The first larger entry clears the flag, which also ends the loops over the remaining leaves at
// once. A NaN in the step fails the comparison and so does not count as lost; empty vectors do.
bool is_lost_in_rounding(const Vector& step, const Vector& point) {
  bool lost = true;
  for_each_leaf(
      [&lost](std::span<const double> dv, std::span<const double> v) {
        for (std::size_t i = 0; lost && i < v.size(); ++i) {
          lost = std::abs(dv[i]) / (std::abs(v[i]) + 1.0) <= kTinyStepTol;
        }
      },
      step, point);
  return lost;
}

// Both primal parts must be lost in rounding. The NaN test looks at the whole direction,
// multipliers included, because a tiny step is taken without a line search that could reject it.
bool detect_tiny_step(RunelCalculatedQuantities& cq, const IteratesVector& delta) {
  return is_lost_in_rounding(*delta.x, *cq.curr().x) &&
         is_lost_in_rounding(*delta.s, *cq.curr().s) && !std::isnan(delta.amax()) &&
         cq.curr_constraint_violation() <= kTinyStepMaxViolation;
}

/// An end that the run meets rather than judges, with its reason.
Judgement event(ConvergenceStatus status, std::string_view reason) {
  return {.status = status, .reason = reason};
}

}  // namespace

// Continue is the one status listed here that yields no verdict and so lets the loop go on.
RunelAlgorithm::Verdict RunelAlgorithm::verdict_of(ConvergenceStatus status) {
  switch (status) {
    case ConvergenceStatus::Continue:
      return std::nullopt;
    case ConvergenceStatus::Converged:
      return SolverReturn::Success;
    case ConvergenceStatus::ConvergedToAcceptablePoint:
      return SolverReturn::StopAtAcceptablePoint;
    case ConvergenceStatus::MaxIterExceeded:
      return SolverReturn::MaxiterExceeded;
    case ConvergenceStatus::CpuTimeExceeded:
      return SolverReturn::CpuTimeExceeded;
    case ConvergenceStatus::WallTimeExceeded:
      return SolverReturn::WallTimeExceeded;
    case ConvergenceStatus::LocalInfeasibility:
      return SolverReturn::LocalInfeasibility;
    case ConvergenceStatus::InvalidNumber:
      return SolverReturn::InvalidNumberDetected;
    case ConvergenceStatus::DivergingIterates:
      return SolverReturn::DivergingIterates;
    case ConvergenceStatus::TinyStep:
      return SolverReturn::StopAtTinyStep;
    case ConvergenceStatus::RestorationFailure:
      return SolverReturn::RestorationFailure;
    case ConvergenceStatus::StepFailure:
      return SolverReturn::ErrorInStepComputation;
    case ConvergenceStatus::UserStop:
      return SolverReturn::UserRequestedStop;
    case ConvergenceStatus::StartFailure:
      return SolverReturn::InternalError;
  }
  // A status that no case names ends the run as an internal error instead of letting it continue.
  return SolverReturn::InternalError;
}

// The settings own the restoration phase through a unique_ptr, so they can only be moved in. data_
// and cq_ refer into the context, which is how the final point reaches the caller.
RunelAlgorithm::RunelAlgorithm(SolveContext& context, AlgComponents components,
                               RunSettings settings)
    : context_(context),
      data_(context.data()),
      cq_(context.cq()),
      strategies_(std::move(components)),
      settings_(std::move(settings)) {}

SolverReturn RunelAlgorithm::optimize() {
  const logging::Span span(logging::Level::Info, kLoopTarget, "solve");
  if (!initialize()) {
    return end_with(event(ConvergenceStatus::StartFailure, "the starting point could not be set"));
  }

  IterationDump dump = settings_.binary_dump ? IterationDump::open() : IterationDump();
  // The user sees the starting point and every later iterate before it is tested for convergence.
  // A refusal leaves that iterate as the final point.
  while (announce_iterate(dump)) {
    if (const Verdict verdict = perform_iteration()) return *verdict;
    // The new count is judged before it is stored. With a start at 0 and max_iter = 3000, the run
    // ends after iteration 2999 and iter_count stays at 2999, although curr already holds the
    // point which that iteration produced.
    const int next_count = data_.iter_count + 1;
    if (const Verdict verdict =
            conclude(ConvergenceCheck::judge_iteration_count(next_count, settings_.max_iter))) {
      return *verdict;
    }
    data_.iter_count = next_count;
  }
  return end_with(event(ConvergenceStatus::UserStop, "the user's callback asked to stop"));
}

bool RunelAlgorithm::initialize() {
  AugSystemSolver& aug_solver = context_.aug_solver();
  // Timers and diagnostics go in first, because the iterate initializer is handed this solver and
  // may already use it.
  aug_solver.set_timing_statistics(data_.timing);
  if (settings_.diagnostics) aug_solver.set_diagnostics(settings_.diagnostics);

  strategies_.mu_update->initialize(data_);
  {
    const ScopedTimer timer((*data_.timing)[Timer::InitializeIterates]);
    if (!strategies_.iterate_initializer->set_initial_iterates(data_, cq_, aug_solver)) {
      return false;
    }
  }
  // Has to follow the initializer: until then the parts of curr have dimensions but no values.
  update_hessian();
  return true;
}

/// Hands a new iterate to the dumps and to the user, who may answer false to stop the run.
bool RunelAlgorithm::announce_iterate(IterationDump& dump) {
  dump.write_iteration_record(data_, cq_);
  if (settings_.diagnostics) {
    settings_.diagnostics->advance_iteration();
    iterate_dump::write_row(*settings_.diagnostics, data_, cq_);
  }
  return intermediate_callback_step();
}

bool RunelAlgorithm::intermediate_callback_step() {
  // Without a problem to call back, nobody can stop the run here.
  if (settings_.tnlp == nullptr) return true;
  // The step fields still describe the step that led to this iterate, since report_iteration
  // clears some of them only afterwards. At the start they hold their defaults, and step_norm
  // gives 0.
  const IntermediateData progress{.iter_count = data_.iter_count,
                                  .obj_value = cq_.curr_f(),
                                  .inf_pr = cq_.curr_primal_infeasibility(),
                                  .inf_du = cq_.curr_dual_infeasibility(),
                                  .mu = data_.mu,
                                  .d_norm = data_.step_norm(),
                                  .regularization_size = data_.regularization,
                                  .alpha_du = data_.alpha_dual,
                                  .alpha_pr = data_.alpha_primal,
                                  .ls_trials = data_.ls_trials};
  // Lives until the callback has returned, so the context stays available to it throughout.
  const IntermediateScope scope(context_);
  return settings_.tnlp->intermediate_callback(progress);
}

RunelAlgorithm::Verdict RunelAlgorithm::perform_iteration() {
  const logging::Span span(logging::Level::Info, kLoopTarget, "iteration",
                           {{"iter", data_.iter_count}});
  report_iteration();
  if (const Verdict verdict = check_termination()) return verdict;
  // Comes after the convergence test, so a run that ends there is spared the update, and data_.w
  // may then still belong to an earlier iterate.
  update_hessian();

  const double old_mu = data_.mu;
  if (const Verdict verdict = update_barrier_parameter()) return verdict;
  if (oracle_asks_for_restoration()) return enter_restoration();
  // What the acceptor remembers was measured on the barrier objective under the old mu, and values
  // under a new mu do not compare with it.
  if (data_.mu != old_mu) strategies_.line_search->acceptor().reset();

  if (!compute_search_direction()) {
    if (settings_.restoration_phase) return enter_restoration();
    return conclude(ConvergenceCheck::judge_failed_direction_without_restoration());
  }
  {
    const ScopedTimer timer((*data_.timing)[Timer::ComputeAcceptableTrialPoint]);
    // The call is evaluated before the timer is destroyed, so a restoration entered from here
    // counts towards this timer, unlike one entered further up.
    if (!find_trial_point()) return enter_restoration();
  }
  accept_trial_point();
  return std::nullopt;
}

void RunelAlgorithm::report_iteration() {
  {
    const ScopedTimer timer((*data_.timing)[Timer::OutputIteration]);
    IterationOutput& output = *strategies_.iteration_output;
    output.reset();
    if (settings_.print_iterations) print_iteration_row(data_, output.write_output(data_, cq_));
  }
  emit_iteration_event(data_, cq_);
  // Must come last, as the row and the event read these fields. From here on they collect notes
  // for the next report.
  data_.reset_iteration_info();
}

RunelAlgorithm::Verdict RunelAlgorithm::check_termination() {
  const ScopedTimer timer((*data_.timing)[Timer::CheckConvergence]);
  ConvergenceCheck& check = *strategies_.conv_check;
  // The reference is bound to data_.judgement itself, so the strategies can read the same
  // judgement later in the iteration.
  const Judgement& judgement = data_.judgement = check.judge_iterate(data_.iter_count, data_, cq_);
  const Verdict verdict = conclude(judgement);
  // Saved only after conclude, which may need the previously saved iterate, and only if the run
  // goes on.
  if (!verdict && judgement.acceptable) {
    last_acceptable_iterate_ = data_.curr;
    check.set_last_objective(cq_.curr_f());
  }
  return verdict;
}

RunelAlgorithm::Verdict RunelAlgorithm::conclude(const Judgement& judgement) {
  if (!judgement.reason.empty()) {
    VELKIN_DEBUG(logging::kAlgorithm, "iteration {}: {}", data_.iter_count, judgement.reason);
  }
  if (judgement.at_last_acceptable_iterate) {
    // Without this check an empty optional would be assigned to curr and leave the run with no
    // current point.
    require(last_acceptable_iterate_.has_value(), "a judgement falls back on no iterate");
    data_.curr = last_acceptable_iterate_;
    // A leftover trial would belong to the iterate that has just been given up.
    data_.trial.reset();
  }
  return verdict_of(judgement.status);
}

SolverReturn RunelAlgorithm::end_with(const Judgement& judgement) {
  const Verdict verdict = conclude(judgement);
  if (!verdict) fail("'{}' does not end the run", judgement.reason);
  return *verdict;
}

void RunelAlgorithm::update_hessian() {
  const ScopedTimer timer((*data_.timing)[Timer::UpdateHessian]);
  strategies_.hessian_updater->update_hessian(data_, cq_);
}

RunelAlgorithm::Verdict RunelAlgorithm::update_barrier_parameter() {
  const ScopedTimer timer((*data_.timing)[Timer::UpdateBarrierParameter]);
  MuUpdate& update = *strategies_.mu_update;
  const double old_mu = data_.mu;
  // Read before the update, which clears tiny_step. In monotone mode, after repeated tiny steps,
  // only a new mu changes the problem enough to go on.
  const bool only_mu_can_help = data_.tiny_step && update.in_monotone_mode();
  data_.mu = update.update_barrier_parameter(data_, cq_, *strategies_.search_dir_calc);
  if (!only_mu_can_help) return std::nullopt;
  // The judge gets the change of mu: a drop from 0.1 to 0.02 arrives as -0.08, an unchanged mu as
  // 0.
  return conclude(strategies_.conv_check->judge_tiny_steps(data_.mu - old_mu));
}

bool RunelAlgorithm::oracle_asks_for_restoration() {
  // Reading the request also clears it, so it acts once, even when there is no phase to answer it.
  if (!std::exchange(data_.restoration_requested, false)) return false;
  if (settings_.restoration_phase) return true;
  VELKIN_WARN(logging::kAlgorithm,
              "[VELKIN] probing-oracle iterate-quality guard fired at iter {}, but no restoration "
              "phase is configured; continuing with μ={:.3e}.",
              data_.iter_count, data_.mu);
  return false;
}

bool RunelAlgorithm::compute_search_direction() {
  const ScopedTimer timer((*data_.timing)[Timer::ComputeSearchDirection]);
  bool solved = false;
  {
    // The linear solver records all fields but the last.
    // clang-format off
    logging::Span span(logging::Level::Info, logging::kLinsol, "linear_solve",
                       {{"n"}, {"matrix_nnz"}, {"factor_nnz"}, {"inertia_neg"}, {"fill_ratio"},
                        {"ordering"}, {"regularization"}});
    // clang-format on
    solved = strategies_.search_dir_calc->compute_search_direction(data_, cq_);
    // Recorded after the solve, since report_iteration has set the value to 0 and the solve is
    // what may raise it.
    span.record({{"regularization", data_.regularization}});
    VELKIN_DEBUG(logging::kLinsol, "kkt solve complete");
  }
  // Outside the span, so tracing does not count as linear-solve time. A failed solve has no new
  // direction to trace.
  if (solved) trace_direction(data_, cq_);
  return solved;
}

bool RunelAlgorithm::find_trial_point() {
  const IteratesVector delta = data_.delta.value();  // A copy: the line search may replace it.
  const double alpha_primal = cq_.curr_primal_frac_to_the_bound(data_.tau, delta);
  const double alpha_dual = cq_.curr_dual_frac_to_the_bound(data_.tau, delta);
  if (detect_tiny_step(cq_, delta)) {
    // This path skips note_regular_step, so tiny steps do not make the watch forget earlier
    // restorations.
    take_tiny_step(delta, alpha_primal, alpha_dual);
    return true;
  }

  // Any step that is not tiny breaks the row, whether or not the line search then succeeds.
  tiny_step_last_iteration_ = false;
  const LineSearchStatus status = strategies_.line_search->find_acceptable_trial_point(
      data_, cq_, delta, strategies_.search_dir_calc.get(), alpha_primal, alpha_dual);
  if (status != LineSearchStatus::Accepted) return false;
  restoration_watch_.note_regular_step();
  return true;
}

void RunelAlgorithm::take_tiny_step(const IteratesVector& delta, double alpha_primal,
                                    double alpha_dual) {
  take_unchecked_step(data_, cq_, delta, alpha_primal, alpha_dual, AlphaForY::Primal);
  data_.ls_trials = 0;
  // Uses the flag as the previous iteration left it. Two tiny steps in a row give TinyStep and
  // then RepeatedTinyStep, and the second sets data_.tiny_step for the next barrier update.
  data_.step_kind = tiny_step_last_iteration_ ? StepKind::RepeatedTinyStep : StepKind::TinyStep;
  if (tiny_step_last_iteration_) data_.tiny_step = true;
  // If the first step moves a constraint multiplier by 0.5, the flag stays false and the next tiny
  // step counts as a first one again.
  tiny_step_last_iteration_ = std::max(delta.y_c->amax(), delta.y_d->amax()) < kTinyStepYTol;
}

void RunelAlgorithm::accept_trial_point() {
  const ScopedTimer timer((*data_.timing)[Timer::AcceptTrialPoint]);
  data_.accept_trial_point();
  // Needs the new point in place: before the swap, curr is still the old iterate.
  correct_bound_multipliers(data_, cq_);
}

}  // namespace velkin
