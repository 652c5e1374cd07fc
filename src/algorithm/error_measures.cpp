// How far an iterate is from optimal. Maxima pass a NaN on: std::fmax would drop it, and a failed
// evaluation would then pass for convergence.

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/quantity_memos.hpp"
#include "algorithm/runel_data.hpp"
#include "common/numeric.hpp"
#include "linalg/dense_vector.hpp"
#include "linalg/expansion_matrix.hpp"
#include "linalg/fused.hpp"
#include "linalg/triplet_matrix.hpp"
#include "nlp/nlp_scaling.hpp"
#include "nlp/runel_nlp.hpp"

namespace velkin {
namespace {

/// Multipliers whose mean magnitude exceeds this scale the optimality error down.
constexpr double kSMax = 100.0;

/// The divisors of the dual infeasibility and of the complementarity.
struct ErrorScaling {
  double s_d;
  double s_c;
};

/// The divisor for multipliers whose magnitudes sum to `sum` over `count` of them: 1 while their
/// mean is at most s_max, and the mean over s_max beyond.
double multiplier_scaling(double sum, int count) {
  // Four multipliers that sum to 1000 have a mean of 250 and give 2.5; with a sum of 40 the
  // divisor stays 1. Without the branch, a count of 0 would divide 0 by 0.
  return count > 0 ? max_or_nan(kSMax, sum / count) / kSMax : 1.0;
}

/// `ratio` multiplies every multiplier, as a change of the objective's factor would.
ErrorScaling compute_optimality_error_scaling(const IteratesVector& at, double ratio) {
  const auto scaling = [&at, ratio](std::initializer_list<Part> multipliers) {
    double sum = 0.0;
    int count = 0;
    for (const Part part : multipliers) {
      sum += at[part]->asum();
      count += at[part]->dim();
    }
    // The ratio can lift the mean over kSMax: a mean of 60 gives 1 at ratio 1, but 3 at ratio 5.
    return multiplier_scaling(ratio * sum, count);
  };
  return {.s_d = scaling({Part::Yc, Part::Yd, Part::Zl, Part::Zu, Part::Vl, Part::Vu}),
          .s_c = scaling({Part::Zl, Part::Zu, Part::Vl, Part::Vu})};
}

/// max |v_i − shift|, from extremes that the vector remembers, so that a further shift is free.
double shifted_amax(const Vector& v, double shift) {
  const double unshifted = v.amax();
  // An empty vector has no extremes, and a NaN must be handed on, so neither case reaches max()
  // and min().
  if (shift == 0.0 || v.dim() == 0 || std::isnan(unshifted)) return unshifted;
  // The entry farthest from the shift is one of the two extremes: for entries 1 and 4 and a shift
  // of 3 this is max(1, 2) = 2.
  return max_or_nan(v.max() - shift, shift - v.min());
}

/// The factor of a row, where an empty list means 1 for every row.
double factor_of(std::span<const double> factors, std::size_t row) {
  return factors.empty() ? 1.0 : factors[row];
}

/// How many times each factor of `restart` exceeds that in force, or nothing if none does.
std::vector<double> growth(std::span<const double> in_force, std::span<const double> restart,
                           int rows) {
  std::vector<double> ratios(rows, 1.0);
  bool grows = false;
  for (int k = 0; k < rows; ++k) {
    // A factor of 0.25 in force and 1 at the restart gives 4. A factor that shrinks leaves its row
    // at 1, so no ratio in the result is below 1.
    const double ratio = factor_of(restart, k) / factor_of(in_force, k);
    if (ratio > 1.0) {
      ratios[k] = ratio;
      grows = true;
    }
  }
  return grows ? ratios : std::vector<double>();
}

/// max and Σ of |v_k|·scale / per_row[row of k], where entry k belongs to row `rows[k]`, or to row
/// k if `rows` is empty.
struct Weighed {
  double amax = 0.0;
  double asum = 0.0;
};
Weighed weighed(const Vector& v, double scale, std::span<const double> per_row,
                std::span<const int> rows = {}) {
  const std::span<const double> values = as_dense(v).values();
  Weighed result;
  for (std::size_t k = 0; k < values.size(); ++k) {
    // The row's factor divides: with scale 2 and a factor of 4, an entry of −6 counts as 3.
    const double weight = scale / factor_of(per_row, rows.empty() ? k : rows[k]);
    const double magnitude = std::abs(values[k]) * weight;
    result.amax = max_or_nan(result.amax, magnitude);
    result.asum += magnitude;
  }
  return result;
}

/// The largest magnitude of a finite entry in each row of `jacobian`.
std::vector<double> row_sizes(const GenTMatrix& jacobian) {
  const std::span<const int> irows = jacobian.irows();
  std::vector<int> rows(irows.size());
  // Triplet row indices start at 1, while the sizes are indexed from 0.
  std::ranges::transform(irows, rows.begin(), [](int irow) { return irow - 1; });
  return largest_row_derivatives(rows, jacobian.values(), jacobian.n_rows());
}

// Σ |v_i − shift|. The extremes do not determine this sum, so unlike shifted_amax it visits the
// entries for every shift.
double shifted_asum(const Vector& v, double shift) {
  double sum = 0.0;
  for_each_entry([&sum, shift](double entry) { sum += std::abs(entry - shift); }, v);
  return sum;
}

}  // namespace

double RunelCalculatedQuantities::curr_dual_infeasibility() {
  return max_or_nan(curr_grad_lag_x()->amax(), curr_grad_lag_s()->amax());
}

double RunelCalculatedQuantities::curr_primal_infeasibility() {
  const double equalities = curr_c()->amax();
  return max_or_nan(equalities, curr_d_minus_s()->amax());
}

double RunelCalculatedQuantities::curr_unscaled_primal_infeasibility() {
  const VectorPtr equalities = curr_c();
  const VectorPtr inequalities = curr_d_minus_s();
  // The result depends on both residuals, so the tags of both form the key.
  return memos_->unscaled_violation.get(
      Point::Curr, {{equalities->tag(), inequalities->tag()}},
      [&] { return nlp_.unscaled_violation(*equalities, *inequalities); });
}

// The 1-norm, where curr_primal_infeasibility takes the maximum: residuals 3 and −4 give 7 here
// and 4 there.
double RunelCalculatedQuantities::constraint_violation(Point point) {
  const double equalities = c(point)->asum();
  return equalities + d_minus_s(point)->asum();
}

double RunelCalculatedQuantities::curr_avrg_compl() {
  const int count = curr().bound_count();
  if (count == 0) return 0.0;
  double sum = 0.0;
  for (const BoundFamily& family : kBoundFamilies) sum += curr_compl(family)->sum();
  return sum / count;
}

double RunelCalculatedQuantities::curr_min_compl() {
  double smallest = kInfinity;
  for (const BoundFamily& family : kBoundFamilies) {
    if (bounds(family).dim() > 0) smallest = std::fmin(smallest, curr_compl(family)->min());
  }
  // Still infinite if no family has a bound; the answer is then 0, as in curr_avrg_compl.
  return std::isinf(smallest) ? 0.0 : smallest;
}

/// The largest deviation of a complementarity product from mu.
double RunelCalculatedQuantities::complementarity_error(double mu) {
  // With mu = 0 this is the largest magnitude of a product.
  double largest = 0.0;
  for (const BoundFamily& family : kBoundFamilies) {
    largest = max_or_nan(largest, shifted_amax(*curr_compl(family), mu));
  }
  return largest;
}

// The ratio multiplies the dual and complementarity errors and also the multipliers in their
// divisors, so it cancels once the mean multiplier is beyond kSMax. With a mean of 50 and a ratio
// of 10, s_d is 5 and the dual error only doubles. The violation does not depend on the
// objective's factor.
double RunelCalculatedQuantities::optimality_error(double mu, double objective_ratio) {
  const ErrorScaling scaling = compute_optimality_error_scaling(curr(), objective_ratio);
  const double dual = objective_ratio * curr_dual_infeasibility() / scaling.s_d;
  const double primal = curr_primal_infeasibility();
  const double complementarity = objective_ratio * complementarity_error(mu);
  return max_or_nan(max_or_nan(dual, primal), complementarity / scaling.s_c);
}

double RunelCalculatedQuantities::curr_restart_objective_ratio() {
  const std::optional<double> renewed = nlp_.objective_scaling_at(*curr_grad_f());
  if (!renewed) return 1.0;
  const double ratio = *renewed / nlp_.objective_scaling();
  // A smaller factor at the restart must not excuse an error, so the ratio is held at 1 or more:
  // 0.1 in force and 0.5 renewed give 5, the reverse gives 1.
  return ratio > 1.0 ? ratio : 1.0;
}

RestartUnits RunelCalculatedQuantities::curr_restart_units(double objective_ratio) {
  RestartUnits units;
  units.objective = objective_ratio;
  // growth() returns an empty list for a block where no factor grows; if both are empty,
  // curr_error_measures_in takes its short path.
  if (const auto rows = nlp_.row_scaling_at(*curr_jac_c(), *curr_jac_d())) {
    units.c_rows = growth(nlp_.c_scaling(), rows->c, nlp_.n_c());
    units.d_rows = growth(nlp_.d_scaling(), rows->d, nlp_.n_d());
  }
  return units;
}

ErrorMeasures RunelCalculatedQuantities::curr_error_measures_in(const RestartUnits& units) {
  const double ratio = units.objective;
  // With the row factors unchanged a single ratio covers everything, and the error is taken at mu
  // = 0.
  if (units.c_rows.empty() && units.d_rows.empty()) {
    return {optimality_error(0.0, ratio), ratio * curr_dual_infeasibility(),
            ratio * curr_complementarity()};
  }
  // A row's violation grows with its factor r, its multiplier and those of its slack's bounds
  // grow by R / r, and every other multiplier by R. The complementarity products grow by R.
  const std::span<const double> r_c = units.c_rows;
  const std::span<const double> r_d = units.d_rows;
  const IteratesVector& at = curr();
  const auto inverse = [](std::span<const double> factors) {
    std::vector<double> inverted(factors.size());
    std::ranges::transform(factors, inverted.begin(), [](double r) { return 1.0 / r; });
    return inverted;
  };
  // weighed() divides by the row's factor, but a violation is multiplied by it, hence the
  // inverses: 1e-3 with r = 4 becomes 1e-3 / 0.25 = 4e-3. An empty list stays empty and still
  // means 1.
  const std::vector<double> c_up = inverse(r_c);
  const std::vector<double> d_up = inverse(r_d);

  // In the x part the row's r cancels between Jacobian and multiplier, which leaves R. The slack
  // part consists of multipliers alone, so each entry takes R / r of its row.
  const double dual =
      max_or_nan(ratio * curr_grad_lag_x()->amax(), weighed(*curr_grad_lag_s(), ratio, r_d).amax);
  const double primal =
      max_or_nan(weighed(*curr_c(), 1.0, c_up).amax, weighed(*curr_d_minus_s(), 1.0, d_up).amax);
  const double complementarity = ratio * curr_complementarity();

  double row_sum = weighed(*at.y_c, ratio, r_c).asum + weighed(*at.y_d, ratio, r_d).asum;
  double bound_sum = ratio * (at.z_l->asum() + at.z_u->asum());
  // A slack's bound multiplier is found at its position in the family, and expanded_pos() gives
  // the row it belongs to.
  for (const BoundFamily& family : bound_families_of(Part::S)) {
    const auto& expansion = dynamic_cast<const ExpansionMatrix&>(this->expansion(family));
    bound_sum += weighed(*at[family.multiplier], ratio, r_d, expansion.expanded_pos()).asum;
  }
  const int n_z = at.bound_count();
  const double s_c = multiplier_scaling(bound_sum, n_z);
  const double s_d = multiplier_scaling(row_sum + bound_sum, at.y_c->dim() + at.y_d->dim() + n_z);
  // Only the first value is divided by s_d and s_c; the other two go out undivided.
  return {max_or_nan(max_or_nan(dual / s_d, primal), complementarity / s_c), dual, complementarity};
}

// Weighs each row's multiplier by the largest derivative in that row, as if the row were scaled to
// a gradient of size one. A single multiplier of 1e5 on a row of size 1e-3 counts as 100, so the
// divisor is 1 and not 1000.
ErrorMeasures RunelCalculatedQuantities::curr_error_measures_in_row_units() {
  const IteratesVector& at = curr();
  // The first member is a placeholder that is not read; the total error is formed at the end.
  const ErrorMeasures in_force{kNaN, curr_dual_infeasibility(), curr_complementarity()};
  const auto* jac_c = curr_jac_c()->as<GenTMatrix>();
  const auto* jac_d = curr_jac_d()->as<GenTMatrix>();
  // Row sizes are read from triplet entries; for other matrices the ordinary measures are
  // returned.
  if (jac_c == nullptr || jac_d == nullptr) return curr_error_measures(curr_nlp_error());

  const std::vector<double> c_sizes = row_sizes(*jac_c);
  const std::vector<double> d_sizes = row_sizes(*jac_d);
  const auto forces = [](const Vector& multipliers, std::span<const double> sizes,
                         std::span<const int> rows = {}) {
    const std::span<const double> values = as_dense(multipliers).values();
    double sum = 0.0;
    for (std::size_t k = 0; k < values.size(); ++k) {
      sum += std::abs(values[k]) * sizes[rows.empty() ? k : rows[k]];
    }
    return sum;
  };
  // The gradient of a bound on x already has size one, so these multipliers need no weight.
  double bound_sum = at.z_l->asum() + at.z_u->asum();
  for (const BoundFamily& family : bound_families_of(Part::S)) {
    const auto& expansion = dynamic_cast<const ExpansionMatrix&>(this->expansion(family));
    bound_sum += forces(*at[family.multiplier], d_sizes, expansion.expanded_pos());
  }
  const double row_sum = forces(*at.y_c, c_sizes) + forces(*at.y_d, d_sizes);
  const int n_z = at.bound_count();
  const double s_c = multiplier_scaling(bound_sum, n_z);
  const double s_d = multiplier_scaling(row_sum + bound_sum, at.y_c->dim() + at.y_d->dim() + n_z);
  const double primal = curr_primal_infeasibility();
  // Only the divisors differ from the ordinary error; the errors themselves stay in the units in
  // force.
  return {max_or_nan(max_or_nan(in_force.dual_infeasibility / s_d, primal),
                     in_force.complementarity / s_c),
          in_force.dual_infeasibility, in_force.complementarity};
}

// The rows' forces are added before the maximum is taken, so multipliers that cancel do not count:
// 1e6 and −1e6 on two equal rows add up to 0. Bound multipliers are left out.
double RunelCalculatedQuantities::curr_largest_force() {
  const IteratesVector& at = curr();
  const auto rows = curr_jac_c_t_times_vec(*at.y_c);
  rows->axpy(1.0, *curr_jac_d_t_times_vec(*at.y_d));
  return max_or_nan(curr_grad_f()->amax(), rows->amax());
}

// Products are compared with the current mu, so this measures the barrier problem and not the
// original one.
double RunelCalculatedQuantities::curr_barrier_error() { return optimality_error(data_.mu); }

// The sum of three mean absolute residuals, for any point and mu. Taking means keeps a large block
// from outweighing a small one, and no multiplier scaling applies. An empty block counts as 0.
double RunelCalculatedQuantities::system_error(Point point, double mu) {
  const IteratesVector& at = iterate(point);
  const auto mean = [](double sum, int count) { return count > 0 ? sum / count : 0.0; };

  const double dual = grad_lag_x(point)->asum() + grad_lag_s(point)->asum();
  const double primal = constraint_violation(point);
  double complementarity = 0.0;
  for (const BoundFamily& family : kBoundFamilies) {
    complementarity += shifted_asum(*products(point, family), mu);
  }
  return mean(dual, at.x->dim() + at.s->dim()) + mean(primal, at.y_c->dim() + at.y_d->dim()) +
         mean(complementarity, at.bound_count());
}

// The gradient in x of ½‖c‖² + ½‖d − s‖², divided by the violation where that exceeds 1: a
// gradient of 1e-3 at a violation of 1e3 gives 1e-6. It is also 0 at a feasible point, so a small
// value shows infeasibility only together with a large violation.
double RunelCalculatedQuantities::curr_infeasibility_stationarity() {
  const auto gradient = curr_jac_c_t_times_vec(*curr_c());
  gradient->axpy(1.0, *curr_jac_d_t_times_vec(*curr_d_minus_s()));
  return gradient->amax() / max_or_nan(curr_primal_infeasibility(), 1.0);
}

}  // namespace velkin
