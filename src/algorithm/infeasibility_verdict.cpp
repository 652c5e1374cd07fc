#include "algorithm/infeasibility_verdict.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "linalg/dense_vector.hpp"
#include "linalg/expansion_matrix.hpp"
#include "linalg/matrix.hpp"
#include "nlp/runel_nlp.hpp"
#include "observability/log.hpp"

namespace velkin {
namespace {

/// A row whose distance from its bounds (to first order, the length of the step that would meet
/// it) is at most this fraction of the largest counts as met: a minimiser of the ℓ1 violation meets
/// some rows only up to the rounding of the run that found it.
constexpr double kMetFraction = 1e-4;
/// A variable this close to a bound, relative to max(1, |bound|), may not move past it.
constexpr double kAtBoundTol = 1e-6;

/// Each entry of `values` at the positions of `expansion`, and `absent` elsewhere.
std::vector<double> expanded(const Vector& values, const Matrix& expansion, int dim,
                             double absent) {
  std::vector<double> full(dim, absent);
  const auto& positions = dynamic_cast<const ExpansionMatrix&>(expansion).expanded_pos();
  const std::span<const double> entries = as_dense(values).values();
  for (std::size_t k = 0; k < positions.size(); ++k) full[positions[k]] = entries[k];
  return full;
}

double factor_of(std::span<const double> factors, std::size_t row) {
  return factors.empty() ? 1.0 : factors[row];
}

/// The rows of one kind at x, in the user's units.
struct RowSet {
  std::vector<double> violation = {};    ///< Signed: negative below the lower bound.
  std::vector<double> below_upper = {};  ///< Infinite without an upper bound.
  std::vector<double> above_lower = {};
  std::span<const double> factors;
  std::shared_ptr<const Matrix> jacobian;
  std::vector<double> slope = {};  ///< The largest |∂(row i)/∂x|.
  std::vector<double> met = {};    ///< How far from its bounds row i may be and count as met.

  [[nodiscard]] double largest() const {
    double amax = 0.0;
    for (const double r : violation) amax = max_or_nan(amax, std::abs(r));
    return amax;
  }

  void find_slopes() {
    DenseVector rows(static_cast<int>(violation.size()));
    jacobian->compute_row_amax(rows, true);
    slope.assign(rows.values().begin(), rows.values().end());
    for (std::size_t i = 0; i < slope.size(); ++i) slope[i] /= factor_of(factors, i);
  }

  /// violation / slope: no factor of the row changes it.
  [[nodiscard]] double distance(std::size_t i) const {
    return violation[i] == 0.0 ? 0.0 : std::abs(violation[i]) / slope[i];
  }

  [[nodiscard]] double largest_distance() const {
    double amax = 0.0;
    for (std::size_t i = 0; i < violation.size(); ++i) amax = max_or_nan(amax, distance(i));
    return amax;
  }

  void set_met(double distance) {
    met.resize(slope.size());
    for (std::size_t i = 0; i < slope.size(); ++i) met[i] = distance * slope[i];
  }
};

RowSet equality_rows(RunelNlp& nlp, const Vector& x) {
  RowSet rows{.factors = nlp.c_scaling(), .jacobian = nlp.eval_jac_c(x)};
  DenseVector c(nlp.n_c());
  nlp.eval_c(x, c);
  const std::span<const double> values = c.values();
  for (std::size_t i = 0; i < values.size(); ++i) {
    rows.violation.push_back(values[i] / factor_of(rows.factors, i));
  }
  // A row whose bounds are both 0 lies its value above the lower and below the upper one.
  rows.above_lower = rows.violation;
  for (const double r : rows.violation) rows.below_upper.push_back(-r);
  return rows;
}

RowSet inequality_rows(RunelNlp& nlp, const Vector& x, const RunelNlp::BoundValues& bounds) {
  RowSet rows{.factors = nlp.d_scaling(), .jacobian = nlp.eval_jac_d(x)};
  const int m = nlp.n_d();
  DenseVector d(m);
  nlp.eval_d(x, d);
  const std::vector<double> lower = expanded(*bounds.d_l, *nlp.pd_l(), m, -kInfinity);
  const std::vector<double> upper = expanded(*bounds.d_u, *nlp.pd_u(), m, kInfinity);
  const std::span<const double> values = d.values();
  for (int i = 0; i < m; ++i) {
    const double factor = factor_of(rows.factors, i);
    const double value = values[i];
    const double missed = value < lower[i] ? value - lower[i] : std::max(value - upper[i], 0.0);
    rows.violation.push_back(missed / factor);
    rows.below_upper.push_back((upper[i] - value) / factor);
    rows.above_lower.push_back((value - lower[i]) / factor);
  }
  return rows;
}

/// The bounds of every variable, infinite where it has none.
struct VariableBounds {
  VariableBounds(RunelNlp& nlp, const RunelNlp::BoundValues& bounds)
      : lower(expanded(*bounds.x_l, *nlp.px_l(), nlp.n_x(), -kInfinity)),
        upper(expanded(*bounds.x_u, *nlp.px_u(), nlp.n_x(), kInfinity)) {}

