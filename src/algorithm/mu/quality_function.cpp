/*
 * Estimates how good a point each σ would lead to, without forming that point. prepare must run
 * first and again whenever the iterate, tau or a direction changes, because it copies the norms,
 * counts and flattened bound data that the evaluations read. For each σ, outcome_at finds the two
 * step sizes and the complementarity products they lead to, and evaluate_quality_function joins
 * these with the shrunken infeasibilities into one number.
 */
#include "algorithm/mu/quality_function.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/mu/barrier_rules.hpp"
#include "algorithm/runel_data.hpp"
#include "common/environment.hpp"
#include "common/numeric.hpp"
#include "linalg/flat.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

/// What each of the four norms is made from.
struct Magnitudes {
  double sum = 0.0;
  double sum_of_squares = 0.0;
  double max = 0.0;

  [[nodiscard]] double norm(QualityNormType type) const {
    if (type == QualityNormType::OneNorm) return sum;
    if (type == QualityNormType::MaxNorm) return max;
    return type == QualityNormType::TwoNorm ? std::sqrt(sum_of_squares) : sum_of_squares;
  }
};

double joint_norm(QualityNormType type, const Vector& a, const Vector& b) {
  if (type == QualityNormType::OneNorm) return a.asum() + b.asum();
  if (type == QualityNormType::MaxNorm) return max_or_nan(a.amax(), b.amax());
  // Only the sum of squares is filled in, as the two remaining types read nothing else. Norms of 3
  // and 4 give 5, or 25 when squared.
  return Magnitudes{.sum_of_squares = a.nrm2() * a.nrm2() + b.nrm2() * b.nrm2()}.norm(type);
}

}  // namespace

void QualityFunction::Ray::resize(std::size_t size) {
  start.resize(size);
  affine.resize(size);
  centering.resize(size);
}

// The longest step up to 1 that leaves each positive entry at least 1 - tau of its start. With tau
// = 0.99, a start of 2 and a change of -4 allow 1.98 / 4 = 0.495, which ends at 0.02.
double QualityFunction::Ray::frac_to_bound(double tau, double sigma) const {
  double alpha = 1.0;
  for (std::size_t i = 0; i < start.size(); ++i) {
    // Few entries shorten the step, and only those cost a division.
    const double allowed = -tau * start[i];
    const double change = step(i, sigma);
    // Each entry is tested at the step found so far, so alpha can only shrink and the tightest
    // entry decides.
    if (alpha * change < allowed && change < 0.0) alpha = allowed / change;
  }
  return alpha;
}

QualityFunction::QualityFunction(const AlgorithmOptions& options)
    : norm_type_(options.quality_function_norm_type),
      centrality_(options.quality_function_centrality),
      balancing_cubic_(options.quality_function_balancing_cubic) {}

void QualityFunction::prepare(const RunelData& data, RunelCalculatedQuantities& cq) {
  const IteratesVector& curr = cq.curr();
  // Both directions must have been computed by now; value() throws on an empty optional.
  const IteratesVector& affine = data.delta_aff.value();
  const IteratesVector& centering = data.delta_cen.value();

  tau_ = data.tau;
  dual_infeasibility_ = joint_norm(norm_type_, *cq.curr_grad_lag_x(), *cq.curr_grad_lag_s());
  primal_infeasibility_ = joint_norm(norm_type_, *cq.curr_c(), *cq.curr_d_minus_s());
  n_dual_ = curr.x->dim() + curr.s->dim();
  n_pri_ = curr.y_c->dim() + curr.y_d->dim();
  n_comp_ = curr.bound_count();

  // The rows are sized by the bound count, which must equal the total of the multiplier dimensions
  // for the offsets below to fit.
  slacks_.resize(n_comp_);
  multipliers_.resize(n_comp_);
  std::size_t offset = 0;
  const auto place = [&offset](const Vector& block, std::span<double> row) {
    read_flat(block, row.subspan(offset, block.dim()));
  };
  for (const BoundFamily& family : kBoundFamilies) {
    if (curr[family.multiplier]->dim() == 0) continue;
    place(*cq.curr_slack(family), slacks_.start);
    place(*cq.slack_step(family, affine), slacks_.affine);
    place(*cq.slack_step(family, centering), slacks_.centering);
    place(*curr[family.multiplier], multipliers_.start);
    place(*affine[family.multiplier], multipliers_.affine);
    place(*centering[family.multiplier], multipliers_.centering);
    // Moves on only after all six rows are written, so that entry i of the slacks and entry i of
    // the multipliers belong to the same bound. outcome_at pairs them by index.
    offset += curr[family.multiplier]->dim();
  }
}

