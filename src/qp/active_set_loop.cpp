#include "qp/active_set_loop.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "linalg/blas1.hpp"
#include "qp/ratio_test.hpp"

namespace velkin {
namespace {

using enum WorkingSetStatus;

/// A constraint that a step approaches at a flatter angle than this all but depends on the working
/// set. It blocks only to keep the step from passing it by more than the largest Harris tolerance.
constexpr double kWeakPivot = 1e-8;

class ActiveSetLoop {
 public:
  ActiveSetLoop(const QpContext& context, KktStrategy& kkt, PivotRules rules, QpIterate start)
      : problem_(context.problem),
        constraints_(context.constraints),
        options_(context.options),
        kkt_(kkt),
        rules_(rules),
        iterate_(std::move(start)),
        solution_(problem_.n + constraints_.slots()),
        harris_tol_(options_.harris_tol) {}

  QpExpected<ActiveSetRun> run() && {
    constraints_.snap(iterate_);
    for (int iteration = 0; iteration < options_.max_iter; ++iteration) {
      options_.check_interrupt();
      if (auto solved = compute_step(); !solved) {
        if (solved.error().inertia_failure && set_aside_last_blocker()) continue;
        return Unexpected{solved.error()};
      }
      if (!std::isfinite(blas1::amax(solution_))) return finish(QpStatus::NumericalError);

      if (!is_stationary()) {
        if (!take_step()) return finish(QpStatus::Unbounded);
      } else if (const std::optional<int> slot = slot_to_drop()) {
        drop(*slot);
      } else {
        remove_drift();
        return finish(QpStatus::Optimal);
      }
    }
    return finish(QpStatus::MaxIter);
  }

 private:
  std::span<double> step() { return std::span(solution_).first(problem_.n); }
  std::span<double> multipliers() { return std::span(solution_).subspan(problem_.n); }
  bool is_held(int variable) const { return is_active(iterate_.statuses[problem_.m + variable]); }

  QpExpected<void> compute_step();
  bool is_stationary();
  bool take_step();
  void collect_candidates();
  void consider_candidate(int slot, double step_norm);
  std::optional<int> slot_to_drop();
  void add(const RatioCandidate& blocker);
  void drop(int slot);
  bool set_aside_last_blocker();
  void remove_drift();
  ActiveSetRun finish(QpStatus status);

  const QpProblem& problem_;
  const QpConstraints& constraints_;
  const QpOptions& options_;
  KktStrategy& kkt_;
  PivotRules rules_;