  std::vector<double> lower;
  std::vector<double> upper;
};

/// The entries of g that a step within the bounds of x could use: at a lower bound only a negative
/// entry (the step −g would raise x), at an upper bound only a positive one.
DenseVector projected(RunelNlp& nlp, const Vector& x, const DenseVector& g) {
  const int n = nlp.n_x();
  const auto [lower, upper] = VariableBounds(nlp, nlp.bounds_in_force());
  const std::span<const double> point = as_dense(x).values();
  const std::span<const double> slope = g.values();
  const auto within_reach = [](double gap, double bound) {
    return std::isfinite(bound) && gap <= kAtBoundTol * std::max(1.0, std::abs(bound));
  };
  DenseVector usable(n);
  std::span<double> out = usable.values_for_overwrite();
  for (int j = 0; j < n; ++j) {
    out[j] = slope[j];
    if (within_reach(point[j] - lower[j], lower[j])) out[j] = std::min(out[j], 0.0);
    if (within_reach(upper[j] - point[j], upper[j])) out[j] = std::max(out[j], 0.0);
  }
  return usable;
}

/// Weights of the rows, per row of the user's units.
struct Weights {
  std::vector<double> c;
  std::vector<double> d;
};

/// Σ w_i·∇(row i) over the rows in the user's units.
DenseVector weighted_gradient(RunelNlp& nlp, const RowSet& c_rows, const RowSet& d_rows,
                              const Weights& w) {
  const auto per_scaled_row = [](const RowSet& rows, std::span<const double> weights) {
    DenseVector out(static_cast<int>(weights.size()));
    std::span<double> values = out.values_for_overwrite();
    for (std::size_t i = 0; i < weights.size(); ++i) {
      values[i] = weights[i] / factor_of(rows.factors, i);
    }
    return out;
  };
  DenseVector g(nlp.n_x());
  c_rows.jacobian->trans_mult_vector(1.0, per_scaled_row(c_rows, w.c), 0.0, g);
  d_rows.jacobian->trans_mult_vector(1.0, per_scaled_row(d_rows, w.d), 1.0, g);
  return g;
}

/// The weights that a row may have in a subgradient of the ℓ1 violation: its sign where it is
/// violated, else anything that the row's bounds allow.
struct WeightRange {
  double low;
  double high;
};

WeightRange l1_weight_range(double violation, double below_upper, double above_lower, double met) {
  if (violation > met) return {1.0, 1.0};
  if (violation < -met) return {-1.0, -1.0};
  return {above_lower <= met ? -1.0 : 0.0, below_upper <= met ? 1.0 : 0.0};
}

/// Weights of one kind of row within their ranges, in some units of the rows: a weight w of row i
/// is to_user[i]·w per row of the user's units.
struct L1Weights {
  /// Those of the scaled rows, from a restoration's multipliers: its weight of a scaled row is the
  /// row's factor times as much per row of the user's units.
  L1Weights(const RowSet& rows, const Vector& multipliers, double penalty) {
    const std::span<const double> y = as_dense(multipliers).values();
    for (std::size_t i = 0; i < rows.violation.size(); ++i) {
      ranges.push_back(l1_weight_range(rows.violation[i], rows.below_upper[i], rows.above_lower[i],
                                       rows.met[i]));
      w.push_back(std::clamp(y[i] / penalty, ranges.back().low, ranges.back().high));
      to_user.push_back(factor_of(rows.factors, i));
    }
  }

