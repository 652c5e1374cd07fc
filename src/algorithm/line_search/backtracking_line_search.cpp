#include "algorithm/line_search/backtracking_line_search.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/kkt/pd_search_dir_calc.hpp"
#include "algorithm/line_search/trial_step.hpp"
#include "algorithm/runel_data.hpp"
#include "common/environment.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

constexpr double kStepCut = 0.5;
constexpr double kSmallestStep = 1e-12;
constexpr int kMaxTrials = 50;
constexpr int kMaxCorrections = 4;
/// The factor by which each second-order correction must reduce θ for another to follow.
constexpr double kCorrectionProgress = 0.99;
/// A step that multiplies the violation by more than this has left the region in which the
/// linearisation means anything. The filter rejects such a point outright, as it does one whose
/// barrier objective grows by more than `kBarrierGrowthDecades` decades beyond its own size.
constexpr double kViolationBlowUp = 1e4;
constexpr double kBarrierGrowthDecades = 5.0;
/// Below this size of the barrier objective, its growth is measured against 10^6 instead.
constexpr double kSmallBarrierObjective = 10.0;
constexpr double kSmallBarrierGrowth = 1e6;

struct TrialValues {
  double theta;
  double phi;
};

/// Nothing where a function cannot be evaluated or a slack is not positive.
std::optional<TrialValues> evaluate_trial_point(RunelCalculatedQuantities& cq) {
  const TrialValues values{cq.trial_constraint_violation(), cq.trial_barrier_obj()};
  if (!std::isfinite(values.theta) || !std::isfinite(values.phi)) return std::nullopt;
  return values;
}

/// Whether a trial point is so much worse than the start that no later step can be expected to
/// make up for it.
bool blows_up(const LineSearchReference& start, const TrialValues& trial) {
  if (trial.theta > kViolationBlowUp * std::max(1.0, start.theta)) return true;
  // A step towards feasibility may pay for it with the barrier objective, as in restoration.
  const double growth = trial.phi - start.phi;
  if (!(growth > 0.0) || trial.theta < start.theta) return false;
  const double size = std::abs(start.phi);
  return size > kSmallBarrierObjective
             ? std::log10(growth) > std::log10(size) + kBarrierGrowthDecades
             : growth > kSmallBarrierGrowth;
}

LineSearchReference reference_at_current_point(RunelCalculatedQuantities& cq,
                                               const IteratesVector& delta) {
  return {cq.curr_constraint_violation(), cq.curr_barrier_obj(),
          cq.curr_grad_barr_t_delta(*delta.x, *delta.s)};
}

void note_step(RunelData& data, StepKind kind, double alpha_primal, double alpha_dual, int trials) {
  data.step_kind = kind;
  data.alpha_primal = alpha_primal;
  data.alpha_dual = alpha_dual;
  data.ls_trials = trials;
}

void trace_accepted_step(const RunelData& data, const LineSearchReference& start,
                         const TrialValues& trial) {
  if (!env_is_set("VELKIN_DBG_LS")) return;
  VELKIN_DEBUG(logging::kLinesearch,
               "[VK_LS] iter={} mu={:.3e} alpha={:.3e} alpha_d={:.3e} mode={} theta={:.6e} "
               "theta_trial={:.6e} phi={:.6e} phi_trial={:.6e} n_steps={}",
               data.iter_count, data.mu, data.alpha_primal, data.alpha_dual,
               letter_of(data.step_kind), start.theta, trial.theta, start.phi, trial.phi,
               data.ls_trials - 1);
}

}  // namespace

BacktrackingLineSearch::BacktrackingLineSearch(AlgorithmOptions options,
                                               std::unique_ptr<LineSearchAcceptor> acceptor)
    : options_(std::move(options)), acceptor_(std::move(acceptor)) {}

LineSearchStatus BacktrackingLineSearch::find_acceptable_trial_point(
    RunelData& data, RunelCalculatedQuantities& cq, const IteratesVector& delta,
    PdSearchDirCalc* search_dir, double alpha_primal_max, double alpha_dual_max) {
  if (!data.curr) return LineSearchStatus::Stopped;
  if (options_.accept_every_trial_step) {
    take_unchecked_step(data, cq, delta, alpha_primal_max, alpha_dual_max, options_.alpha_for_y);
    data.step_kind = StepKind::Unmarked;
    data.ls_trials = 1;
    return LineSearchStatus::Accepted;
  }
  if (soft_resto_count_) return continue_soft_resto(data, cq, delta);

  Ray ray{delta, alpha_primal_max, alpha_dual_max, reference_at_current_point(cq, delta)};
  update_watchdog(data, ray);
  if (watchdog_) ray.start = watchdog_->ray.start;
  acceptor_->init_this_line_search(data, cq, delta);
  BacktrackOutcome outcome = backtrack(data, cq, ray, alpha_primal_max, search_dir);

  if (watchdog_ && outcome.status == LineSearchStatus::Stopped) {
    if (take_watchdog_step(data, ray, outcome)) return LineSearchStatus::Accepted;
    ray = return_to_watchdog_point(data, cq);
    // The full step has been tried, and the factor that corrections need is another point's.
    outcome = backtrack(data, cq, ray, kStepCut * ray.alpha_primal_max, nullptr);
  }
  stop_watchdog();

  if (outcome.status != LineSearchStatus::Accepted) {
    return begin_soft_resto(data, cq, ray.delta, outcome);
  }
  shortened_iter_count_ = outcome.n_steps > 0 ? shortened_iter_count_ + 1 : 0;
  return LineSearchStatus::Accepted;
}

