#include "qp/active_set_loop.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "linalg/blas1.hpp"
#include "qp/ratio_test.hpp"

namespace velkin {
namespace {

using enum WorkingSetStatus;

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
      if (auto solved = compute_step(); !solved) return Unexpected{solved.error()};
      if (!std::isfinite(blas1::amax(solution_))) return finish(QpStatus::NumericalError);

      if (!is_stationary()) {
        if (!take_step()) return finish(QpStatus::Unbounded);
      } else if (const std::optional<int> slot = slot_to_drop()) {
        change(*slot, Inactive);
      } else {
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
  std::optional<int> slot_to_drop();
  void change(int slot, WorkingSetStatus status);
  void expand_harris_tol();
  ActiveSetRun finish(QpStatus status);

  const QpProblem& problem_;
  const QpConstraints& constraints_;
  const QpOptions& options_;
  KktStrategy& kkt_;
  PivotRules rules_;

  QpIterate iterate_;
  std::vector<double> solution_;  ///< The step, and then a multiplier for each slot.
  std::vector<double> h_step_;    ///< H times the step.
  double shift_ = 0.0;            ///< Of the last step's matrix.
  double gradient_noise_ = 0.0;   ///< The rounding error of the free variables' gradient.
  bool at_minimizer_ = false;     ///< A full Newton step on this working set has been taken.
  std::vector<RatioCandidate> candidates_;
  double harris_tol_;
  double largest_shift_ = 0.0;
  int changes_ = 0;
};

QpExpected<void> ActiveSetLoop::compute_step() {
  // The gradient of a variable on its bound goes straight into that bound's multiplier. It is kept
  // out of the solve, where an elastic penalty would drown the digits of everything else.
  const std::vector<double> hx = sym_mat_vec(*problem_.h, iterate_.x);
  std::ranges::fill(solution_, 0.0);
  double gradient_scale = 0.0;
  for (int i = 0; i < problem_.n; ++i) {
    if (is_held(i)) continue;
    solution_[i] = -(hx[i] + problem_.g[i]);
    gradient_scale = std::max({gradient_scale, std::abs(hx[i]), std::abs(problem_.g[i])});
  }
  gradient_noise_ = kRoundingNoise * gradient_scale;

  const auto shift = kkt_.solve(iterate_.statuses, solution_);
  if (!shift) return Unexpected{shift.error()};
  shift_ = *shift;
  largest_shift_ = std::max(largest_shift_, shift_);

  for (int i = 0; i < problem_.n; ++i) {
    if (!is_held(i)) continue;
    step()[i] = 0.0;
    multipliers()[problem_.m + i] -= hx[i] + problem_.g[i];
  }
  h_step_ = sym_mat_vec(*problem_.h, step());
  return {};
}

bool ActiveSetLoop::is_stationary() {
  if (at_minimizer_ || blas1::amax(step()) <= options_.optimality_tol) return true;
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
  // Without positive curvature the objective falls until a constraint blocks, however far away.
  const bool is_ray = shift_ > 0.0 && blas1::dot(step(), h_step_) <= 0.0;
  const double max_length = is_ray ? kInfinity : 1.0;
  collect_candidates();
  const std::optional<BlockedStep> blocked =
      rules_.harris ? harris_ratio_test(candidates_, max_length, harris_tol_)
                    : textbook_ratio_test(candidates_, max_length);
  if (!blocked && is_ray) return false;

  blas1::axpy(blocked ? blocked->length : 1.0, step(), iterate_.x);
  at_minimizer_ = shift_ == 0.0;
  if (blocked) {
    change(blocked->blocker.slot, blocked->blocker.side);
    constraints_.snap(iterate_);
    expand_harris_tol();
  }
  return true;
}

void ActiveSetLoop::collect_candidates() {
  // A constraint that depends on the working set changes along the step by rounding alone, and
  // adding it would make the matrix singular.
  const double step_noise = kRoundingNoise * blas1::amax(step());
  const auto consider = [&](int slot) {
    if (is_active(iterate_.statuses[slot])) return;
    const double rate = constraints_.value(slot, step());
    const double least_rate =
        std::max(options_.feasibility_tol, step_noise * constraints_.norm(slot));
    const WorkingSetStatus side = rate < 0.0 ? AtLower : AtUpper;
    const double bound = constraints_.target(slot, side);
    if (std::abs(rate) <= least_rate || std::isinf(bound)) return;
    candidates_.push_back({.slot = slot,
                           .is_bound = constraints_.is_bound(slot),
                           .side = side,
                           .ratio = (bound - constraints_.value(slot, iterate_.x)) / rate,
                           .pivot = std::abs(rate)});
  };
  candidates_.clear();
  for (int i = 0; i < problem_.n; ++i) consider(problem_.m + i);
  for (int row = 0; row < problem_.m; ++row) consider(row);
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

void ActiveSetLoop::change(int slot, WorkingSetStatus status) {
  iterate_.statuses[slot] = status;
  at_minimizer_ = false;
  ++changes_;
}

void ActiveSetLoop::expand_harris_tol() {
  harris_tol_ += options_.harris_tol_increment;
  if (harris_tol_ > options_.harris_tol_max) harris_tol_ = options_.harris_tol;
}

ActiveSetRun ActiveSetLoop::finish(QpStatus status) {
  if (status != QpStatus::Optimal) std::ranges::fill(solution_, 0.0);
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