  L1Weights(std::vector<double> start, std::vector<WeightRange> weight_ranges,
            std::vector<double> per_user_row)
      : w(std::move(start)), ranges(std::move(weight_ranges)), to_user(std::move(per_user_row)) {
    for (std::size_t i = 0; i < w.size(); ++i) {
      w[i] = std::clamp(w[i], ranges[i].low, ranges[i].high);
    }
  }

  [[nodiscard]] std::vector<double> in_user_units(std::span<const double> weights) const {
    std::vector<double> out(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) out[i] = to_user[i] * weights[i];
    return out;
  }

  /// ∂(½‖r‖²)/∂w for r = Jᵀw, with the entries of the rows whose weight cannot move that way
  /// zeroed.
  [[nodiscard]] DenseVector descent(const RowSet& rows, const DenseVector& r) const {
    DenseVector gradient(static_cast<int>(w.size()));
    rows.jacobian->mult_vector(1.0, r, 0.0, gradient);
    std::span<double> values = gradient.values_for_overwrite();
    for (std::size_t i = 0; i < w.size(); ++i) {
      // The Jacobian holds the scaled rows.
      values[i] *= to_user[i] / factor_of(rows.factors, i);
      if ((values[i] > 0 && w[i] <= ranges[i].low) || (values[i] < 0 && w[i] >= ranges[i].high)) {
        values[i] = 0.0;
      }
    }
    return gradient;
  }

  /// w ← w + alpha·direction, clipped to the ranges. True if the ranges clipped it.
  bool step(std::span<const double> direction, double alpha) {
    bool clipped = false;
    for (std::size_t i = 0; i < w.size(); ++i) {
      const double moved = w[i] + alpha * direction[i];
      w[i] = std::clamp(moved, ranges[i].low, ranges[i].high);
      clipped |= w[i] != moved;
    }
    return clipped;
  }