// The watchdog.

void BacktrackingLineSearch::stop_watchdog() {
  if (!watchdog_) return;
  watchdog_.reset();
  shortened_iter_count_ = 0;
}

void BacktrackingLineSearch::update_watchdog(const RunelData& data, const Ray& ray) {
  if (last_mu_ != data.mu) {
    // What was counted and saved belongs to another barrier problem.
    watchdog_.reset();
    shortened_iter_count_ = 0;
    last_mu_ = data.mu;
  }
  const int trigger = options_.watchdog_shortened_iter_trigger;
  if (!watchdog_ && trigger >= 1 && shortened_iter_count_ >= trigger) {
    watchdog_ = Watchdog{*data.curr, data.w, ray};
  }
}

/// Keeps the rejected trial point, while the watchdog's patience lasts.
/// A step that blows up is given up at once: the violation or the barrier objective would not come
/// back from it within the watchdog's patience, and a verdict made out there would be about the
/// blow-up, not the problem.
bool BacktrackingLineSearch::take_watchdog_step(RunelData& data, const Ray& ray,
                                                const BacktrackOutcome& outcome) {
  if (outcome.evaluation_error || outcome.blew_up ||
      ++watchdog_->trial_count > options_.watchdog_trial_iter_max) {
    return false;
  }
  note_step(data, StepKind::Watchdog, outcome.alpha, ray.alpha_dual_max, outcome.n_steps + 1);
  return true;
}

BacktrackingLineSearch::Ray BacktrackingLineSearch::return_to_watchdog_point(
    RunelData& data, RunelCalculatedQuantities& cq) {
  Ray ray = watchdog_->ray;
  data.curr = watchdog_->iterate;
  data.w = watchdog_->w;
  data.delta = ray.delta;
  stop_watchdog();
  acceptor_->init_this_line_search(data, cq, ray.delta);
  return ray;
}

// Backtracking.

/// Starts with the primal step size `alpha`; the dual step is never cut. Under the watchdog, only
/// the first point is tried.
BacktrackingLineSearch::BacktrackOutcome BacktrackingLineSearch::backtrack(
    RunelData& data, RunelCalculatedQuantities& cq, const Ray& ray, double alpha,
    PdSearchDirCalc* search_dir) {
  const LineSearchReference& start = ray.start;
  const double alpha_min =
      std::max(kSmallestStep, acceptor_->calculate_alpha_min(start.dphi, start.theta));

  BacktrackOutcome outcome{LineSearchStatus::AlphaTooSmall, alpha};
  const auto ends = [&outcome](LineSearchStatus status) {
    outcome.status = status;
    return outcome;
  };
  for (int n_steps = 0; alpha >= alpha_min; ++n_steps, alpha *= kStepCut) {
    outcome.alpha = alpha;
    outcome.n_steps = n_steps;
    set_trial_point(data, ray.delta, alpha, ray.alpha_dual_max, options_.alpha_for_y);
    const std::optional<TrialValues> trial = evaluate_trial_point(cq);
    if (!trial) outcome.evaluation_error = true;

    if (trial && acceptor_->accepts_trial_point(alpha, start, trial->theta, trial->phi)) {
      const StepKind kind = acceptor_->update_for_next_iteration(alpha, start, trial->phi);
      note_step(data, kind, alpha, ray.alpha_dual_max, n_steps + 1);
      trace_accepted_step(data, start, *trial);
      return ends(LineSearchStatus::Accepted);
    }
    if (watchdog_) {
      outcome.blew_up = blow_up_guard_ && trial && blows_up(start, *trial);
      return ends(LineSearchStatus::Stopped);
    }
    if (n_steps + 1 == kMaxTrials) return ends(LineSearchStatus::Stopped);

    const bool correctable =
        n_steps == 0 && search_dir != nullptr && trial && needs_correction(start, trial->theta);
    if (correctable && try_second_order_corrections(data, cq, *search_dir, start, alpha)) {
      return ends(LineSearchStatus::Accepted);
    }
  }
  return outcome;
}

/// Where the constraints hold exactly, as they do when there are none, the corrected step would be
/// the rejected one again. Not so with Mehrotra's corrector, which a corrected step leaves out.
bool BacktrackingLineSearch::needs_correction(const LineSearchReference& start,
                                              double theta_trial) const {
  return theta_trial >= start.theta && (theta_trial > 0.0 || options_.mehrotra_algorithm);
}