  QpIterate iterate_;
  std::vector<double> solution_;  ///< The step, and then a multiplier for each slot.
  std::vector<double> gradient_;  ///< H·x + g where the step starts.
  std::vector<double> h_step_;    ///< H times the step.
  double shift_ = 0.0;            ///< Of the last step's matrix.
  double gradient_noise_ = 0.0;   ///< The rounding error of the free variables' gradient.
  bool at_minimizer_ = false;     ///< A full Newton step on this working set has been taken.
  std::vector<RatioCandidate> candidates_;
  std::optional<int> last_blocker_;  ///< If the last change of the working set added a slot.
  std::vector<int> set_aside_;       ///< Slots that depend on the working set, and so cannot block.
  double harris_tol_;
  double largest_shift_ = 0.0;
  int changes_ = 0;
};

QpExpected<void> ActiveSetLoop::compute_step() {
  const std::vector<double> hx = sym_mat_vec(*problem_.h, iterate_.x);
  gradient_.resize(problem_.n);
  std::ranges::fill(solution_, 0.0);
  double gradient_scale = 0.0;
  for (int i = 0; i < problem_.n; ++i) {
    gradient_[i] = hx[i] + problem_.g[i];
    solution_[i] = -gradient_[i];
    if (is_held(i)) continue;
    gradient_scale = std::max({gradient_scale, std::abs(hx[i]), std::abs(problem_.g[i])});
  }
  gradient_noise_ = kRoundingNoise * gradient_scale;

  const auto shift = kkt_.solve(iterate_.statuses, solution_);
  if (!shift) return Unexpected{shift.error()};
  shift_ = *shift;
  largest_shift_ = std::max(largest_shift_, shift_);

  for (int i = 0; i < problem_.n; ++i) {
    if (is_held(i)) step()[i] = 0.0;
  }
  h_step_ = sym_mat_vec(*problem_.h, step());
  return {};
}

bool ActiveSetLoop::is_stationary() {
  // A shift shortens every step, and a large one makes the step of a point far from stationary
  // shorter than the tolerance. Then only the balance of the gradient tells.
  if (at_minimizer_ || (shift_ == 0.0 && blas1::amax(step()) <= options_.optimality_tol)) {
    return true;
  }
  if (std::ranges::count_if(iterate_.statuses, is_active) >= problem_.n) return true;

  // (H + δ·I)·s is the part of the gradient that the multipliers do not balance. If that is mere
  // rounding, so is the step, however much a small curvature has magnified it.
  for (int i = 0; i < problem_.n; ++i) {
    if (!is_held(i) && std::abs(h_step_[i] + shift_ * step()[i]) > gradient_noise_) return false;
  }
  return true;
}

/// False if the objective falls without end along the step.
bool ActiveSetLoop::take_step() {
  // A shift makes the step that of another objective. Without positive curvature this one falls
  // until a constraint blocks, however far away, and with it its minimum on the line lies beyond
  // the shifted one's, at 1 + δ·sᵀs / sᵀHs.
  const double curvature = blas1::dot(step(), h_step_);
  const bool is_ray = shift_ > 0.0 && curvature <= 0.0;
  double max_length = 1.0;
  if (is_ray) {
    max_length = kInfinity;
  } else if (shift_ > 0.0) {
    max_length = std::max(1.0, -blas1::dot(gradient_, step()) / curvature);
  }
  collect_candidates();
  const std::optional<BlockedStep> blocked =
      rules_.harris ? harris_ratio_test(candidates_, max_length, harris_tol_)
                    : textbook_ratio_test(candidates_, max_length);
  if (!blocked && is_ray) return false;

  blas1::axpy(blocked ? blocked->length : max_length, step(), iterate_.x);
  at_minimizer_ = shift_ == 0.0;
  if (blocked) add(blocked->blocker);
  return true;
}

void ActiveSetLoop::collect_candidates() {
  const double step_norm = blas1::amax(step());
  candidates_.clear();
  for (int i = 0; i < problem_.n; ++i) consider_candidate(problem_.m + i, step_norm);
  for (int row = 0; row < problem_.m; ++row) consider_candidate(row, step_norm);
}

void ActiveSetLoop::consider_candidate(int slot, double step_norm) {
  if (is_active(iterate_.statuses[slot])) return;
  const double rate = constraints_.value(slot, step());
  const double pivot = std::abs(rate);
  const double full_pivot = step_norm * constraints_.norm(slot);
  if (pivot <= std::max(options_.feasibility_tol, kRoundingNoise * full_pivot)) return;

  const WorkingSetStatus side = rate < 0.0 ? AtLower : AtUpper;
  const double bound = constraints_.target(slot, side);
  if (std::isinf(bound) || std::ranges::count(set_aside_, slot) > 0) return;
  const double leeway = pivot < kWeakPivot * full_pivot ? options_.harris_tol_max : 0.0;
  candidates_.push_back(
      {.slot = slot,
       .is_bound = constraints_.is_bound(slot),
       .side = side,
       .ratio = (bound - constraints_.value(slot, iterate_.x)) / rate + leeway / pivot,
       .pivot = pivot});
}

std::optional<int> ActiveSetLoop::slot_to_drop() {
  std::optional<int> chosen;
  double worst = options_.optimality_tol;
  for (int slot = 0; slot < constraints_.slots(); ++slot) {
    const WorkingSetStatus status = iterate_.statuses[slot];
    if (status != AtLower && status != AtUpper) continue;
    const double pull = status == AtLower ? multipliers()[slot] : -multipliers()[slot];
    if (pull <= worst || pull * constraints_.norm(slot) <= gradient_noise_) continue;
    chosen = slot;
    worst = pull;
    if (!rules_.drop_worst) break;
  }
  return chosen;
}

void ActiveSetLoop::add(const RatioCandidate& blocker) {
  iterate_.statuses[blocker.slot] =
      constraints_.is_equality(blocker.slot) ? Equality : blocker.side;
  constraints_.snap(iterate_);
  last_blocker_ = blocker.slot;
  at_minimizer_ = false;
  ++changes_;

  harris_tol_ += options_.harris_tol_increment;
  if (harris_tol_ > options_.harris_tol_max) harris_tol_ = options_.harris_tol;
}

void ActiveSetLoop::drop(int slot) {
  iterate_.statuses[slot] = Inactive;
  last_blocker_.reset();
  set_aside_.clear();
  at_minimizer_ = false;
  ++changes_;
}

/// A blocker that makes the matrix singular was approached by rounding alone. False if the matrix
/// is not the work of a blocker.
bool ActiveSetLoop::set_aside_last_blocker() {
  if (!last_blocker_) return false;
  iterate_.statuses[*last_blocker_] = Inactive;
  set_aside_.push_back(*std::exchange(last_blocker_, std::nullopt));
  return true;
}

/// Each Harris step leaves the active rows a little off their bounds. This puts them back, unless
/// that does more harm to the others.
void ActiveSetLoop::remove_drift() {
  std::vector<double> correction(solution_.size());
  for (int row = 0; row < problem_.m; ++row) {
    const WorkingSetStatus status = iterate_.statuses[row];
    if (!is_active(status)) continue;
    correction[problem_.n + row] =
        constraints_.target(row, status) - constraints_.value(row, iterate_.x);
  }
  if (blas1::amax(correction) == 0.0 || !kkt_.solve(iterate_.statuses, correction)) return;

  QpIterate corrected = iterate_;
  blas1::axpy(1.0, std::span(correction).first(problem_.n), corrected.x);
  constraints_.snap(corrected);
  if (constraints_.infeasibility(corrected) <= constraints_.infeasibility(iterate_)) {
    iterate_ = std::move(corrected);
  }
}

ActiveSetRun ActiveSetLoop::finish(QpStatus status) {
  if (status != QpStatus::Optimal) std::ranges::fill(solution_, 0.0);
  for (int slot = 0; slot < constraints_.slots(); ++slot) {
    if (constraints_.is_equality(slot)) iterate_.statuses[slot] = Equality;
  }
  return {.status = status,
          .iterate = std::move(iterate_),
          .multipliers = {multipliers().begin(), multipliers().end()},
          .largest_shift = largest_shift_,
          .working_set_changes = changes_,
          .schur_updates = kkt_.schur_updates()};
}

}  // namespace

QpExpected<ActiveSetRun> active_set_loop(const QpContext& context, KktStrategy& kkt,
                                         PivotRules rules, QpIterate start) {
  return ActiveSetLoop(context, kkt, rules, std::move(start)).run();
}

}  // namespace velkin