  std::vector<double> w;
  std::vector<WeightRange> ranges;
  std::vector<double> to_user;
};

double dot(std::span<const double> a, std::span<const double> b) {
  double sum = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

/// d ← −g + beta·d.
void next_direction(std::span<const double> g, double beta, std::vector<double>& d) {
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = -g[i] + beta * d[i];
}

/// Steps of conjugate gradients on ½‖subgradient‖² over the weights of the rows that are met. The
/// multipliers that a run hands over also carry the pull of its other terms, which these take out.
constexpr int kWeightRefinements = 20;

/// Σ w_i·∇(row i), and what the bounds of x leave of it for a step to use.
struct Slope {
  const DenseVector& full;
  const DenseVector& usable;
};

/// Conjugate gradients on ½‖usable slope‖² over the weights, within their ranges, for at most
/// `steps` steps. `visit` sees the weights, in the user's units, and their slope at the start and
/// after each step, and answers whether to go on.
template <class Visit>
void refine(RunelNlp& nlp, const Vector& x, const RowSet& c_rows, const RowSet& d_rows,
            L1Weights& w_c, L1Weights& w_d, int steps, Visit&& visit) {
  const auto in_user_units = [&](std::span<const double> on_c, std::span<const double> on_d) {
    return Weights{.c = w_c.in_user_units(on_c), .d = w_d.in_user_units(on_d)};
  };
  std::vector<double> direction_c(w_c.w.size(), 0.0);
  std::vector<double> direction_d(w_d.w.size(), 0.0);
  double last_norm = 0.0;  ///< ‖gradient‖² at the last step; 0 to start afresh.
  for (int k = 0;; ++k) {
    const Weights w = in_user_units(w_c.w, w_d.w);
    const DenseVector full = weighted_gradient(nlp, c_rows, d_rows, w);
    const DenseVector r = projected(nlp, x, full);
    if (!visit(w, Slope{.full = full, .usable = r}) || k == steps) break;
    const DenseVector gradient_c = w_c.descent(c_rows, r);
    const DenseVector gradient_d = w_d.descent(d_rows, r);
    const double norm = dot(gradient_c.values(), gradient_c.values()) +
                        dot(gradient_d.values(), gradient_d.values());
    if (!(norm > 0.0)) break;
    const double beta = last_norm > 0.0 ? norm / last_norm : 0.0;
    next_direction(gradient_c.values(), beta, direction_c);
    next_direction(gradient_d.values(), beta, direction_d);
    const DenseVector change =
        weighted_gradient(nlp, c_rows, d_rows, in_user_units(direction_c, direction_d));
    // The exact step along the direction for the quadratic, before the ranges clip it.
    const double slope =
        dot(gradient_c.values(), direction_c) + dot(gradient_d.values(), direction_d);
    const double alpha = -slope / dot(change.values(), change.values());
    if (!(alpha > 0.0) || !std::isfinite(alpha)) break;
    const bool clipped_c = w_c.step(direction_c, alpha);
    const bool clipped_d = w_d.step(direction_d, alpha);
    // A clipped step leaves the conjugacy behind.
    last_norm = clipped_c || clipped_d ? 0.0 : norm;
  }
}

/// The judge asks for half the promised fraction, for the rounding of the sums.
constexpr double kFallTol = 0.5 * kPromisedFall;
/// Steps of the search for weights that bound the fall: a bound that holds ends it sooner.
constexpr int kBoundRefinements = 200;

/// Bounds on the fall of the violation within reach of x. The linear program for the least
/// violation within reach has this dual: for any weights |w_i| ≤ 1 of the rows, with
/// c = Σ w_i·∇(row i), the least violation is at least Σ_i ψ_i(w_i) + Σ_j min(c_j·lo_j, c_j·hi_j),
/// where ψ_i(w) = w·(row i − its upper bound) for w ≥ 0 and |w|·(its lower bound − row i) for
/// w ≤ 0, and [lo_j, hi_j] are the steps within reach and within the bounds of x_j.
class FallBound {
 public:
  FallBound(RunelNlp& nlp, const Vector& x) {
    const auto [lower, upper] = VariableBounds(nlp, nlp.given_bounds());
    const std::span<const double> point = as_dense(x).values();
    for (std::size_t j = 0; j < point.size(); ++j) {
      lowest_.push_back(std::fmax(-kPromisedReach, lower[j] - point[j]));
      highest_.push_back(std::fmin(kPromisedReach, upper[j] - point[j]));
    }
  }

  /// The largest fraction of `violation` that a step within reach removes, by the dual bound of
  /// the weights `w`, per row of the user's units, and their slope c.
  [[nodiscard]] double fall(const RowSet& c_rows, const RowSet& d_rows, const Weights& w,
                            std::span<const double> c, double violation) const {
    double least = 0.0;
    const auto add_rows = [&](const RowSet& rows, std::span<const double> weights) {
      for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] > 0) least -= weights[i] * rows.below_upper[i];
        if (weights[i] < 0) least += weights[i] * rows.above_lower[i];
      }
    };
    add_rows(c_rows, w.c);
    add_rows(d_rows, w.d);
    for (std::size_t j = 0; j < c.size(); ++j) {
      least += std::fmin(c[j] * lowest_[j], c[j] * highest_[j]);
    }
    const double fall = (violation - least) / violation;
    return std::isnan(fall) ? 1.0 : std::clamp(fall, 0.0, 1.0);
  }

 private:
  std::vector<double> lowest_;
  std::vector<double> highest_;
};