/// Solves for the step again, with the constraint values at the rejected trial point added to the
/// right-hand side. A corrected point is judged as if it had the rejected step size `alpha`.
bool BacktrackingLineSearch::try_second_order_corrections(RunelData& data,
                                                          RunelCalculatedQuantities& cq,
                                                          PdSearchDirCalc& search_dir,
                                                          const LineSearchReference& start,
                                                          double alpha) {
  const auto c_soc = cq.curr_c()->make_new_copy();
  const auto dms_soc = cq.curr_d_minus_s()->make_new_copy();
  double alpha_primal = alpha;
  double last_theta = cq.trial_constraint_violation();

  for (int count = 0; count < kMaxCorrections; ++count) {
    c_soc->add_one_vector(1.0, *cq.trial_c(), alpha_primal);
    dms_soc->add_one_vector(1.0, *cq.trial_d_minus_s(), alpha_primal);
    const auto step = search_dir.compute_soc_step(data, cq, *c_soc, *dms_soc);
    if (!step) return false;

    alpha_primal = cq.curr_primal_frac_to_the_bound(data.tau, *step);
    const double alpha_dual = cq.curr_dual_frac_to_the_bound(data.tau, *step);
    set_trial_point(data, *step, alpha_primal, alpha_dual, AlphaForY::Primal);
    const std::optional<TrialValues> trial = evaluate_trial_point(cq);
    if (!trial) return false;

    if (acceptor_->accepts_trial_point(alpha, start, trial->theta, trial->phi)) {
      const StepKind kind = acceptor_->update_for_next_iteration(alpha, start, trial->phi);
      note_step(data, corrected(kind), alpha_primal, alpha_dual, 1);
      return true;
    }
    if (trial->theta > kCorrectionProgress * last_theta) return false;
    last_theta = trial->theta;
  }
  return false;
}

// Soft restoration.

LineSearchStatus BacktrackingLineSearch::begin_soft_resto(RunelData& data,
                                                          RunelCalculatedQuantities& cq,
                                                          const IteratesVector& delta,
                                                          const BacktrackOutcome& failure) {
  acceptor_->augment_filter(cq.curr_constraint_violation(), cq.curr_barrier_obj());
  const SoftRestoOutcome outcome = try_soft_resto_step(data, cq, delta);
  if (outcome == SoftRestoOutcome::Continue) soft_resto_count_ = 0;
  if (outcome != SoftRestoOutcome::Failed) return LineSearchStatus::Accepted;

  data.trial.reset();
  note_step(data, StepKind::Restoration, failure.alpha, 0.0, failure.n_steps + 1);
  return failure.status;
}

LineSearchStatus BacktrackingLineSearch::continue_soft_resto(RunelData& data,
                                                             RunelCalculatedQuantities& cq,
                                                             const IteratesVector& delta) {
  SoftRestoOutcome outcome = SoftRestoOutcome::Failed;
  if (++*soft_resto_count_ <= options_.max_soft_resto_iters) {
    acceptor_->init_this_line_search(data, cq, delta);
    outcome = try_soft_resto_step(data, cq, delta);
  }
  if (outcome != SoftRestoOutcome::Continue) soft_resto_count_.reset();
  if (outcome != SoftRestoOutcome::Failed) return LineSearchStatus::Accepted;

  data.trial.reset();
  note_step(data, StepKind::Restoration, 0.0, 0.0, 0);
  return LineSearchStatus::Stopped;
}

/// Tries the longest step that is the same for the primal and the dual variables.
BacktrackingLineSearch::SoftRestoOutcome BacktrackingLineSearch::try_soft_resto_step(
    RunelData& data, RunelCalculatedQuantities& cq, const IteratesVector& delta) {
  const double required_reduction = options_.soft_resto_pderror_reduction_factor;
  if (required_reduction == 0.0) return SoftRestoOutcome::Failed;

  const double alpha = std::min(cq.curr_primal_frac_to_the_bound(data.tau, delta),
                                cq.curr_dual_frac_to_the_bound(data.tau, delta));
  set_trial_point(data, delta, alpha, alpha, AlphaForY::Primal);
  const std::optional<TrialValues> trial = evaluate_trial_point(cq);
  if (!trial) return SoftRestoOutcome::Failed;

  // With step size 0, the acceptor asks for no Armijo decrease.
  if (acceptor_->accepts_trial_point(0.0, reference_at_current_point(cq, delta), trial->theta,
                                     trial->phi)) {
    note_step(data, StepKind::SoftRestorationEnd, alpha, alpha, 1);
    return SoftRestoOutcome::AcceptorAccepted;
  }
  const double allowed_error = required_reduction * cq.curr_primal_dual_system_error(data.mu);
  const double error = cq.trial_primal_dual_system_error(data.mu);
  if (!std::isfinite(error) || error > allowed_error) return SoftRestoOutcome::Failed;
  note_step(data, StepKind::SoftRestoration, alpha, alpha, 1);
  return SoftRestoOutcome::Continue;
}

}  // namespace velkin
