/*
 * Judges trial points by constraint violation θ and barrier objective φ, first against the start
 * of the search and then against the filter. calculate_alpha_min fixes the θ thresholds that later
 * tests read; before that call they are derived afresh from each start. After an acceptance,
 * update_for_next_iteration either leaves the filter alone or adds the start to it, which narrows
 * what later searches may accept.
 */
#include "algorithm/line_search/filter_acceptor.hpp"

#include <algorithm>
#include <cmath>

#include "algorithm/line_search/rounding.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

constexpr double kArmijoFactor = 1e-8;
// A sufficient decrease of θ or of φ, as a multiple of θ.
constexpr double kGammaTheta = 1e-5;
constexpr double kGammaPhi = 1e-8;
// The switching condition: alpha·(−dφ)^kPhiExponent > θ^kThetaExponent.
constexpr double kPhiExponent = 2.3;
constexpr double kThetaExponent = 1.1;

constexpr double kThetaMinFactor = 1e-4;
constexpr double kAlphaMinFraction = 0.05;
constexpr int kFilterResetTrigger = 5;
constexpr int kMaxFilterResets = 5;

/// Whether the step promises more for φ than there is to gain in θ.
bool is_objective_step(double alpha, const LineSearchReference& start) {
  // With dφ = −10 and alpha = 1 the left side is about 200, so θ = 100 (about 158) qualifies and θ
  // = 200 (about 340) does not. The sign test also keeps a negative base away from pow.
  return alpha > 0.0 && start.dphi < 0.0 &&
         alpha * std::pow(-start.dphi, kPhiExponent) > std::pow(start.theta, kThetaExponent);
}

bool passes_armijo_test(double alpha, const LineSearchReference& start, double phi_trial) {
  return at_most_up_to_rounding(phi_trial - start.phi, kArmijoFactor * alpha * start.dphi,
                                start.phi);
}

bool decreases_sufficiently(double theta, double phi, double theta_trial, double phi_trial) {
  return at_most_up_to_rounding(theta_trial, (1.0 - kGammaTheta) * theta, theta) ||
         at_most_up_to_rounding(phi_trial - phi, -kGammaPhi * theta, phi);
}

/// φ may rise, but not by many orders of magnitude.
bool grows_moderately(double phi, double phi_trial) {
  constexpr double kMaxOrdersOfMagnitude = 5.0;
  if (phi_trial <= phi) return true;
  // Below 10 in size, φ counts as one order: φ = 5 may rise by 1e6, φ = 1000 by 1e8. A NaN trial
  // value fails the comparison.
  const double order_of_phi = std::abs(phi) > 10.0 ? std::log10(std::abs(phi)) : 1.0;
  return std::log10(phi_trial - phi) <= order_of_phi + kMaxOrdersOfMagnitude;
}

}  // namespace

void FilterAcceptor::reset() {
  filter_.clear();
  last_rejected_by_filter_ = false;
  filter_rejections_ = 0;
}

double FilterAcceptor::calculate_alpha_min(double dphi, double theta) {
  theta_min_ = theta_min(theta);
  theta_max_ = theta_max(theta);

  double alpha = kGammaTheta;
  if (dphi < 0.0) {
    // The step at which the linear decrease of φ just equals the margin kGammaPhi·θ. The bound
    // below it is where the switching condition ties. With θ = 0 the result is 0.
    alpha = std::min(alpha, kGammaPhi * theta / -dphi);
    if (theta <= *theta_min_) {
      alpha = std::min(alpha, std::pow(theta, kThetaExponent) / std::pow(-dphi, kPhiExponent));
    }
  }
  return alpha * kAlphaMinFraction;
}

bool FilterAcceptor::accepts_trial_point(double alpha, const LineSearchReference& start,
                                         double theta_trial, double phi_trial) {
  if (!improves_on_start(alpha, start, theta_trial, phi_trial)) {
    last_rejected_by_filter_ = false;
    return false;
  }
  if (!filter_.accepts(theta_trial, phi_trial)) {
    last_rejected_by_filter_ = true;
    return false;
  }
  // Has to run while the flag still tells whether the filter made the latest rejection; the next
  // line wipes it.
  clear_filter_if_it_keeps_blocking();
  last_rejected_by_filter_ = false;
  return true;
}

StepKind FilterAcceptor::update_for_next_iteration(double alpha, const LineSearchReference& start,
                                                   double phi_trial) {
  if (is_objective_step(alpha, start) && passes_armijo_test(alpha, start, phi_trial)) {
    return StepKind::ObjectiveDecrease;
  }
  augment_filter(start.theta, start.phi);
  return StepKind::ViolationDecrease;
}

AcceptabilityGuard FilterAcceptor::make_restoration_guard(double theta, double phi) const {
  // Captures a copy of the filter, so later additions or a reset don't change the guard. It takes
  // φ first, the reverse of Filter::accepts.
  return [filter = filter_, theta, phi](double phi_trial, double theta_trial) {
    return filter.accepts(theta_trial, phi_trial) &&
           decreases_sufficiently(theta, phi, theta_trial, phi_trial);
  };
}

void FilterAcceptor::augment_filter(double theta, double phi) {
  // Shifted by the margins, the entry bars the start itself, unless θ is 0 or rounding swallows
  // the shift: (100, 50) is stored as (99.999, 49.999999).
  filter_.add({(1.0 - kGammaTheta) * theta, phi - kGammaPhi * theta});
}

void FilterAcceptor::set_theta_max_fact(double factor) {
  theta_max_fact_ = factor;
  theta_max_.reset();
}

double FilterAcceptor::theta_min(double theta) const {
  return theta_min_.value_or(std::max(1.0, theta) * kThetaMinFactor);
}

double FilterAcceptor::theta_max(double theta) const {
  return theta_max_.value_or(std::max(1.0, theta) * theta_max_fact_);
}

bool FilterAcceptor::improves_on_start(double alpha, const LineSearchReference& start,
                                       double theta_trial, double phi_trial) const {
  const double largest_theta = theta_max(start.theta);
  // NaN needs its own test, because it would slip past the comparison with the limit.
  if (std::isnan(theta_trial) || theta_trial > largest_theta) return false;
  if (start.theta <= theta_min(start.theta) && is_objective_step(alpha, start)) {
    return passes_armijo_test(alpha, start, phi_trial);
  }
  const bool moderate = grows_moderately(start.phi, phi_trial);
  const bool sufficient = decreases_sufficiently(start.theta, start.phi, theta_trial, phi_trial);
  VELKIN_DEBUG(logging::kLinesearch,
               "DBG_LS alpha={:.3e} theta={:.3e} phi={:.3e} d_phi={:.3e} theta_trial={:.3e} "
               "phi_trial={:.3e} theta_max={:.3e} rapid_inc_ok={} suff_progress_ok={}",
               alpha, start.theta, start.phi, start.dphi, theta_trial, phi_trial, largest_theta,
               moderate, sufficient);
  return moderate && sufficient;
}

/// A filter that alone shortens the step in search after search is holding the method back.
void FilterAcceptor::clear_filter_if_it_keeps_blocking() {
  if (n_filter_resets_ >= kMaxFilterResets) return;
  // Five such acceptances in a row empty the filter, and any other acceptance restarts the count.
  // n_filter_resets_ outlives reset(), so this happens at most five times per object.
  filter_rejections_ = last_rejected_by_filter_ ? filter_rejections_ + 1 : 0;
  if (filter_rejections_ < kFilterResetTrigger) return;
  reset();
  ++n_filter_resets_;
}

}  // namespace velkin