/// The least fall of the violation within reach of x that weights of the rows show, against the
/// bounds that the problem gives, in the user's units and with each row divided by the largest
/// entry of its gradient (or by 1 where it has none). In each, a row may weigh on a side where it
/// lies within kFallTol of the violation from its bound; the search starts from the run's weights,
/// if any.
double least_fall(RunelNlp& nlp, const Vector& x, const RowSet& c_rows,
                  const RowWeights* run_weights) {
  RowSet d_rows = inequality_rows(nlp, x, nlp.given_bounds());
  d_rows.find_slopes();
  const FallBound bound(nlp, x);
  double least = 1.0;
  for (const bool normalised : {false, true}) {
    const auto per_user_row = [&](const RowSet& rows) {
      std::vector<double> out;
      for (const double slope : rows.slope) out.push_back(normalised && slope > 0 ? 1 / slope : 1);
      return out;
    };
    const std::vector<double> to_user_c = per_user_row(c_rows);
    const std::vector<double> to_user_d = per_user_row(d_rows);
    double violation = 0.0;
    for (std::size_t i = 0; i < to_user_c.size(); ++i) {
      violation += to_user_c[i] * std::abs(c_rows.violation[i]);
    }
    for (std::size_t i = 0; i < to_user_d.size(); ++i) {
      violation += to_user_d[i] * std::abs(d_rows.violation[i]);
    }
    const auto weights = [&](const RowSet& rows, std::span<const double> to_user,
                             const Vector* multipliers) {
      std::vector<double> start(to_user.size(), 0.0);
      std::vector<WeightRange> ranges;
      const std::span<const double> y =
          multipliers ? as_dense(*multipliers).values() : std::span<const double>();
      for (std::size_t i = 0; i < to_user.size(); ++i) {
        const double met = kFallTol * violation / to_user[i];
        ranges.push_back(
            l1_weight_range(rows.violation[i], rows.below_upper[i], rows.above_lower[i], met));
        if (multipliers) {
          start[i] = factor_of(rows.factors, i) * y[i] / (run_weights->penalty * to_user[i]);
        }
      }
      return L1Weights(std::move(start), std::move(ranges),
                       std::vector<double>(to_user.begin(), to_user.end()));
    };
    L1Weights w_c = weights(c_rows, to_user_c, run_weights ? &run_weights->y_c : nullptr);
    L1Weights w_d = weights(d_rows, to_user_d, run_weights ? &run_weights->y_d : nullptr);
    refine(nlp, x, c_rows, d_rows, w_c, w_d, kBoundRefinements,
           [&](const Weights& w, const Slope& slope) {
             least =
                 std::fmin(least, bound.fall(c_rows, d_rows, w, slope.full.values(), violation));
             return least > kFallTol;
           });
    if (least <= kFallTol) break;
  }
  return least;
}

/// A violation is clear when it exceeds both this multiple of the tolerance and this floor.
constexpr double kClearViolationFactor = 100.0;
constexpr double kClearViolationFloor = 1e-4;

/// The weights of ½·Σ distance_i², each row measured by the step that would meet it to first
/// order. A met row has no weight, nor has a row without slope: its distance has no scale.
std::vector<double> distance_weights(const RowSet& rows) {
  std::vector<double> w(rows.violation.size(), 0.0);
  for (std::size_t i = 0; i < w.size(); ++i) {
    const double r = rows.violation[i];
    if (std::abs(r) > rows.met[i] && rows.slope[i] > 0.0)
      w[i] = r / (rows.slope[i] * rows.slope[i]);
  }
  return w;
}

/// True where a row violated by more than `clear` does not change to first order with any step. A
/// row without slope has no distance from its bounds, so its violation is weighed against the
/// largest instead: one missed by the rounding of its value shows nothing.
bool has_flat_violated_row(const RowSet& rows, double clear) {
  for (std::size_t i = 0; i < rows.violation.size(); ++i) {
    if (std::abs(rows.violation[i]) > clear && rows.slope[i] == 0.0) return true;
  }
  return false;
}

bool has_valid_slopes(const RowSet& rows) {
  return rows.jacobian->has_valid_numbers() &&
         std::ranges::all_of(rows.slope, [](double s) { return std::isfinite(s); });
}

}  // namespace

InfeasibilityTolerances infeasibility_tolerances(double tol) {
  return {.violation = std::fmax(kClearViolationFactor * tol, kClearViolationFloor),
          .stationarity = kInfeasibilityStationarityTol};
}