double QualityFunction::quality_at_sigma(double sigma) const {
  const Outcome outcome = outcome_at(sigma);
  if (env_is_set("VELKIN_DBG_QF_AGGR")) {
    VELKIN_DEBUG(logging::kMu,
                 "[QF_AGGR] σ={:.6e} α_pri={:.6e} α_du={:.6e} xi={:.6e} dual_aggr={:.6e} "
                 "primal_aggr={:.6e} compl_aggr={:.6e} n_dual={} n_pri={} n_comp={}",
                 sigma, outcome.alpha_pri, outcome.alpha_du, outcome.xi, dual_infeasibility_,
                 primal_infeasibility_, outcome.complementarity, n_dual_, n_pri_, n_comp_);
  }
  return evaluate_quality_function(outcome);
}

QualityFunction::Outcome QualityFunction::outcome_at(double sigma) const {
  const double alpha_pri = slacks_.frac_to_bound(tau_, sigma);
  const double alpha_du = multipliers_.frac_to_bound(tau_, sigma);

  Magnitudes products;
  double smallest = kInfinity;
  for (std::size_t i = 0; i < slacks_.start.size(); ++i) {
    const double product = (slacks_.start[i] + alpha_pri * slacks_.step(i, sigma)) *
                           (multipliers_.start[i] + alpha_du * multipliers_.step(i, sigma));
    products.sum += std::abs(product);
    products.sum_of_squares += product * product;
    products.max = std::max(products.max, std::abs(product));
    smallest = std::min(smallest, product);
  }
  // Without bounds, or with all products zero, the average would be 0 / 0 or a zero divisor; xi =
  // 1 stands for perfect centrality instead. Products 1, 2 and 3 give 1 / 2 = 0.5.
  const bool needs_xi = centrality_ != Centrality::None && products.sum > 0.0;
  const double xi = needs_xi ? smallest / (products.sum / n_comp_) : 1.0;
  return {alpha_pri, alpha_du, products.norm(norm_type_), xi};
}

double QualityFunction::evaluate_quality_function(const Outcome& outcome) const {
  const double dual = term(1.0 - outcome.alpha_du, dual_infeasibility_, n_dual_);
  const double primal = term(1.0 - outcome.alpha_pri, primal_infeasibility_, n_pri_);
  // Nothing is scaled away here, because the products were already taken at the end of the step.
  const double complementarity = term(1.0, outcome.complementarity, n_comp_);

  double quality = dual + primal + complementarity;
  // The penalty grows as xi falls below 1. With a complementarity of 2 and xi = 0.5, Log adds
  // about 1.39, Reciprocal 4 and CubedReciprocal 16.
  switch (centrality_) {
    case Centrality::None:
      break;
    case Centrality::Log:
      quality -= std::log(outcome.xi) * complementarity;
      break;
    case Centrality::Reciprocal:
      quality += complementarity / outcome.xi;
      break;
    case Centrality::CubedReciprocal:
      quality += complementarity / cube(outcome.xi);
      break;
  }
  // Counts only when the larger infeasibility exceeds the complementarity: 5, 3 and 2 add 3³ = 27.
  // This discourages a σ that reduces complementarity far ahead of feasibility.
  if (balancing_cubic_) quality += cube(std::max(0.0, std::max(dual, primal) - complementarity));
  return quality;
}

/// What remains of a norm over `count` entries, made independent of that count.
double QualityFunction::term(double remaining_fraction, double measure, int count) const {
  // An empty block counts as one entry to avoid a division by zero.
  const double entries = std::max(count, 1);
  double value = remaining_fraction * measure;
  switch (norm_type_) {
    case QualityNormType::OneNorm:
      value /= entries;
      break;
    case QualityNormType::TwoNormSquared:
      // The fraction enters a second time because a squared norm shrinks with its square. Half of
      // a measure of 8 over 4 entries gives 0.25 · 8 / 4 = 0.5.
      value *= remaining_fraction / entries;
      break;
    case QualityNormType::TwoNorm:
      value /= std::sqrt(entries);
      break;
    case QualityNormType::MaxNorm:
      break;
  }
  // A full step over an infinite norm yields 0 · ∞, which is NaN. That, like any other NaN, counts
  // as no remaining error, so the sum stays comparable between values of σ.
  return std::isnan(value) ? 0.0 : value;
}

}  // namespace velkin
