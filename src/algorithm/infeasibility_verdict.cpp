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

/// A row whose violation is at most this fraction of the largest counts as met: a minimiser of the
/// ℓ1 violation meets some rows only up to the rounding of the run that found it.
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

/// The rows of one kind at x: their violation in the user's units, and how much room each has.
struct RowSet {
  std::vector<double> violation = {};    ///< Signed: negative below the lower bound.
  std::vector<double> below_upper = {};  ///< In the user's units; infinite without an upper bound.
  std::vector<double> above_lower = {};
  std::span<const double> factors;
  std::shared_ptr<const Matrix> jacobian;

  [[nodiscard]] double largest() const {
    double amax = 0.0;
    for (const double r : violation) amax = max_or_nan(amax, std::abs(r));
    return amax;
  }

  /// The largest |∂(row)/∂x|, for the rows in the user's units or scaled.
  [[nodiscard]] double jacobian_amax(bool in_user_units) const {
    DenseVector rows(static_cast<int>(violation.size()));
    jacobian->compute_row_amax(rows, true);
    double amax = 0.0;
    const std::span<const double> values = rows.values();
    for (std::size_t i = 0; i < values.size(); ++i) {
      amax = max_or_nan(amax, in_user_units ? values[i] / factor_of(factors, i) : values[i]);
    }
    return amax;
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
  rows.below_upper.assign(values.size(), 0.0);
  rows.above_lower.assign(values.size(), 0.0);
  return rows;
}

RowSet inequality_rows(RunelNlp& nlp, const Vector& x) {
  RowSet rows{.factors = nlp.d_scaling(), .jacobian = nlp.eval_jac_d(x)};
  const int m = nlp.n_d();
  DenseVector d(m);
  nlp.eval_d(x, d);
  const std::vector<double> lower = expanded(*nlp.d_l(), *nlp.pd_l(), m, -kInfinity);
  const std::vector<double> upper = expanded(*nlp.d_u(), *nlp.pd_u(), m, kInfinity);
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

/// The entries of g that a step within the bounds of x could use: at a lower bound only a negative
/// entry (the step −g would raise x), at an upper bound only a positive one.
DenseVector projected(RunelNlp& nlp, const Vector& x, const DenseVector& g) {
  const int n = nlp.n_x();
  const std::vector<double> lower = expanded(*nlp.x_l(), *nlp.px_l(), n, -kInfinity);
  const std::vector<double> upper = expanded(*nlp.x_u(), *nlp.px_u(), n, kInfinity);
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

double projected_amax(RunelNlp& nlp, const Vector& x, const DenseVector& g) {
  const DenseVector usable = projected(nlp, x, g);
  double amax = 0.0;
  for (const double entry : usable.values()) amax = max_or_nan(amax, std::abs(entry));
  return amax;
}

/// Σ weight_i·∇(row i), with the weights given per row of the user's units (`in_user_units`) or per
/// scaled row.
DenseVector weighted_gradient(RunelNlp& nlp, const RowSet& c_rows, std::span<const double> w_c,
                              const RowSet& d_rows, std::span<const double> w_d,
                              bool in_user_units) {
  const auto scaled = [in_user_units](const RowSet& rows, std::span<const double> w) {
    DenseVector out(static_cast<int>(w.size()));
    std::span<double> values = out.values_for_overwrite();
    for (std::size_t i = 0; i < w.size(); ++i) {
      values[i] = in_user_units ? w[i] / factor_of(rows.factors, i) : w[i];
    }
    return out;
  };
  DenseVector g(nlp.n_x());
  c_rows.jacobian->trans_mult_vector(1.0, scaled(c_rows, w_c), 0.0, g);
  d_rows.jacobian->trans_mult_vector(1.0, scaled(d_rows, w_d), 1.0, g);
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

/// The weights of one kind of row, starting from the restoration's multipliers.
struct L1Weights {
  L1Weights(const RowSet& rows, const Vector& multipliers, double penalty, double met) {
    const std::span<const double> y = as_dense(multipliers).values();
    for (std::size_t i = 0; i < rows.violation.size(); ++i) {
      ranges.push_back(
          l1_weight_range(rows.violation[i], rows.below_upper[i], rows.above_lower[i], met));
      w.push_back(std::clamp(y[i] / penalty, ranges.back().low, ranges.back().high));
    }
  }

  /// ∂(½‖r‖²)/∂w for r = Jᵀw, with the entries of the rows whose weight cannot move that way
  /// zeroed.
  [[nodiscard]] DenseVector descent(const RowSet& rows, const DenseVector& r) const {
    DenseVector gradient(static_cast<int>(w.size()));
    rows.jacobian->mult_vector(1.0, r, 0.0, gradient);
    std::span<double> values = gradient.values_for_overwrite();
    for (std::size_t i = 0; i < w.size(); ++i) {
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

/// A violation is clear when it exceeds both this multiple of the tolerance and this floor.
constexpr double kClearViolationFactor = 100.0;
constexpr double kClearViolationFloor = 1e-4;

}  // namespace

InfeasibilityTolerances infeasibility_tolerances(double tol) {
  return {.violation = std::fmax(kClearViolationFactor * tol, kClearViolationFloor),
          .stationarity = kInfeasibilityStationarityTol};
}

ViolationReport violation_report(RunelNlp& nlp, const Vector& x, const RowWeights* weights) {
  const RowSet c_rows = equality_rows(nlp, x);
  const RowSet d_rows = inequality_rows(nlp, x);
  ViolationReport report{.violation = max_or_nan(c_rows.largest(), d_rows.largest())};
  if (!(report.violation > 0.0)) return report;

  const auto rate = [&](const DenseVector& g, bool in_user_units) {
    const double jacobian_amax =
        max_or_nan(c_rows.jacobian_amax(in_user_units), d_rows.jacobian_amax(in_user_units));
    // A slope is small against the Jacobian's own size, but not below the size 1: a row of tiny
    // slopes has to be carried far to meet its bounds, and is infeasible nearby.
    return projected_amax(nlp, x, g) / max_or_nan(1.0, jacobian_amax);
  };

  // The gradient of ½‖violation‖², divided by the largest violation.
  const auto normalised = [&report](const RowSet& rows) {
    std::vector<double> w(rows.violation);
    for (double& entry : w) entry /= report.violation;
    return w;
  };
  report.stationarity = rate(
      weighted_gradient(nlp, c_rows, normalised(c_rows), d_rows, normalised(d_rows), true), true);

  if (weights != nullptr) {
    // The restoration weighs the scaled rows, so the rate is taken over them: a minimiser of a
    // weighted ℓ1 norm of the violation is as much a local minimiser of the violation.
    const double met = kMetFraction * report.violation;
    L1Weights w_c(c_rows, weights->y_c, weights->penalty, met);
    L1Weights w_d(d_rows, weights->y_d, weights->penalty, met);
    std::vector<double> direction_c(w_c.w.size(), 0.0);
    std::vector<double> direction_d(w_d.w.size(), 0.0);
    double last_norm = 0.0;  ///< ‖gradient‖² at the last step; 0 to start afresh.
    for (int k = 0;; ++k) {
      const DenseVector g = weighted_gradient(nlp, c_rows, w_c.w, d_rows, w_d.w, false);
      report.stationarity = std::fmin(report.stationarity, rate(g, false));
      if (k == kWeightRefinements) break;
      const DenseVector r = projected(nlp, x, g);
      const DenseVector gradient_c = w_c.descent(c_rows, r);
      const DenseVector gradient_d = w_d.descent(d_rows, r);
      const double norm = dot(gradient_c.values(), gradient_c.values()) +
                          dot(gradient_d.values(), gradient_d.values());
      if (!(norm > 0.0)) break;
      const double beta = last_norm > 0.0 ? norm / last_norm : 0.0;
      next_direction(gradient_c.values(), beta, direction_c);
      next_direction(gradient_d.values(), beta, direction_d);
      const DenseVector change =
          weighted_gradient(nlp, c_rows, direction_c, d_rows, direction_d, false);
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
  return report;
}

bool is_locally_infeasible_at(RunelNlp& nlp, const Vector& x,
                              const InfeasibilityTolerances& tolerances,
                              const RowWeights* weights) {
  // Only a restoration problem has other variables, and its relaxations can meet every row.
  if (x.as<DenseVector>() == nullptr) return false;
  const ViolationReport report = violation_report(nlp, x, weights);
  VELKIN_DEBUG(logging::kAlgorithm,
               "local infeasibility test: violation {:.3e}, stationarity {:.3e}", report.violation,
               report.stationarity);
  return report.violation > tolerances.violation && report.stationarity <= tolerances.stationarity;
}

}  // namespace velkin