ViolationReport violation_report(RunelNlp& nlp, const Vector& x, const RowWeights* weights) {
  RowSet c_rows = equality_rows(nlp, x);
  RowSet d_rows = inequality_rows(nlp, x, nlp.bounds_in_force());
  ViolationReport report{.violation = max_or_nan(c_rows.largest(), d_rows.largest())};
  if (!(report.violation > 0.0)) return report;

  c_rows.find_slopes();
  d_rows.find_slopes();
  // A slope that is no number shows nothing.
  if (!has_valid_slopes(c_rows) || !has_valid_slopes(d_rows)) return report;
  report.fall = least_fall(nlp, x, c_rows, weights);
  const double clear = kMetFraction * report.violation;
  if (has_flat_violated_row(c_rows, clear) || has_flat_violated_row(d_rows, clear)) {
    report.stationarity = 0.0;
    return report;
  }
  const double met =
      kMetFraction * max_or_nan(c_rows.largest_distance(), d_rows.largest_distance());
  c_rows.set_met(met);
  d_rows.set_met(met);

  const double length = std::max(1.0, x.amax());
  // The slope of Σ|w_i|·|violation_i| along the best step within the bounds of x (the largest
  // entry of `usable`, what those bounds leave of Σ w_i·∇(row i)), against the larger of two sizes
  // that a factor on a row changes as much as that row's part of the slope: the largest
  // |w_i|·|∇(row i)| (the slope if nothing cancelled) and the weighted violation per length of x.
  // Small against the first, the rows' slopes cancel; small against the second, a step as long as
  // x lessens the weighted violation by a tiny fraction of it, as near a minimum of a smooth
  // violation, where the slopes vanish.
  const auto rate = [&](const Weights& w, const DenseVector& usable) {
    double slope_if_nothing_cancelled = 0.0;
    double weighted_violation = 0.0;
    const auto add = [&](const RowSet& rows, std::span<const double> row_weights) {
      for (std::size_t i = 0; i < row_weights.size(); ++i) {
        const double weight = std::abs(row_weights[i]);
        slope_if_nothing_cancelled = max_or_nan(slope_if_nothing_cancelled, weight * rows.slope[i]);
        weighted_violation += weight * std::abs(rows.violation[i]);
      }
    };
    add(c_rows, w.c);
    add(d_rows, w.d);
    const double size = max_or_nan(slope_if_nothing_cancelled, weighted_violation / length);
    if (!(size > 0.0)) return kInfinity;
    double slope = 0.0;
    for (const double entry : usable.values()) slope = max_or_nan(slope, std::abs(entry));
    return slope / size;
  };
  const auto usable_slope = [&](const Weights& w) {
    return projected(nlp, x, weighted_gradient(nlp, c_rows, d_rows, w));
  };

  const Weights by_distance{.c = distance_weights(c_rows), .d = distance_weights(d_rows)};
  report.stationarity = rate(by_distance, usable_slope(by_distance));
  if (weights != nullptr) {
    // A minimiser of a weighted ℓ1 norm of the violation is as much a local minimiser of it.
    L1Weights w_c(c_rows, weights->y_c, weights->penalty);
    L1Weights w_d(d_rows, weights->y_d, weights->penalty);
    refine(nlp, x, c_rows, d_rows, w_c, w_d, kWeightRefinements,
           [&](const Weights& w, const Slope& slope) {
             report.stationarity = std::fmin(report.stationarity, rate(w, slope.usable));
             return true;
           });
  }
  return report;
}

bool is_locally_infeasible_at(RunelNlp& nlp, const Vector& x,
                              const InfeasibilityTolerances& tolerances,
                              const RowWeights* weights) {
  // Only a restoration problem has other variables, and its relaxations can meet every row.
  if (x.as<DenseVector>() == nullptr) return false;
  const ViolationReport report = violation_report(nlp, x, weights);
  VELKIN_DEBUG(logging::kAlgorithm,
               "local infeasibility test: violation {:.3e}, stationarity {:.3e}, fall within reach "
               "{:.3e}",
               report.violation, report.stationarity, report.fall);
  return report.violation > tolerances.violation &&
         report.stationarity <= tolerances.stationarity && report.fall <= kFallTol;
}

}  // namespace velkin
