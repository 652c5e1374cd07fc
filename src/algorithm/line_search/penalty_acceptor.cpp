/*
 * Compares the actual drop of the merit function φ + ν·θ with a small share of the drop that a
 * model predicts. init_this_line_search stores that model and settles ν before any trial point is
 * judged, so ν stays fixed during a search; between resets it can only grow.
 */
#include "algorithm/line_search/penalty_acceptor.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/line_search/rounding.hpp"
#include "linalg/fused.hpp"

namespace velkin {
namespace {

constexpr double kArmijoFactor = 1e-8;
/// The share of ν·θ that the predicted reduction of the full step must reach.
constexpr double kRho = 0.1;
constexpr double kPenaltyMargin = 1e-4;

/// ‖value + alpha·slope‖₁.
double linearized_violation(const Vector& value, const Vector& slope, double alpha) {
  double sum = 0.0;
  for_each_entry([&](double v, double dv) { sum += std::abs(v + alpha * dv); }, value, slope);
  return sum;
}

}  // namespace

void PenaltyAcceptor::reset() {
  nu_ = kInitialPenalty;
  model_.reset();
}

void PenaltyAcceptor::init_this_line_search(const RunelData& /*data*/,
                                            RunelCalculatedQuantities& cq,
                                            const IteratesVector& delta) {
  auto d_minus_s_slope = cq.curr_jac_d_times_vec(*delta.x);
  d_minus_s_slope->axpy(-1.0, *delta.s);
  const Model& model = model_.emplace(Model{
      .start = {cq.curr_constraint_violation(), cq.curr_barrier_obj(),
                cq.curr_grad_barr_t_delta(*delta.x, *delta.s)},
      .curvature = cq.curr_curvature_term(*delta.x, *delta.s),
      .c = cq.curr_c(),
      .c_slope = cq.curr_jac_c_times_vec(*delta.x),
      .d_minus_s = cq.curr_d_minus_s(),
      .d_minus_s_slope = std::move(d_minus_s_slope),
  });

  if (model.start.theta > 0.0) {
    // Solves −dφ − curvature/2 + ν·θ ≥ kRho·ν·θ for ν, taking the linearized violation as zero
    // after the full step. With dφ = 8, curvature 2 and θ = 10 this needs 9 / 9 = 1, so a smaller
    // ν becomes 1.0001. A feasible start is skipped, as it would divide by zero.
    const double needed =
        (model.start.dphi + 0.5 * model.curvature) / ((1.0 - kRho) * model.start.theta);
    if (nu_ < needed) nu_ = needed + kPenaltyMargin;
  }
}

bool PenaltyAcceptor::accepts_trial_point(double alpha, const LineSearchReference& /*start*/,
                                          double theta_trial, double phi_trial) {
  if (!model_) return true;
  const double merit = model_->start.phi + nu_ * model_->start.theta;
  const double reduction = merit - (phi_trial + nu_ * theta_trial);
  // Clamped at 0, because a negative prediction would otherwise let the merit rise. A NaN trial
  // value makes the reduction NaN, which fails the test.
  const double required = kArmijoFactor * std::max(predicted_reduction(*model_, alpha), 0.0);
  return at_most_up_to_rounding(required, reduction, merit);
}

double PenaltyAcceptor::predicted_reduction(const Model& model, double alpha) const {
  const double theta = linearized_violation(*model.c, *model.c_slope, alpha) +
                       linearized_violation(*model.d_minus_s, *model.d_minus_s_slope, alpha);
  return -alpha * model.start.dphi - 0.5 * alpha * alpha * model.curvature +
         nu_ * (model.start.theta - theta);
}

}  // namespace velkin
